// The transaction data file's name, count and record operations.
#include "datafiles/transaction_file.h"

#include <algorithm>
#include <cmath>

#include "datafiles/record_count.h"
#include "platform/record_read.h"

namespace velm {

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
