// ACCTPURG run in-process on fixture masters with scripted keys: the answers, the edge cases of
// the review and the swap, the warning, and the refusals; every file checked byte for byte.
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "customer_fixture.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;
using Keys = std::vector<Key>;

// ENTER alone keeps the customer, because the answer field already holds N when the question
// appears.
const Keys kEnter = {key::kEnter};
// Serves both at the opening warning and at a customer's question; the letter counts only once
// ENTER has followed it.
const Keys kYes = {'Y', key::kEnter};

// Compares file contents record by record, so that a failure names the record, not 10 KB.
::testing::AssertionResult SameBytes(const std::optional<ByteString>& actual,
                                     const std::optional<ByteString>& expected) {
  // Two absent files count as equal. RunScenario relies on this when a scenario has no old backup:
  // an abandoned pass must then leave no CUSTOMER.OLD at all.
  if (!actual && !expected) return ::testing::AssertionSuccess();
  if (!actual) return ::testing::AssertionFailure() << "the file is missing";
  if (!expected)
    return ::testing::AssertionFailure() << "the file should not be there (" << actual->size() << " bytes)";
  if (*actual == *expected) return ::testing::AssertionSuccess();
  // The scan stops at the end of the shorter file, so a file that merely goes on too long is
  // reported where the extra part begins: two equal records followed by an unexpected third give
  // record 3 at byte 0.
  std::size_t at = 0;
  while (at < actual->size() && at < expected->size() && (*actual)[at] == (*expected)[at]) ++at;
  return ::testing::AssertionFailure()
         << actual->size() << " bytes instead of " << expected->size() << "; first difference in record "
         << at / kCustomerRecordLength + 1 << " at byte " << at % kCustomerRecordLength;
}

// A missing file gives nullopt and an empty one an empty string. The two must stay apart, since a
// pass that deletes every customer still has to leave a master, with no bytes in it.
std::optional<ByteString> Contents(const fs::path& path) {
  if (!fs::exists(path)) return std::nullopt;
  return ReadBytes(path.string());
}

// Runs ACCTPURG; true when it stopped because it waited for a key the script does not have,
// which leaves the screen as the operator would see it at that wait.
bool StopsAtAKeyWait(VirtualMachine& vm) {
  // Only the exhausted script is caught, so another exception still fails the test. The exit code
  // is dropped; tests that need it call RunProgram themselves.
  try {
    RunProgram(vm.machine, RunAcctpurg);
  } catch (const KeyScriptExhausted&) {
    return true;
  }
  return false;
}

// The defaults describe a pass that runs to its end with no earlier work file or backup. Scenarios
// are written with designated initializers, which must follow the order of these fields.
struct Scenario {
  const char* name;
  int customers;
  // The warning's answer does not belong here, as RunScenario types it first. Customers that are
  // not asked, such as those after an X, get no entry.
  std::vector<Keys> answers = {};  // one for each customer that is asked, in order
  // Compared only when the pass is completed; an abandoned scenario leaves it empty.
  std::vector<int> kept = {};  // the new master's customers
  bool abandoned = false;       // the master and CUSTOMER.OLD stay as they were
  // What CUSTOMER.ZZZ holds before the run. Whatever the outcome, the file must be gone
  // afterwards.
  std::optional<ByteString> leftover_work = std::nullopt;
  // What CUSTOMER.OLD holds before the run: a completed pass must replace it with the old master,
  // an abandoned one must leave it alone.
  std::optional<ByteString> old_backup = std::nullopt;
  // The path as VELM.SYS gives it to the program. It has to lead to the same folder as host_dir,
  // where the test lays out and checks the files.
  const char* data_path = "";
  const char* host_dir = "";                  // where the data path leads on the host
  const char* master_file = "CUSTOMER.MAS";  // the master's name on the host
  int exit_code = 0;                          // 130: ended by Ctrl-C
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Scenario& s, std::ostream* os) { *os << s.name; }

