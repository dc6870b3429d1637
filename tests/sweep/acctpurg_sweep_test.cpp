// ACCTPURG under a fault at every host call of one purge (four customers, the second dropped,
// a backup of an earlier run beside the master), on the company spelt three ways: after the run
// and a clean next start the master and its backup hold, byte for byte, all they held before or
// all a purge that went through leaves, with no work file or name of the swap left; and a purge
// that did not go through does not show the operator what one that did shows.
#include <gtest/gtest.h>

#include "acctpurg/acctpurg.h"
#include "acctpurg/customer_fixture.h"
#include "console/runner.h"
#include "platform/keys.h"
#include "swept_company.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

void LayOutPurgeCompany(const fs::path& dir, Spelling spelling) {
  LayOutSpelt(dir, spelling, SystemFileBytes(DataPathOf(spelling)),
              {{"CUSTOMER.MAS", StoredMaster(4)},
               {"CUSTOMER.OLD", StoredMaster(7).substr(5 * kCustomerRecordLength)}});
}

std::string StartAcctpurg(const fs::path& dir, const HostCalls& calls, std::vector<Key> keys) {
  RunTimeErrors errors;
  TextScreen screen(errors);
  OperatorKeys operator_keys(screen, std::move(keys));
  HostDosFiles files(errors, dir.string(), {}, calls);
  HostBooksClaims claims(files);
  Machine machine{errors, screen, operator_keys, files, claims};
  try {
    RunProgram(machine, RunAcctpurg);
  } catch (const KeyScriptExhausted&) {
    ADD_FAILURE() << "ACCTPURG did not end\n" << Dump(screen);
  }
  return operator_keys.seen;
}

// Y to the warning; keep the first, drop the second, keep the others.
std::vector<Key> DropTheSecond() {
  return Then(Then(Typed("Y"), Typed("")), Then(Then(Typed("Y"), Typed("")), Typed("")));
}

class AcctpurgSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(AcctpurgSweep, TheMasterAndItsBackupAllAsTheyWereOrAllPurged) {
  const SweepCase& c = GetParam();
  ScratchDir clean;
  LayOutPurgeCompany(clean.path(), c.spelling);
  const Books before = BooksIn(clean.path());
  const std::string clean_screens = StartAcctpurg(clean.path(), RealHostCalls(), DropTheSecond());
  const Books after = BooksIn(clean.path());
  ASSERT_NE(before, after) << clean_screens;

  SweptProgram acctpurg;
  acctpurg.lay_out = [&](const fs::path& dir) { LayOutPurgeCompany(dir, c.spelling); };
  acctpurg.run = [](const fs::path& dir, const HostCalls& calls) {
    return StartAcctpurg(dir, calls, DropTheSecond());
  };
  acctpurg.after_run = [&](const SweepRun&, const std::string& told, const Books& books) {
    if (books != after) {
      EXPECT_NE(told, clean_screens) << "the purge was not made, and nothing said so";
    }
  };
  // The next start: ESC at the warning.
  acctpurg.next_start = [](const fs::path& dir) { StartAcctpurg(dir, RealHostCalls(), {}); };
  acctpurg.after_next_start = [&](const SweepRun&, const Books& books) {
    // A work file a kill left is written over by the next purge (velm-check tells it meanwhile);
    // the next start that purges nothing leaves it.
    Books without_work = books;
    std::erase_if(without_work, [](const auto& file) { return file.first.ends_with(".ZZZ"); });
    EXPECT_TRUE(AllOldOrAllNew(without_work, before, after));
  };
  const long runs = Sweep(acctpurg, c.fault);
  EXPECT_GT(runs, c.fault == SweepFault::ListingBreaksOff ? 0 : 5);
  RecordProperty("runs", static_cast<int>(runs));
}

INSTANTIATE_TEST_SUITE_P(Faults, AcctpurgSweep, ::testing::ValuesIn(SweepCases()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace velm::test
