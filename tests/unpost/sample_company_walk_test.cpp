// The README's walk through UNPOST on the sample company, in-process: record 7 of JAN.TRN is
// unposted, records 3, 1 and 10 are refused.
#include <gtest/gtest.h>

#include "tools/sample_company.h"
#include "unpost_fixture.h"

namespace velm::test {
namespace {

// Queues every keystroke first, runs the program once to its end, then checks the screens recorded
// at chosen key waits and the files left on disk. The wait numbers therefore depend on the exact
// keys typed, so adding or removing a key shifts them.
TEST(SampleCompanyWalk, Record7OfJanIsUnpostedAndTheOthersRefused) {
  // LayOutCompany skips absent files, leaving the four data files to WriteCompany below.
  UnpostMachine m(CompanyFiles{.customers = std::nullopt, .summary = std::nullopt, .categories = std::nullopt,
                               .transactions = std::nullopt});
  std::string error;
  ASSERT_TRUE(sample::WriteCompany(m.vm.dir.path().string(), sample::SmallCompany(), error)) << error;
  // Taken before the run, as the baseline for the customer comparison at the end.
  const ByteString master = ReadBytes(m.vm.File("DATA/CUSTOMER.MAS"));
  m.Type("jan");
  m.Add({key::kEnter});
  for (const char* refused : {"3", "1", "10"}) {
    m.Type(refused);
    // The x is the key that the refusal message waits for.
    m.Add({key::kEnter, 'x'});
  }
  m.Type("7");
  m.Add({key::kEnter, 'Y', key::kEnter, key::kEsc});
  ASSERT_EQ(m.Run(), 0);

  const char* messages[] = {"CANNOT UNPOST A BILLED RECORD ... Key to CONTINUE",
                            "CANNOT UNPOST A RECORD NOT POSTED ... Key to CONTINUE",
                            "CANNOT UNPOST A DELETED RECORD ... Key to CONTINUE"};
  // Waits count from 0: "jan" and Enter take 0 to 3, "3" and Enter 4 and 5, so x is read at 6;
  // "10" has an extra digit, hence 13 rather than 12.
  const std::size_t waits[] = {6, 9, 13};  // the message waits, after the chooser's four keys
  for (int i = 0; i < 3; ++i) {
    const TextScreen& s = m.At(waits[i]);
    EXPECT_TRUE(CellsAre(s, 2, Kit::CentreColumn(static_cast<int>(std::string_view(messages[i]).size())),
                         messages[i], 15, 1))
        << Dump(s);
  }
  // After x at 13, "7" and Enter take 14 and 15, so Y answers at 16.
  const TextScreen& question = m.At(16);
  EXPECT_EQ(TextAt(question, 8, 32, 12), "PENA        ");
  EXPECT_EQ(TextAt(question, 14, 27, 8), "  206.25");
  EXPECT_EQ(TextAt(question, 14, 57, 8), "   12.38");

  const ByteString jan = ReadBytes(m.vm.File("DATA/JAN.TRN"));
  // Record 7 starts after six whole records; byte 114 is Posted and 116 Deleted.
  EXPECT_EQ(jan.substr(6 * kTransactionRecordLength + 114, 3), "111");
  const ByteString after = ReadBytes(m.vm.File("DATA/CUSTOMER.MAS"));
  long changed = 0;
  for (std::size_t n = 0; n < master.size() / kCustomerRecordLength; ++n) {
    const auto before_rec = DecodeCustomer(
        AsBytes(std::string_view(master).substr(n * kCustomerRecordLength, kCustomerRecordLength)));
    const auto after_rec = DecodeCustomer(
        AsBytes(std::string_view(after).substr(n * kCustomerRecordLength, kCustomerRecordLength)));
    if (before_rec.Charges == after_rec.Charges) continue;
    ++changed;
    EXPECT_EQ(CustomerKey(after_rec.Id), "PENA");
    EXPECT_DOUBLE_EQ(before_rec.Charges - after_rec.Charges, 206.25 + 12.38);
  }
  // Without this count the loop would pass even if no charge had changed.
  EXPECT_EQ(changed, 1);
  EXPECT_FALSE(FileThere(m.vm.File("DATA/UNPOST.JNL")));
}

}  // namespace
}  // namespace velm::test
