// The transaction data file's layout, count and record operations.
#include "datafiles/transaction_file.h"

#include <cmath>

#include "datafiles/record_count.h"

namespace velm {
namespace {

using codec::GetFloat32;
using codec::GetFloat64;
using codec::GetText;
using codec::PutFloat32;
using codec::PutFloat64;
using codec::PutInt16;
using codec::PutText;

}  // namespace

const TransactionBytes& BlankTransactionBytes() {
  static const TransactionBytes blank = [] {
    TransactionBytes b;
    b.fill(' ');
    PutInt16(b, 20, 0);
    PutFloat64(b, 82, 0.0);
    PutFloat64(b, 90, 0.0);
    PutFloat32(b, 98, 0.0f);
    PutFloat64(b, 102, 0.0);
    PutFloat32(b, 110, 0.0f);
    return b;
  }();
  return blank;
}

TransactionRecord DecodeTransaction(codec::Bytes b) {
  TransactionRecord r;
  r.CustomerId = GetText(b, 0, 12);
  r.Date = GetText(b, 12, 8);
  r.Description = GetText(b, 22, 30);
  r.Comment = GetText(b, 52, 30);
  r.Amount = GetFloat64(b, 82);
  r.SalesTax = GetFloat64(b, 90);
  r.SummaryCategory = GetFloat32(b, 98);
  r.AuxAmount = GetFloat64(b, 102);
  r.TransCategory = GetFloat32(b, 110);
  r.Posted = GetText(b, 114, 1);
  r.Billed = GetText(b, 115, 1);
  r.Deleted = GetText(b, 116, 1);
  return r;
}

TransactionBytes EncodeTransaction(const TransactionRecord& r, std::int16_t record_number) {
  TransactionBytes out;
  codec::MutableBytes b(out);
  PutText(b, 0, 12, r.CustomerId);
  PutText(b, 12, 8, r.Date);
  PutInt16(b, 20, record_number);
  PutText(b, 22, 30, r.Description);
  PutText(b, 52, 30, r.Comment);
  PutFloat64(b, 82, r.Amount);
  PutFloat64(b, 90, r.SalesTax);
  PutFloat32(b, 98, r.SummaryCategory);
  PutFloat64(b, 102, r.AuxAmount);
  PutFloat32(b, 110, r.TransCategory);
  PutText(b, 114, 1, r.Posted);
  PutText(b, 115, 1, r.Billed);
  PutText(b, 116, 1, r.Deleted);
  return out;
}

std::string TransactionFileName(const std::string& data_path_prefix, const std::string& base_name) {
  return data_path_prefix + base_name + ".TRN";
}

long TransactionCount(DosFiles& files, const std::string& file_name) {
  auto file = files.Open(file_name, OpenMode::Input);
  if (!file) return 0;
  const long count = RecordCount(*file, kTransactionRecordLength);
  file->Close();
  return count;
}

TransactionRecord ReadTransaction(DosFiles& files, const std::string& file_name, std::int16_t n) {
  TransactionBytes bytes = BlankTransactionBytes();
  // A read never creates or changes the file, even if it went missing after it was chosen.
  if (auto file = files.Open(file_name, OpenMode::RandomReadOnly)) {
    const std::size_t got = file->ReadRecord(n, bytes);
    for (std::size_t i = got; i < bytes.size(); ++i) bytes[i] = BlankTransactionBytes()[i];
    file->Close();
  }
  return DecodeTransaction(bytes);
}

bool WriteTransaction(DosFiles& files, const std::string& file_name, std::int16_t n, const TransactionRecord& rec) {
  auto file = files.Open(file_name, OpenMode::Random);
  if (!file) return false;
  const TransactionBytes bytes = EncodeTransaction(rec, n);
  const bool written = file->WriteRecord(n, bytes);
  const bool closed = file->Close();
  return written && closed;
}

std::optional<int> CategoryIndex(float value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double rounded = std::nearbyint(static_cast<double>(value));
  if (rounded < -32768.0 || rounded > 32767.0) return std::nullopt;
  return static_cast<int>(rounded);
}

}  // namespace velm
