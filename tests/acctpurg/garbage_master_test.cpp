// A master with garbage (random bytes, numbers that are NaN or huge, a partial last record) is
// shown without a crash and carried through the review as it was; the old master survives
// byte for byte as CUSTOMER.OLD. (Its first records are plain 3.00 ones: a partial record after
// records the layout rule cannot tell is an old master, which ACCTPURG refuses.)
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "datafiles/customer_file.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

TEST(GarbageMaster, IsShownAndCarriedAsItWas) {
  std::mt19937 gen(1987);
  ByteString master;
  for (int i = 1; i <= 2; ++i) {
    CustomerRecord r;
    r.Id = "C-" + std::to_string(i);
    r.Name = "Customer " + std::to_string(i);
    const CustomerBytes b = EncodeCustomer(r);
    master.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  const std::size_t garbage = master.size();
  master.resize(garbage + kCustomerRecordLength + 200);
  for (std::size_t i = garbage; i < master.size(); ++i) master[i] = static_cast<char>(gen());
  // Amounts that no mask can show: NaN, infinity and a huge value.
  const double odd[] = {std::nan(""), -INFINITY, 1e300};
  for (std::size_t i = 0; i < 3; ++i) std::memcpy(master.data() + garbage + 161 + i * 8, &odd[i], 8);

  VirtualMachine vm;
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes());
  WriteBytes(vm.File("CUSTOMER.MAS"), master);
  vm.keys.Add('Y');
  vm.keys.Add(key::kEnter);
  for (int i = 0; i < 4; ++i) vm.keys.Add(key::kEnter);  // the partial record counts as a fourth
  EXPECT_EQ(RunProgram(vm.machine, RunAcctpurg), 0);
  EXPECT_EQ(vm.keys.Remaining(), 0u);

  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.OLD")), master);
  // Every record comes back with its own bytes and a Filler of spaces; the partial one is
  // filled out with what a missing record reads as.
  ByteString expected;
  for (long n = 1; n <= 4; ++n) {
    CustomerBytes b = BlankCustomerBytes();
    const std::size_t at = static_cast<std::size_t>(n - 1) * kCustomerRecordLength;
    const std::size_t have = std::min(kCustomerRecordLength, master.size() - at);
    std::memcpy(b.data(), master.data() + at, have);
    std::memset(b.data() + 278, ' ', 24);
    expected.append(reinterpret_cast<const char*>(b.data()), b.size());
  }
  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.MAS")), expected);
}

}  // namespace
}  // namespace velm::test
