// UNPOST under a fault at every host call of one unposting (record 3 of JAN.TRN, which writes
// the master, TRANS.CAT, SUMMARY.CAT and the record), on the company spelt three ways: what the
// run leaves, once the next start has taken up its journal, is the books wholly as they were or
// wholly unposted, with no journal or work file left; and a run that did not unpost does not
// show the operator what an unposting that went through shows.
#include <gtest/gtest.h>

#include "console/runner.h"
#include "platform/keys.h"
#include "swept_company.h"
#include "unpost/unpost.h"
#include "unpost/unpost_company.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

void LayOutUnpostCompany(const fs::path& dir, Spelling spelling) {
  const CompanyFiles f;
  LayOutSpelt(dir, spelling, SystemFileBytes(DataPathOf(spelling)),
              {{"CUSTOMER.MAS", *f.customers},
               {"SUMMARY.CAT", *f.summary},
               {"TRANS.CAT", *f.categories},
               {"JAN.TRN", *f.transactions}});
}

// One start of UNPOST over the company in `dir`, with the keys given and ESC after them; the
// screens it waited on.
std::string StartUnpost(const fs::path& dir, const HostCalls& calls, std::vector<Key> keys) {
  RunTimeErrors errors;
  TextScreen screen(errors);
  OperatorKeys operator_keys(screen, std::move(keys));
  HostDosFiles files(errors, dir.string(), {}, calls);
  HostBooksClaims claims(files);
  Machine machine{errors, screen, operator_keys, files, claims};
  try {
    RunProgram(machine, RunUnpost);
  } catch (const KeyScriptExhausted&) {
    ADD_FAILURE() << "UNPOST did not end\n" << Dump(screen);
  }
  return operator_keys.seen;
}

// JAN, record 3, Y.
std::vector<Key> UnpostRecord3() { return Then(Then(Typed("jan"), Typed("3")), Typed("Y")); }

class UnpostSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(UnpostSweep, TheBooksWhollyAsTheyWereOrWhollyUnposted) {
  const SweepCase& c = GetParam();
  ScratchDir clean;
  LayOutUnpostCompany(clean.path(), c.spelling);
  const Books before = BooksIn(clean.path());
  const std::string clean_screens = StartUnpost(clean.path(), RealHostCalls(), UnpostRecord3());
  const Books after = BooksIn(clean.path());
  ASSERT_NE(before, after) << clean_screens;

  SweptProgram unpost;
  unpost.lay_out = [&](const fs::path& dir) { LayOutUnpostCompany(dir, c.spelling); };
  unpost.run = [](const fs::path& dir, const HostCalls& calls) {
    return StartUnpost(dir, calls, UnpostRecord3());
  };
  unpost.after_run = [&](const SweepRun&, const std::string& told, const Books& books) {
    // What did not go through is not shown as what goes through.
    if (books != after) {
      EXPECT_NE(told, clean_screens) << "the unposting was not made, and nothing said so";
    }
  };
  unpost.next_start = [](const fs::path& dir) { StartUnpost(dir, RealHostCalls(), {}); };
  unpost.after_next_start = [&](const SweepRun&, const Books& books) {
    EXPECT_TRUE(AllOldOrAllNew(books, before, after));
  };
  const long runs = Sweep(unpost, c.fault);
  EXPECT_GT(runs, c.fault == SweepFault::ListingBreaksOff ? 0 : 5);
  RecordProperty("runs", static_cast<int>(runs));
}

INSTANTIATE_TEST_SUITE_P(Faults, UnpostSweep, ::testing::ValuesIn(SweepCases()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace velm::test
