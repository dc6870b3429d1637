// The customer master file's layout, key and record operations.
#include "datafiles/customer_file.h"

#include <algorithm>

#include "datafiles/record_count.h"

namespace velm {
namespace {

using R = CustomerRecord;
constexpr std::size_t kFillerAt = 278, kFillerWidth = 24;  // the last bytes of a record
static_assert(kFillerAt + kFillerWidth == kCustomerRecordLength);
const std::array<codec::Field<R>, 21> kLayout{{
    {0, 12, &R::Id},          {12, 30, &R::Name},          {42, 27, &R::Address1},
    {69, 27, &R::Address2},   {96, 25, &R::City},          {121, 15, &R::State},
    {136, 10, &R::Zip},       {146, 14, &R::Telephone},    {160, 1, &R::TaxExempt},
    {161, 8, &R::Charges},    {169, 8, &R::PresentBalance}, {177, 8, &R::PastDue},
    {185, 8, &R::Ytd},        {193, 8, &R::PaymentDate},   {201, 7, &R::CheckNo},
    {208, 8, &R::LastPayment}, {216, 8, &R::MonthlyFinanceCharge}, {224, 1, &R::Spare},
    {225, 15, &R::Contact},   {240, 8, &R::Payments},      {248, 30, &R::Reference},
}};

}  // namespace

const CustomerBytes& BlankCustomerBytes() {
  static const CustomerBytes blank = codec::BlankBytes<kCustomerRecordLength>(kLayout);
  return blank;
}

CustomerRecord DecodeCustomer(codec::Bytes b) {
  CustomerRecord r;
  codec::DecodeFields(kLayout, b, r);
  return r;
}

CustomerBytes EncodeCustomer(const CustomerRecord& r) {
  CustomerBytes out;
  codec::EncodeFields(kLayout, r, out);
  codec::PutText(out, kFillerAt, kFillerWidth, "");
  return out;
}

std::string CustomerFileName(const std::string& data_path_prefix) {
  return data_path_prefix + "CUSTOMER.MAS";
}

std::string CustomerKey(const std::string& id) {
  std::string key;
  for (char c : id) {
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

bool WriteCustomerBytes(DosFile& file, long n, CustomerBytes bytes) {
  BlankFiller(bytes);
  return file.WriteRecord(n, bytes);
}

bool WrittenUnchanged(codec::Bytes bytes) {
  if (bytes.size() != kCustomerRecordLength) return false;
  const auto filler = bytes.subspan(kFillerAt);
  return std::all_of(filler.begin(), filler.end(), [](unsigned char c) { return c == ' '; });
}

bool WriteCustomer(DosFile& file, long n, const CustomerRecord& rec) {
  const CustomerBytes bytes = EncodeCustomer(rec);
  return file.WriteRecord(n, bytes);
}

}  // namespace velm
