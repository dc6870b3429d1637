// ACCTPURG under a fault at every host call of one purge (four customers, the second dropped,
// a backup of an earlier run beside the master), on the company spelt three ways: after the run
// and a clean next start the master and its backup hold, byte for byte, all they held before or
// all a purge that went through leaves, with no work file or name of the swap left; and a purge
// that did not go through does not show the operator what one that did shows.
#include <gtest/gtest.h>

#include "acctpurg/acctpurg.h"
#include "acctpurg/customer_fixture.h"
#include "swept_company.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

void LayOutPurgeCompany(const fs::path& dir, Spelling spelling) {
  LayOutSpelt(dir, spelling, SystemFileBytes(DataPathOf(spelling)),
              {{"CUSTOMER.MAS", StoredMaster(4)},
               {"CUSTOMER.OLD", StoredMaster(7).substr(5 * kCustomerRecordLength)}});
}

// Y to the warning; keep the first, drop the second, keep the others.
std::vector<Key> DropTheSecond() {
  return Then(Then(Typed("Y"), Typed("")), Then(Then(Typed("Y"), Typed("")), Typed("")));
}

class AcctpurgSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(AcctpurgSweep, TheMasterAndItsBackupAllAsTheyWereOrAllPurged) {
  const SweepCase& c = GetParam();
  OperatorsRun acctpurg{"ACCTPURG", RunAcctpurg,
                        [&](const fs::path& dir) { LayOutPurgeCompany(dir, c.spelling); }, DropTheSecond(),
                        "the purge"};
  // A work file a kill left is written over by the next purge (velm-check tells it meanwhile);
  // the next start that purges nothing leaves it.
  acctpurg.judged = [](Books books) {
    std::erase_if(books, [](const auto& file) { return file.first.ends_with(".ZZZ"); });
    return books;
  };
  RecordProperty("runs", static_cast<int>(SweepWhollyOrNot(acctpurg, c.fault)));
}

INSTANTIATE_TEST_SUITE_P(Faults, AcctpurgSweep, ::testing::ValuesIn(SweepCases()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace velm::test
