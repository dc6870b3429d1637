// Fixture customers for ACCTPURG's tests: every field of customer i tells i apart, and the
// stored records carry non-space bytes in Filler, which a rewritten record turns into spaces.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "datafiles/customer_file.h"
#include "support/virtual_machine.h"

namespace velm::test {

inline CustomerRecord FixtureCustomer(int i) {
  const std::string n = std::to_string(i);
  CustomerRecord r;
  r.Id = "C-" + std::to_string(1000 + i);
  r.Name = "Customer Number " + n;
  r.Address1 = n + " Quay Street";
  r.Address2 = "Unit " + n;
  r.City = "Port Ellis";
  r.State = "ME";
  r.Zip = "0410" + std::to_string(i % 10);
  r.Telephone = "(207) 555-01" + std::to_string(10 + i % 90);
  r.TaxExempt = i % 2 ? "Y" : "N";
  r.Charges = 100.25 * i;
  r.PresentBalance = 50 + i;
  r.PastDue = 10.5 * i;
  r.Ytd = 1000 + i;
  r.PaymentDate = "01/15/91";
  r.CheckNo = std::to_string(2000 + i);
  r.LastPayment = 25 * i;
  r.MonthlyFinanceCharge = 0.015;
  r.Spare = "S";
  r.Contact = "Contact " + n;
  r.Payments = 12.5 * i;
  r.Reference = "Ref " + n;
  return r;
}

inline ByteString ToBytes(const CustomerBytes& b) {
  return ByteString(reinterpret_cast<const char*>(b.data()), b.size());
}

// Customer i as the master holds it, with a Filler of non-space bytes.
inline ByteString StoredCustomer(int i) {
  ByteString b = ToBytes(EncodeCustomer(FixtureCustomer(i)));
  for (std::size_t k = 278; k < kCustomerRecordLength; ++k)
    b[k] = static_cast<char>(k % 2 ? 0xFF : 'A' + i % 26);
  return b;
}

// Customer i as ACCTPURG writes it back: the same bytes, Filler spaces.
inline ByteString RewrittenCustomer(int i) { return ToBytes(EncodeCustomer(FixtureCustomer(i))); }

inline ByteString StoredMaster(int count) {
  ByteString out;
  for (int i = 1; i <= count; ++i) out += StoredCustomer(i);
  return out;
}

inline ByteString RewrittenMaster(const std::vector<int>& kept) {
  ByteString out;
  for (int i : kept) out += RewrittenCustomer(i);
  return out;
}

// VELM.SYS, a master of customers 1 to 4 and `backup` as CUSTOMER.OLD, in `vm`'s folder.
inline void LayOutFourCustomers(const VirtualMachine& vm, const ByteString& backup) {
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes());
  WriteBytes(vm.File("CUSTOMER.MAS"), StoredMaster(4));
  WriteBytes(vm.File("CUSTOMER.OLD"), backup);
}

inline std::vector<int> Range(int first, int last) {
  std::vector<int> out;
  for (int i = first; i <= last; ++i) out.push_back(i);
  return out;
}

}  // namespace velm::test
