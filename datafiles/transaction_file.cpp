// The transaction data file's layout, count and record operations.
#include "datafiles/transaction_file.h"

#include <algorithm>
#include <cmath>

#include "datafiles/record_count.h"
#include "platform/record_read.h"

namespace velm {
namespace {

using R = TransactionRecord;
// RecordNumber (int16 at offset 20) is not kept: it is written as the record's own number.
const std::array<codec::Field<R>, 12> kLayout{{
    {0, 12, &R::CustomerId},   {12, 8, &R::Date},          {22, 30, &R::Description},
    {52, 30, &R::Comment},     {82, 8, &R::Amount},        {90, 8, &R::SalesTax},
    {98, 4, &R::SummaryCategory}, {102, 8, &R::AuxAmount}, {110, 4, &R::TransCategory},
    {114, 1, &R::Posted},      {115, 1, &R::Billed},       {116, 1, &R::Deleted},
}};
constexpr std::size_t kRecordNumberOffset = 20;

}  // namespace

const TransactionBytes& BlankTransactionBytes() {
  static const TransactionBytes blank = [] {
    TransactionBytes b = codec::BlankBytes<kTransactionRecordLength>(kLayout);
    codec::PutInt16(b, kRecordNumberOffset, 0);
    return b;
  }();
  return blank;
}

TransactionRecord DecodeTransaction(codec::Bytes b) {
  TransactionRecord r;
  codec::DecodeFields(kLayout, b, r);
  return r;
}

TransactionBytes EncodeTransaction(const TransactionRecord& r, std::int16_t record_number) {
  TransactionBytes out;
  codec::EncodeFields(kLayout, r, out);
  codec::PutInt16(out, kRecordNumberOffset, record_number);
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

TransactionBytesRead ReadTransactionBytes(DosFiles& files, const std::string& file_name, long n) {
  // A read never creates or changes the file, even if it went missing after it was chosen;
  // what the file does not hold stays blank.
  const RecordRead record =
      ReadOneRecord(files, file_name, n, kTransactionRecordLength, BlankTransactionBytes());
  TransactionBytesRead read{BlankTransactionBytes(), record.Whole()};
  std::copy(record.bytes.begin(), record.bytes.end(), read.bytes.begin());
  return read;
}

TransactionRecord ReadTransaction(DosFiles& files, const std::string& file_name, long n) {
  return DecodeTransaction(ReadTransactionBytes(files, file_name, n).bytes);
}

bool WriteTransaction(DosFiles& files, const std::string& file_name, long n, const TransactionRecord& rec) {
  // The record carries its own number as a 16-bit integer: a number it cannot hold is never
  // written, rather than written wrapped.
  if (n < 1 || n > kMostRecords) return false;
  auto file = files.Open(file_name, OpenMode::Random);
  if (!file) return false;
  const TransactionBytes bytes = EncodeTransaction(rec, static_cast<std::int16_t>(n));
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
