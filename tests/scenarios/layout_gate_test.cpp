// UNPOST and ACCTPURG read no data file as a 3.00 one that the layout rule UPGVELM converts by
// calls old, and guess at none it cannot tell: the refusal names the file, cell by cell, and
// every file stays as it was; also in a company UPGVELM converted only the system file of.
#include <gtest/gtest.h>

#include <functional>

#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "support/refusal_screens.h"
#include "support/virtual_machine.h"
#include "unpost/unpost_fixture.h"
#include "upgvelm/upgvelm_fixture.h"

namespace velm::test {
namespace {

const std::vector<std::string> NotThreeHundred(const std::string& file) {
  return {file + " Is Not In The 3.00 Layout: Run UPGVELM First.", "Nothing Has Been Changed."};
}
const std::vector<std::string> kCannotTellJan = {
    "The Layout Of DATA\\JAN.TRN Cannot Be Told From Its Records:",
    "They Fit Neither The 3.00 Layout Nor The One Before It Plainly.",
    "Nothing Has Been Changed. velm-check Says What It Finds In Them."};

// JAN.TRN's transactions with bytes 0 in their dates: no plain 3.00 records, and no old ones.
ByteString TransactionsOfNeitherLayout() {
  std::vector<TransactionRecord> jan = JanTransactions();
  for (TransactionRecord& t : jan) t.Date = std::string("870315\0\0", 8);
  return StoredTransactions(jan);
}

struct Case {
  const char* name;
  std::function<void(CompanyFiles&)> change;
  std::vector<std::string> notice;
  bool chosen = false;  // refused once JAN.TRN is chosen
};

TEST(LayoutGate, UnpostReadsNoFileTheRuleDoesNotCallThreeHundred) {
  const Files& old = OldFiles();
  const Case cases[] = {
      {"an old SUMMARY.CAT", [&](CompanyFiles& f) { f.summary = old.at("DATA/SUMMARY.CAT"); },
       NotThreeHundred("DATA\\SUMMARY.CAT")},
      {"an old CUSTOMER.MAS", [&](CompanyFiles& f) { f.customers = old.at("DATA/CUSTOMER.MAS"); },
       NotThreeHundred("DATA\\CUSTOMER.MAS")},
      {"an old TRANS.CAT", [&](CompanyFiles& f) { f.categories = old.at("DATA/TRANS.CAT"); },
       NotThreeHundred("DATA\\TRANS.CAT")},
      {"an old JAN.TRN", [&](CompanyFiles& f) { f.transactions = old.at("DATA/JAN.TRN"); },
       NotThreeHundred("DATA\\JAN.TRN"), true},
      {"a JAN.TRN the rule cannot tell",
       [](CompanyFiles& f) { f.transactions = TransactionsOfNeitherLayout(); }, kCannotTellJan, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompanyFiles files;
    c.change(files);
    UnpostMachine m(files);
    if (c.chosen) {
      m.Type("jan");
      m.Add({key::kEnter});
    }
    m.Add({'x'});
    EXPECT_EQ(m.Run(), 1);
    ASSERT_EQ(m.keys.seen.size(), c.chosen ? 5u : 1u);  // the chooser takes its keys one by one
    EXPECT_TRUE(NoticeScreenIs(m.Last(), c.notice));
    EXPECT_EQ(CompanyNow(m.vm), CompanyOf(files));
    EXPECT_TRUE(m.files.writes.empty());
  }
}

TEST(LayoutGate, AcctpurgRebuildsNoMasterTheRuleCallsOld) {
  CompanyFiles files;
  files.customers = OldFiles().at("DATA/CUSTOMER.MAS");
  VirtualMachine vm;
  LayOutCompany(vm, files);
  const Files before = FilesOn(vm);
  WatchedKeys keys(vm.screen);
  keys.script.Add('x');
  Machine machine{vm.errors, vm.screen, keys, vm.host_files, vm.host_claims};
  EXPECT_EQ(RunProgram(machine, RunAcctpurg), 1);
  ASSERT_EQ(keys.seen.size(), 1u);
  EXPECT_TRUE(NoticeScreenIs(keys.seen[0], NotThreeHundred("DATA\\CUSTOMER.MAS")));
  EXPECT_TRUE(SameFiles(FilesOn(vm), before));
}

// UPGVELM run only as far as VELM.SYS: each program refuses the first old file it would read.
TEST(LayoutGate, ACompanyConvertedOnlyInItsSystemFileIsRefusedAsItStands) {
  const struct {
    const char* name;
    MainLine run;
    const char* first_old;
  } programs[] = {{"UNPOST", RunUnpost, "DATA\\SUMMARY.CAT"},
                  {"ACCTPURG", RunAcctpurg, "DATA\\CUSTOMER.MAS"}};
  for (const auto& p : programs) {
    SCOPED_TRACE(p.name);
    VirtualMachine vm;
    LayOut(vm, OldFiles());
    WriteBytes(vm.File("VELM.SYS"), CurrentSystemFile());
    const Files before = FilesOn(vm);
    WatchedKeys keys(vm.screen);
    keys.script.Add('x');
    Machine machine{vm.errors, vm.screen, keys, vm.host_files, vm.host_claims};
    EXPECT_EQ(RunProgram(machine, p.run), 1);
    ASSERT_EQ(keys.seen.size(), 1u);
    EXPECT_TRUE(NoticeScreenIs(keys.seen[0], NotThreeHundred(p.first_old)));
    EXPECT_TRUE(SameFiles(FilesOn(vm), before));
  }
}

}  // namespace
}  // namespace velm::test
