// UNPOST under a fault at every host call of one unposting (record 3 of JAN.TRN, which writes
// the master, TRANS.CAT, SUMMARY.CAT and the record), on the company spelt three ways: what the
// run leaves, once the next start has taken up its journal, is the books wholly as they were or
// wholly unposted, with no journal or work file left; and a run that did not unpost does not
// show the operator what an unposting that went through shows.
#include <gtest/gtest.h>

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

// JAN, record 3, Y.
std::vector<Key> UnpostRecord3() { return Then(Then(Typed("jan"), Typed("3")), Typed("Y")); }

class UnpostSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(UnpostSweep, TheBooksWhollyAsTheyWereOrWhollyUnposted) {
  const SweepCase& c = GetParam();
  const OperatorsRun unpost{"UNPOST", RunUnpost,
                            [&](const fs::path& dir) { LayOutUnpostCompany(dir, c.spelling); },
                            UnpostRecord3(), "the unposting"};
  RecordProperty("runs", static_cast<int>(SweepWhollyOrNot(unpost, c.fault)));
}

INSTANTIATE_TEST_SUITE_P(Faults, UnpostSweep, ::testing::ValuesIn(SweepCases()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace velm::test