void RunScenario(const Scenario& sc) {
  VirtualMachine vm;
  const fs::path data = vm.dir.path() / sc.host_dir;
  fs::create_directories(data);
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes(sc.data_path));
  // The stored records have a Filler of non-space bytes and the rewritten ones have spaces, so
  // even when every customer is kept the new master differs from the old one. That lets the checks
  // below tell a rewritten master from an untouched one.
  const ByteString master = StoredMaster(sc.customers);
  WriteBytes((data / sc.master_file).string(), master);
  if (sc.leftover_work) WriteBytes((data / "CUSTOMER.ZZZ").string(), *sc.leftover_work);
  if (sc.old_backup) WriteBytes((data / "CUSTOMER.OLD").string(), *sc.old_backup);
  for (const auto& k : kYes) vm.keys.Add(k);
  for (const Keys& answer : sc.answers) {
    for (const auto& k : answer) vm.keys.Add(k);
  }

  EXPECT_EQ(RunProgram(vm.machine, RunAcctpurg), sc.exit_code);

  // Keys left over mean fewer questions than expected. Too few keys would already have thrown
  // KeyScriptExhausted out of RunProgram, so together the two fix how many keys the run takes.
  EXPECT_EQ(vm.keys.Remaining(), 0u) << "customers were not asked as expected";
  EXPECT_TRUE(ScreenIsBlank(vm.screen)) << Dump(vm.screen);
  EXPECT_FALSE(fs::exists(data / "CUSTOMER.ZZZ"));
  if (sc.abandoned) {
    EXPECT_TRUE(SameBytes(Contents(data / sc.master_file), master)) << "master";
    EXPECT_TRUE(SameBytes(Contents(data / "CUSTOMER.OLD"), sc.old_backup)) << "backup";
  } else {
    EXPECT_TRUE(SameBytes(Contents(data / sc.master_file), RewrittenMaster(sc.kept))) << "new master";
    // The backup must still have the old Filler bytes, which records written afresh from their
    // fields would have lost.
    EXPECT_TRUE(SameBytes(Contents(data / "CUSTOMER.OLD"), master)) << "backup";
    // A count of 2 would mean that the new master shares its data with another name, so that a
    // later write through one would change the other.
    EXPECT_EQ(fs::hard_link_count(data / sc.master_file), 1u);
  }
}

// The answer at customer 2 of 3; customers 1 and 3 are answered with ENTER.
struct AnswerCase {
  const char* name;
  Keys at_second;
  std::vector<int> kept;
  bool abandoned = false;
  // Whether customer 3 gets a question. It is false after X, which keeps the rest unasked, and
  // after ESC or Ctrl-C, which end the pass.
  bool rest_asked = true;
  int exit_code = 0;
};

void PrintTo(const AnswerCase& a, std::ostream* os) { *os << a.name; }

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

// For the case Y the script is ENTER, then Y and ENTER, then ENTER, and the new master must hold
// customers 1 and 3.
TEST_P(AnswerTest, DecidesTheCustomerAndTheRest) {
  const AnswerCase& a = GetParam();
  Scenario sc{.name = a.name,
              .customers = 3,
              .answers = {kEnter, a.at_second},
              .kept = a.kept,
              .abandoned = a.abandoned,
              .exit_code = a.exit_code};
  // Added only when the question will come; otherwise this ENTER would stay in the script and fail
  // the check for remaining keys.
  if (a.rest_asked) sc.answers.push_back(kEnter);
  RunScenario(sc);
}

// Case does not matter, and whatever is neither Y nor X when ENTER comes keeps the customer,
// including a y taken back with BACKSPACE. ESC and Ctrl-C act at once, so a y typed before them
// deletes nothing.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerTest,
    ::testing::Values(
        AnswerCase{"Y", {'Y', key::kEnter}, {1, 3}, false, true},
        AnswerCase{"y", {'y', key::kEnter}, {1, 3}, false, true},
        AnswerCase{"X", {'X', key::kEnter}, {1, 2, 3}, false, false},
        AnswerCase{"x", {'x', key::kEnter}, {1, 2, 3}, false, false},
        AnswerCase{"N", {'N', key::kEnter}, {1, 2, 3}, false, true},
        AnswerCase{"n", {'n', key::kEnter}, {1, 2, 3}, false, true},
        AnswerCase{"ENTER", {key::kEnter}, {1, 2, 3}, false, true},
        AnswerCase{"other character", {'q', key::kEnter}, {1, 2, 3}, false, true},
        AnswerCase{"BACKSPACE then ENTER", {key::kBackspace, key::kEnter}, {1, 2, 3}, false, true},
        AnswerCase{"y BACKSPACE ENTER", {'y', key::kBackspace, key::kEnter}, {1, 2, 3}, false, true},
        AnswerCase{"cursor key then ENTER", {key::Up(), key::kEnter}, {1, 2, 3}, false, true},
        AnswerCase{"y then ESC", {'y', key::kEsc}, {}, true, false},
        AnswerCase{"ESC", {key::kEsc}, {}, true, false},
        // Ctrl-C is the break: the pass is abandoned as with ESC, the exit status 130.
        AnswerCase{"Ctrl-C", {'\x03'}, {}, true, false, kExitBreak},
        AnswerCase{"y then Ctrl-C", {'y', '\x03'}, {}, true, false, kExitBreak}),
    [](const auto& p) {
      std::string name;
      // Test names may hold only letters, digits and underscores. The cast is needed because
      // isalnum is undefined for negative char values.
      for (const char* c = p.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      // The index keeps names unique even if two cases become the same text after the replacement.
      return name + "_" + std::to_string(p.index);
    });

