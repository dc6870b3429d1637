// The customer master file's layout, key and record operations.
#include "datafiles/customer_file.h"

#include "datafiles/record_count.h"

namespace velm {
namespace {

using codec::GetFloat64;
using codec::GetText;
using codec::PutFloat64;
using codec::PutText;

// The amount slots: where the blank record has zero bytes instead of spaces.
constexpr std::size_t kAmountOffsets[] = {161, 169, 177, 185, 208, 216, 240};

}  // namespace

const CustomerBytes& BlankCustomerBytes() {
  static const CustomerBytes blank = [] {
    CustomerBytes b;
    b.fill(' ');
    for (std::size_t off : kAmountOffsets) PutFloat64(b, off, 0.0);
    return b;
  }();
  return blank;
}

CustomerRecord DecodeCustomer(codec::Bytes b) {
  CustomerRecord r;
  r.Id = GetText(b, 0, 12);
  r.Name = GetText(b, 12, 30);
  r.Address1 = GetText(b, 42, 27);
  r.Address2 = GetText(b, 69, 27);
  r.City = GetText(b, 96, 25);
  r.State = GetText(b, 121, 15);
  r.Zip = GetText(b, 136, 10);
  r.Telephone = GetText(b, 146, 14);
  r.TaxExempt = GetText(b, 160, 1);
  r.Charges = GetFloat64(b, 161);
  r.PresentBalance = GetFloat64(b, 169);
  r.PastDue = GetFloat64(b, 177);
  r.Ytd = GetFloat64(b, 185);
  r.PaymentDate = GetText(b, 193, 8);
  r.CheckNo = GetText(b, 201, 7);
  r.LastPayment = GetFloat64(b, 208);
  r.MonthlyFinanceCharge = GetFloat64(b, 216);
  r.Spare = GetText(b, 224, 1);
  r.Contact = GetText(b, 225, 15);
  r.Payments = GetFloat64(b, 240);
  r.Reference = GetText(b, 248, 30);
  return r;
}

CustomerBytes EncodeCustomer(const CustomerRecord& r) {
  CustomerBytes out;
  codec::MutableBytes b(out);
  PutText(b, 0, 12, r.Id);
  PutText(b, 12, 30, r.Name);
  PutText(b, 42, 27, r.Address1);
  PutText(b, 69, 27, r.Address2);
  PutText(b, 96, 25, r.City);
  PutText(b, 121, 15, r.State);
  PutText(b, 136, 10, r.Zip);
  PutText(b, 146, 14, r.Telephone);
  PutText(b, 160, 1, r.TaxExempt);
  PutFloat64(b, 161, r.Charges);
  PutFloat64(b, 169, r.PresentBalance);
  PutFloat64(b, 177, r.PastDue);
  PutFloat64(b, 185, r.Ytd);
  PutText(b, 193, 8, r.PaymentDate);
  PutText(b, 201, 7, r.CheckNo);
  PutFloat64(b, 208, r.LastPayment);
  PutFloat64(b, 216, r.MonthlyFinanceCharge);
  PutText(b, 224, 1, r.Spare);
  PutText(b, 225, 15, r.Contact);
  PutFloat64(b, 240, r.Payments);
  PutText(b, 248, 30, r.Reference);
  PutText(b, 278, 24, "");
  return out;
}

std::string CustomerFileName(const std::string& data_path_prefix) { return data_path_prefix + "CUSTOMER.MAS"; }

std::string CustomerKey(const std::string& id) {
  std::string key;
  for (char c : id) {
    if (c != ' ') key.push_back(c);
  }
  return key;
}

double TotalAccount(const CustomerRecord& r) { return r.Charges + r.PresentBalance + r.PastDue; }

long CustomerCount(DosFile& file) { return RecordCount(file, kCustomerRecordLength); }

ReadCustomerResult ReadCustomer(DosFile& file, long n) {
  CustomerBytes bytes = BlankCustomerBytes();
  const std::size_t got = file.ReadRecord(n, bytes);
  // Whatever the read left behind stays blank, not the previous record's bytes.
  for (std::size_t i = got; i < bytes.size(); ++i) bytes[i] = BlankCustomerBytes()[i];
  ReadCustomerResult result{DecodeCustomer(bytes), {}};
  result.key = CustomerKey(result.record.Id);
  return result;
}

bool WriteCustomer(DosFile& file, long n, const CustomerRecord& rec) {
  const CustomerBytes bytes = EncodeCustomer(rec);
  return file.WriteRecord(n, bytes);
}

}  // namespace velm
