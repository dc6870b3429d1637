// The gate every program passes, run as a whole program: the refusal screens of VELM.SYS and of
// the files it names, which end the program after one key with nothing touched.
#include <gtest/gtest.h>

#include <map>

#include <cerrno>

#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "console/system_gate.h"
#include "support/case_names.h"
#include "support/faulty_files.h"
#include "support/refusal_screens.h"
#include "support/virtual_machine.h"
#include "unpost/unpost.h"

namespace velm::test {
namespace {

// The refusal screens, in either program that loads the system file.
struct Refusal {
  const char* name;
  std::string file;  // VELM.SYS contents; "missing" for none
  RefusalScreenText screen;
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

// A program by its name and its main line.
struct Program {
  const char* name;
  MainLine main_line;
};
VELM_CASES_PRINT_THEIR_NAMES(Program)

class RefusalScreen : public ::testing::TestWithParam<std::tuple<Refusal, Program>> {};

TEST_P(RefusalScreen, ShowsItsLinesWaitsForAKeyAndEnds) {
  const auto& [refusal, program] = GetParam();
  const MainLine main_line = program.main_line;
  VirtualMachine vm;
  if (refusal.file != "missing") WriteBytes(vm.File("VELM.SYS"), refusal.file);
  const std::string before = refusal.file == "missing" ? "" : ReadBytes(vm.File("VELM.SYS"));
  struct Probe : KeySource {
    VirtualMachine* vm;
    const Refusal* refusal;
    int waits = 0;
    Key WaitForKey() override {
      ++waits;
      const TextScreen& s = vm->screen;
      for (int r = 1; r <= 25; ++r) {
        std::string expected(80, ' ');
        for (const auto& [row, text] : refusal->screen.rows)
          if (row == r) expected.replace(19, text.size(), text);
        EXPECT_TRUE(CellsAre(s, r, 1, expected, 15, 0)) << Dump(s);
      }
      EXPECT_EQ(s.Border(), 0);
      EXPECT_EQ(s.CursorRow(), refusal->screen.cursor_row);
      EXPECT_EQ(s.CursorCol(), refusal->screen.cursor_col);
      return key::kEsc;
    }
  } probe;
  probe.vm = &vm;
  probe.refusal = &refusal;
  Machine m{vm.errors, vm.screen, probe, vm.host_files, vm.host_claims};
  EXPECT_EQ(RunProgram(m, main_line), 1);
  EXPECT_EQ(probe.waits, 1);
  // Nothing is created or changed.
  if (refusal.file == "missing") {
    EXPECT_TRUE(Names(vm.dir.path()).empty());
  } else {
    EXPECT_EQ(ReadBytes(vm.File("VELM.SYS")), before);
  }
}

const Refusal kMissing{"Missing", "missing", kMissingSystemFileScreen};
const Refusal kOld{"OldVersion", std::string(168, 'x'), kOldSystemFileScreen};
Refusal Named(Refusal r, const char* name, std::string file) {
  r.name = name;
  r.file = std::move(file);
  return r;
}

INSTANTIATE_TEST_SUITE_P(Programs, RefusalScreen,
                         ::testing::Combine(::testing::Values(kMissing, kOld, Named(kOld, "Empty", ""),
                                                              Named(kOld, "OneShort", std::string(385, ' '))),
                                            ::testing::Values(Program{"Acctpurg", &RunAcctpurg},
                                                              Program{"Unpost", &RunUnpost})),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name;
                         });

TEST(UnreadableSystemFile, IsRefusedBeforeAnyDataFileIsTouched) {
  // A master that happens to stand in the current directory, where an empty data path would
  // send the program.
  for (MainLine main_line : {&RunAcctpurg, &RunUnpost}) {
    FaultyMachine m;
    WriteBytes(m.vm.File("VELM.SYS"), SystemFileBytes(""));
    const std::string master(3 * 302, 'C');
    WriteBytes(m.vm.File("CUSTOMER.MAS"), master);
    m.files.Inject({FileOp::ReadRecord, 1, "VELM.SYS"});
    m.vm.keys = ScriptedKeys{'Y', key::kEnter, 'Y', key::kEnter, 'Y', key::kEnter};
    EXPECT_EQ(RunProgram(m.vm.machine, main_line), 1);
    for (const auto& [row, text] : kUnreadableSystemFileScreen.rows) {
      EXPECT_TRUE(CellsAre(m.vm.screen, row, 20, text, 15, 0)) << Dump(m.vm.screen);
    }
    EXPECT_EQ(m.vm.keys.Taken(), 1u);
    EXPECT_EQ(ReadBytes(m.vm.File("CUSTOMER.MAS")), master);
    EXPECT_EQ(Names(m.vm.dir.path()), (std::vector<std::string>{"CUSTOMER.MAS", "VELM.SYS"}));
  }
}

// A file that is there but cannot be opened is not a missing one: the host fails the opening
// (no permission, an I/O error, a loop of links) and every program that loads VELM.SYS tells it
// as not read, with the host's reason, never with the missing-file screen that sends the
// operator to create a new one.
TEST(SystemFileThereButNotOpened, IsToldAsNotReadWithTheReason) {
  const std::pair<int, const char*> failures[] = {
      {EACCES, "Permission denied"},
      {EIO, "Input/output error"},
      {ELOOP, "Too many levels of symbolic links"}};
  for (const auto& [error, reason] : failures) {
    for (MainLine main_line : {&RunAcctpurg, &RunUnpost}) {
      SCOPED_TRACE(reason);
      VirtualMachine vm;
      const std::string sys = SystemFileBytes("");
      WriteBytes(vm.File("VELM.SYS"), sys);
      FailOpens(vm, "/VELM.SYS", error);
      std::string seen;
      struct Probe : KeySource {
        VirtualMachine* vm;
        std::string* seen;
        Key WaitForKey() override {
          *seen = Dump(vm->screen);
          return key::kEnter;
        }
      } probe;
      probe.vm = &vm;
      probe.seen = &seen;
      Machine m{vm.errors, vm.screen, probe, vm.host_files, vm.host_claims};
      EXPECT_EQ(RunProgram(m, main_line), 1);
      std::map<int, std::string> rows = kUnreadableSystemFileScreen.rows;
      rows[8] = std::string("VELM.SYS: ") + reason + ".";
      std::vector<Placed> expected;
      for (const auto& [row, text] : rows) expected.push_back({row, 20, text});
      EXPECT_EQ(seen, LaidOut(expected));
      EXPECT_EQ(ReadBytes(vm.File("VELM.SYS")), sys);
      EXPECT_EQ(Names(vm.dir.path()), std::vector<std::string>{"VELM.SYS"});
    }
  }
}

// The same for the data files UNPOST and ACCTPURG look for at their start: named with their
// data path, with the host's reason, and nothing changed.
TEST(DataFileThereButNotOpened, IsNamedWithItsReasonAndNothingIsChanged) {
  struct Case {
    MainLine main_line;
    const char* file;  // in DATA/
    int error;
    const char* reason;
  };
  const Case cases[] = {
      {&RunUnpost, "SUMMARY.CAT", EIO, "Input/output error"},
      {&RunUnpost, "CUSTOMER.MAS", EACCES, "Permission denied"},
      {&RunUnpost, "TRANS.CAT", ELOOP, "Too many levels of symbolic links"},
      {&RunAcctpurg, "CUSTOMER.MAS", EIO, "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    VirtualMachine vm;
    WriteBytes(vm.File("VELM.SYS"), SystemFileBytes("DATA\\"));
    std::filesystem::create_directory(vm.File("DATA"));
    WriteBytes(vm.File("DATA/SUMMARY.CAT"), std::string(23 * 29, ' '));
    WriteBytes(vm.File("DATA/CUSTOMER.MAS"), std::string(302, ' '));
    WriteBytes(vm.File("DATA/TRANS.CAT"), std::string(201, ' '));
    const auto before = Names(vm.dir.path() / "DATA");
    FailOpens(vm, std::string("/DATA/") + c.file, c.error);
    std::string seen;
    struct Probe : KeySource {
      VirtualMachine* vm;
      std::string* seen;
      Key WaitForKey() override {
        if (seen->empty()) *seen = Dump(vm->screen);
        return key::kEnter;
      }
    } probe;
    probe.vm = &vm;
    probe.seen = &seen;
    Machine m{vm.errors, vm.screen, probe, vm.host_files, vm.host_claims};
    EXPECT_EQ(RunProgram(m, c.main_line), 1);
    const std::string first = std::string("DATA\\") + c.file + " Could Not Be Read!!!";
    const int col = Kit::CentreColumn(static_cast<int>(first.size()));
    EXPECT_EQ(seen, LaidOut({{7, col, first},
                             {8, col, std::string(c.reason) + "."},
                             {9, col, "Nothing Has Been Changed."},
                             {10, col, "Key to CONTINUE ..."}}));
    EXPECT_EQ(vm.screen.TakeBells(), 1);
    EXPECT_EQ(Names(vm.dir.path() / "DATA"), before);
  }
}

// The text a screen shows, its rows joined by spaces with their blanks dropped.
std::string ScreenWords(const TextScreen& screen) {
  std::string all;
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    std::string row = screen.RowText(r);
    const auto first = row.find_first_not_of(' ');
    if (first == std::string::npos) continue;
    all += (all.empty() ? "" : " ") + row.substr(first, row.find_last_not_of(' ') - first + 1);
  }
  return all;
}

TEST(NamesThatDoNotMap, AreToldAndNothingIsTouched) {
  struct Case {
    const char* name;
    std::string data_path;
    std::vector<std::string> files;  // laid out beside VELM.SYS (names with a / in a folder)
    const char* told;                // what the screen says, in part
    bool at_start = true;            // told by the system file's gate, so in every program
  };
  const Case cases[] = {
      {"a drive without a mapping",
       "C:\\AR\\",
       {},
       "The data path names drive C:, which no VELM_DRIVE_C variable maps to a folder."},
      {"a data folder in two spellings",
       "DATA\\",
       {"DATA/CUSTOMER.MAS", "data/CUSTOMER.MAS"},
       "Two files answer to the name DATA"},
      {"a master in two spellings",
       "",
       {"CUSTOMER.MAS", "customer.mas"},
       "Two files answer to the name CUSTOMER.MAS: CUSTOMER.MAS and customer.mas",
       false},
      {"a system file in two spellings", "", {"velm.sys"}, "Two files answer to the name VELM.SYS"},
  };
  for (const Case& c : cases) {
    for (MainLine main_line : {&RunAcctpurg, &RunUnpost}) {
      if (!c.at_start && main_line != &RunAcctpurg) continue;
      VirtualMachine vm;
      WriteBytes(vm.File("VELM.SYS"), SystemFileBytes(c.data_path));
      for (const std::string& f : c.files) {
        std::filesystem::create_directories(std::filesystem::path(vm.File(f)).parent_path());
        WriteBytes(vm.File(f), std::string(302, 'C'));
      }
      const auto before = Names(vm.dir.path());
      vm.keys = ScriptedKeys{'Y', key::kEnter, 'Y', key::kEnter};
      struct Probe : KeySource {
        ScriptedKeys* keys;
        TextScreen* screen;
        std::string seen;
        Key WaitForKey() override {
          if (seen.empty()) seen = ScreenWords(*screen);
          return keys->WaitForKey();
        }
      } probe;
      probe.keys = &vm.keys;
      probe.screen = &vm.screen;
      Machine m{vm.errors, vm.screen, probe, vm.host_files, vm.host_claims};
      EXPECT_EQ(RunProgram(m, main_line), 1) << c.name;
      EXPECT_NE(probe.seen.find(c.told), std::string::npos) << c.name << ": " << probe.seen;
      EXPECT_NE(probe.seen.find("Key to CONTINUE ..."), std::string::npos) << c.name;
      EXPECT_EQ(vm.keys.Taken(), 1u) << c.name;
      EXPECT_EQ(Names(vm.dir.path()), before) << c.name;
      for (const std::string& f : c.files) EXPECT_EQ(ReadBytes(vm.File(f)), std::string(302, 'C')) << c.name;
    }
  }
}

// The layer's sentence is broken between its phrases, never with a word left alone on a row.
TEST(NamesThatDoNotMap, TheSentenceIsBrokenBetweenPhrases) {
  VirtualMachine vm;
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes("C:\\AR\\"));
  vm.keys.Add(key::kEnter);
  std::string seen;
  struct Probe : KeySource {
    VirtualMachine* vm;
    std::string* seen;
    Key WaitForKey() override {
      *seen = Dump(vm->screen);
      return vm->keys.WaitForKey();
    }
  } probe;
  probe.vm = &vm;
  probe.seen = &seen;
  Machine m{vm.errors, vm.screen, probe, vm.host_files, vm.host_claims};
  EXPECT_EQ(RunProgram(m, &RunUnpost), 1);
  const auto centred = [](int row, std::string text) {
    return Placed{row, Kit::CentreColumn(static_cast<int>(text.size())), text};
  };
  EXPECT_EQ(seen, LaidOut({centred(7, "The data path names drive C:,"),
                           centred(8, "which no VELM_DRIVE_C variable maps to a folder."),
                           centred(10, "Correct the name, then start the program again."),
                           centred(11, "Key to CONTINUE ...")}));
}

TEST(RunProgram, PutsBackTheHandlerInForceBeforeTheRun) {
  VirtualMachine vm;
  int raised = 0;
  vm.errors.Install([&raised](const RunTimeError&) { ++raised; });
  // The program installs the kit's trap and ends on a refusal screen (no VELM.SYS).
  vm.keys.Add('x');
  EXPECT_EQ(RunProgram(vm.machine, &RunAcctpurg), 1);
  const int during = raised;
  vm.errors.Raise(RunTimeErrorKind::FileOpen, "after the run");
  EXPECT_EQ(raised, during + 1);
}

}  // namespace
}  // namespace velm::test