class ReviewTest : public ::testing::TestWithParam<Scenario> {};

TEST_P(ReviewTest, LeavesTheFilesAsTheOperatorDecided) { RunScenario(GetParam()); }

// Eight records, longer than the two-record result of the leftover scenario, so stale bytes would
// show at the end of the new master if the old work file were not emptied first.
const ByteString kStaleRecords(8 * kCustomerRecordLength, 'Z');
// Customers 5 and 6 of a six-customer master. This is as long as the two-customer master that
// replaces it in one scenario, so only the contents can show that the backup changed.
const ByteString kOlderMaster = StoredMaster(6).substr(4 * kCustomerRecordLength);

// In the X scenario customer 1 is deleted, 2 is kept and X at 3 keeps 3 to 10, giving Range(2,
// 10). The two abandoned scenarios stop after customers 2 and 4 were answered Y, and neither may
// be lost. In the last one the new master must appear under the lower-case name the old one had.
INSTANTIATE_TEST_SUITE_P(
    Runs, ReviewTest,
    ::testing::Values(
        Scenario{.name = "empty master", .customers = 0, .answers = {}, .kept = {}},
        Scenario{.name = "all deleted", .customers = 4, .answers = {kYes, kYes, kYes, kYes}, .kept = {}},
        Scenario{.name = "2 and 4 of 5 deleted",
                 .customers = 5,
                 .answers = {kEnter, kYes, kEnter, kYes, kEnter},
                 .kept = {1, 3, 5}},
        Scenario{.name = "X at 3 of 10",
                 .customers = 10,
                 .answers = {kYes, kEnter, {'X', key::kEnter}},
                 .kept = Range(2, 10)},
        Scenario{.name = "leftover work file longer than the result",
                 .customers = 3,
                 .answers = {kYes, kEnter, kEnter},
                 .kept = {2, 3},
                 .leftover_work = kStaleRecords},
        Scenario{.name = "existing backup replaced",
                 .customers = 2,
                 .answers = {kEnter, kEnter},
                 .kept = {1, 2},
                 .old_backup = kOlderMaster},
        Scenario{.name = "ESC at 7 of 9 after two Y",
                 .customers = 9,
                 .answers = {kEnter, kYes, kEnter, kYes, kEnter, kEnter, {key::kEsc}},
                 .abandoned = true,
                 .leftover_work = kStaleRecords,
                 .old_backup = kOlderMaster},
        Scenario{.name = "Ctrl-C at 7 of 9 after two Y",
                 .customers = 9,
                 .answers = {kEnter, kYes, kEnter, kYes, kEnter, kEnter, {'\x03'}},
                 .abandoned = true,
                 .leftover_work = kStaleRecords,
                 .old_backup = kOlderMaster,
                 .exit_code = kExitBreak},
        Scenario{.name = "files in the data directory, names in any case",
                 .customers = 3,
                 .answers = {kYes, kEnter, kEnter},
                 .kept = {2, 3},
                 .data_path = "DATA\\",
                 .host_dir = "data",
                 .master_file = "customer.mas"}),
    [](const auto& p) {
      // No index is added here, so scenario names must still differ once their other characters
      // have become underscores.
      std::string name;
      for (const char* c = p.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
      return name;
    });

class AcctpurgTest : public ::testing::Test {
 protected:
  VirtualMachine vm;
  // Lays out no master: each test adds its own, and the test for a missing master depends on there
  // being none.
  void SetUp() override { WriteBytes(vm.File("VELM.SYS"), SystemFileBytes()); }
  void Master(int customers) { WriteBytes(vm.File("CUSTOMER.MAS"), StoredMaster(customers)); }
  void Type(const Keys& keys) {
    for (const auto& k : keys) vm.keys.Add(k);
  }
};

TEST_F(AcctpurgTest, WarningScreenAsksAtColumn41) {
  Master(2);
  ASSERT_TRUE(StopsAtAKeyWait(vm));
  EXPECT_TRUE(CellsAre(vm.screen, 8, 14, "This program will allow you to drop a customer from", 14, 1));
  EXPECT_TRUE(CellsAre(vm.screen, 9, 14, "your master customer file.  Are you sure you really", 14, 1));
  EXPECT_TRUE(CellsAre(vm.screen, 10, 14, "want to do this (Y or N): ", 14, 1));
  // The label is 26 characters from column 14, so it ends at column 39; column 40 stays free and
  // the field stands at 41.
  EXPECT_TRUE(CellsAre(vm.screen, 10, 41, "N", 15, 3));
  EXPECT_EQ(vm.screen.CursorRow(), 10);
  EXPECT_EQ(vm.screen.CursorCol(), 41);
  EXPECT_TRUE(vm.screen.CursorVisible());
}

// Scripted keys that note the folder's names at the wait where the script ends.
struct NotingAtTheLastWait : KeySource {
  ScriptedKeys& keys;
  const ScratchDir& dir;
  std::vector<std::string> names{};
  NotingAtTheLastWait(ScriptedKeys& k, const ScratchDir& d) : keys(k), dir(d) {}
  // The names are taken before the call that throws, because the work file is removed once the
  // exception has left the program.
  Key WaitForKey() override {
    if (keys.Remaining() == 0) names = Names(dir.path());
    return keys.WaitForKey();
  }
};

TEST_F(AcctpurgTest, EachCustomerIsShownAndAskedBelowTheFrame) {
  Master(2);
  Type(kYes);
  Type(kEnter);
  NotingAtTheLastWait noting(vm.keys, vm.dir);
  // Shares the screen, files and claims of vm and replaces only the key source, so the checks
  // below can still read vm.
  Machine machine{vm.errors, vm.screen, noting, vm.host_files, vm.host_claims};
  // The keys cover the warning and customer 1, so the script runs out at the question for customer
  // 2, whose Id is C-1002.
  EXPECT_THROW(RunProgram(machine, RunAcctpurg), KeyScriptExhausted);
  EXPECT_TRUE(CellsAre(vm.screen, 2, 29, "DELETE CUSTOMER RECORD", 14, 1));
  EXPECT_TRUE(CellsAre(vm.screen, 4, 26, "C-1002      ", 15, 1));
  EXPECT_TRUE(CellsAre(vm.screen, 23, 20, "Delete This Customer (Y or N): ", 14, 1));
  // Here the field follows its label directly: 31 characters from column 20 end at column 50.
  EXPECT_TRUE(CellsAre(vm.screen, 23, 51, "N", 15, 3));
  EXPECT_EQ(vm.screen.CursorCol(), 51);
  // Until the swap only the work file exists beside the master.
  EXPECT_EQ(noting.names, (std::vector<std::string>{"CUSTOMER.MAS", "CUSTOMER.ZZZ", "VELM.SYS"}));
  // An error out of the key wait ends the run: the pass is abandoned, its work file removed.
  EXPECT_EQ(Names(vm.dir.path()), (std::vector<std::string>{"CUSTOMER.MAS", "VELM.SYS"}));
  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.MAS")), StoredMaster(2));
}

TEST_F(AcctpurgTest, OnlyYesAtTheWarningGoesOn) {
  const struct {
    Keys answer;
    int exit_code;
  } refusals[] = {{{'N', key::kEnter}, 0}, {{key::kEsc}, 0},          {{'q', key::kEnter}, 0},
                  {{key::kEnter}, 0},      {{'y', key::kEsc}, 0},     {{'\x03'}, kExitBreak},
                  {{'y', '\x03'}, kExitBreak}};
  for (const auto& [answer, exit_code] : refusals) {
    // A fresh machine for each answer, so that no keys, screen or files carry over from the one
    // before.
    VirtualMachine run;
    WriteBytes(run.File("VELM.SYS"), SystemFileBytes());
    WriteBytes(run.File("CUSTOMER.MAS"), StoredMaster(3));
    // Unlike a pass that gets under way, a refusal at the warning must leave even an old work file
    // in place.
    WriteBytes(run.File("CUSTOMER.ZZZ"), kStaleRecords);
    for (const auto& k : answer) run.keys.Add(k);
    EXPECT_EQ(RunProgram(run.machine, RunAcctpurg), exit_code);
    EXPECT_EQ(run.keys.Remaining(), 0u);
    EXPECT_TRUE(ScreenIsBlank(run.screen));
    EXPECT_EQ(ReadBytes(run.File("CUSTOMER.MAS")), StoredMaster(3));
    EXPECT_EQ(ReadBytes(run.File("CUSTOMER.ZZZ")), kStaleRecords) << "nothing is touched";
    EXPECT_EQ(Names(run.dir.path()), (std::vector<std::string>{"CUSTOMER.MAS", "CUSTOMER.ZZZ", "VELM.SYS"}));
  }
}

TEST_F(AcctpurgTest, MissingMasterIsToldAndNothingIsCreated) {
  ASSERT_TRUE(StopsAtAKeyWait(vm));
  EXPECT_TRUE(CellsAre(vm.screen, 7, 22, "A Customer File Has Not Been Found!!!", 14, 1));
  EXPECT_TRUE(CellsAre(vm.screen, 8, 22, "Key to CONTINUE ...", 14, 1));

  // The first run stopped at the notice so that its text could be read; this one gets a key to
  // dismiss it and so reaches the exit code.
  VirtualMachine run;
  WriteBytes(run.File("VELM.SYS"), SystemFileBytes());
  run.keys.Add(key::kEsc);
  EXPECT_EQ(RunProgram(run.machine, RunAcctpurg), 1);
  EXPECT_TRUE(ScreenIsBlank(run.screen));
  EXPECT_EQ(Names(run.dir.path()), (std::vector<std::string>{"VELM.SYS"}));
}

// Sparse masters: the count is all that matters here.
void SparseMaster(const VirtualMachine& vm, long records) {
  WriteBytes(vm.File("CUSTOMER.MAS"), "");
  // truncate needs an existing file, hence the empty one written first, and extends it with zero
  // bytes without storing them. A failed ASSERT leaves only this helper, not the test that called
  // it.
  ASSERT_EQ(::truncate(vm.File("CUSTOMER.MAS").c_str(), static_cast<off_t>(records * kCustomerRecordLength)),
            0);
}

// 32,768 is the smallest count refused; the test after this one takes the largest count accepted,
// so the two fix the limit from both sides.
TEST_F(AcctpurgTest, MasterOfMoreThan32767RecordsIsRefused) {
  SparseMaster(vm, 32768);
  ASSERT_TRUE(StopsAtAKeyWait(vm));
  EXPECT_TRUE(CellsAre(vm.screen, 7, 14, "The Customer File Holds More Than 32,767 Records!!!", 14, 1))
      << Dump(vm.screen);
  EXPECT_TRUE(CellsAre(vm.screen, 8, 14, "Nothing Has Been Changed.", 14, 1));
  EXPECT_TRUE(CellsAre(vm.screen, 9, 14, "Key to CONTINUE ...", 14, 1));

  VirtualMachine run;
  WriteBytes(run.File("VELM.SYS"), SystemFileBytes());
  SparseMaster(run, 32768);
  run.keys.Add('x');
  EXPECT_EQ(RunProgram(run.machine, RunAcctpurg), 1);
  EXPECT_TRUE(ScreenIsBlank(run.screen));
  // Only the size is compared, which spares reading the whole file.
  EXPECT_EQ(fs::file_size(run.File("CUSTOMER.MAS")), 32768u * kCustomerRecordLength);
  EXPECT_EQ(Names(run.dir.path()), (std::vector<std::string>{"CUSTOMER.MAS", "VELM.SYS"}));
}

TEST_F(AcctpurgTest, MasterOf32767RecordsGoesOnToTheWarning) {
  SparseMaster(vm, 32767);
  // With no keys scripted the run stops at its first wait, which must be the warning and not the
  // refusal notice.
  ASSERT_TRUE(StopsAtAKeyWait(vm));
  EXPECT_TRUE(CellsAre(vm.screen, 8, 14, "This program will allow you to drop a customer from", 14, 1));
}

}  // namespace
}  // namespace velm::test
