// The customer master file's name, key, count and record operations.
#include "datafiles/customer_file.h"

#include <algorithm>

#include "datafiles/record_count.h"

namespace velm {
namespace {

using customer_layout::kFillerAt, customer_layout::kFillerWidth;
// Forms the customer master's name and keys, and reads and writes its records by number in a file
// the caller has opened, as fields or as raw bytes. This check keeps the Filler at the record's
// very end, bytes 278 to 301, as WrittenUnchanged tests everything from kFillerAt on.
static_assert(kFillerAt + kFillerWidth == kCustomerRecordLength);

}  // namespace

std::string CustomerFileName(const std::string& data_path_prefix) {
  return data_path_prefix + "CUSTOMER.MAS";
}

std::string CustomerKey(const std::string& id) {
  std::string key;
  for (char c : id) {
    // Inner spaces go too, so "A 12" and "A12" give the same key.
    if (c != ' ') key.push_back(c);
  }
  return key;
}

double TotalAccount(const CustomerRecord& r) { return r.Charges + r.PresentBalance + r.PastDue; }

long CustomerCount(DosFile& file) { return RecordCount(file, kCustomerRecordLength); }

CustomerBytes ReadCustomerBytes(DosFile& file, long n) {
  CustomerBytes bytes = BlankCustomerBytes();
  file.ReadRecord(n, bytes);
  return bytes;
}

ReadCustomerResult ReadCustomer(DosFile& file, long n) {
  ReadCustomerResult result{DecodeCustomer(ReadCustomerBytes(file, n)), {}};
  result.key = CustomerKey(result.record.Id);
  return result;
}

void BlankFiller(CustomerBytes& bytes) {
  // Decoding keeps every text byte and every number's bits: only the Filler changes.
  codec::PutText(bytes, kFillerAt, kFillerWidth, "");
}

// The bytes come by value, so blanking the Filler leaves the caller's copy alone.
bool WriteCustomerBytes(DosFile& file, long n, CustomerBytes bytes) {
  BlankFiller(bytes);
  return file.WriteRecord(n, bytes);
}

bool WrittenUnchanged(codec::Bytes bytes) {
  // The length is tested first because subspan needs at least kFillerAt bytes.
  if (bytes.size() != kCustomerRecordLength) return false;
  const auto filler = bytes.subspan(kFillerAt);
  return std::all_of(filler.begin(), filler.end(), [](unsigned char c) { return c == ' '; });
}

bool WriteCustomer(DosFile& file, long n, const CustomerRecord& rec) {
  const CustomerBytes bytes = EncodeCustomer(rec);
  return file.WriteRecord(n, bytes);
}

}  // namespace velm
