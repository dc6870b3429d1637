// ACCTPURG and UPGVELM (its menu, over an old system file and over a current one, and its batch)
// change nothing while the data folder holds the journal of an interrupted unposting: each
// says so on its first screen, cell by cell, and every file stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>

#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "datafiles/unpost_journal.h"
#include "support/refusal_screens.h"
#include "support/virtual_machine.h"
#include "unpost/unpost_company.h"
#include "upgvelm/batch.h"
#include "upgvelm/upgvelm.h"
#include "upgvelm/upgvelm_fixture.h"

namespace velm::test {
namespace {

// A journal of the unposting of record 3 of JAN.TRN, as far as the gate reads it.
ByteString JournalOfRecord3() {
  Journal j;
  j.entries.push_back({"DATA\\JAN.TRN", kTransactionRecordLength, 3,
                       RecordBytes(kTransactionRecordLength, 'o'),
                       RecordBytes(kTransactionRecordLength, 'n')});
  return Text(EncodeJournal(j));
}

// One key, and the screen as it stood when the program waited for it.
class OneKey : public KeySource {
 public:
  explicit OneKey(const TextScreen& screen) : screen_(screen) { script.Add(key::kEnter); }
  Key WaitForKey() override {
    seen.clear();
    seen.push_back(screen_);
    return script.WaitForKey();
  }
  ScriptedKeys script;
  std::vector<TextScreen> seen;  // at the last wait

 private:
  const TextScreen& screen_;
};

struct Way {
  const char* name;
  MainLine run;
  bool old_system_file;  // UPGVELM over a system file it would convert first
};
const Way kWays[] = {{"ACCTPURG", RunAcctpurg, false},
                     {"UPGVELM", RunUpgvelm, false},
                     {"UPGVELM over an old VELM.SYS", RunUpgvelm, true}};

struct JournalCase {
  const char* name;
  std::function<void(const VirtualMachine&)> plant;
  std::vector<std::string> notice;
};
const JournalCase kJournals[] = {
    {"a journal",
     [](const VirtualMachine& vm) { WriteBytes(vm.File("DATA/UNPOST.JNL"), JournalOfRecord3()); },
     {"An Unposting Of Record 3 Of DATA\\JAN.TRN Was Interrupted!!!",
      "Start UNPOST To Complete It. Nothing Has Been Changed."}},
    {"a journal whose bytes name nothing",
     [](const VirtualMachine& vm) { WriteBytes(vm.File("DATA/UNPOST.JNL"), "torn"); },
     {"An Unposting Was Interrupted: Its Journal DATA\\UNPOST.JNL Is Still There!!!",
      "Start UNPOST To Complete It. Nothing Has Been Changed."}},
    {"a journal in lower case",
     [](const VirtualMachine& vm) { WriteBytes(vm.File("DATA/unpost.jnl"), JournalOfRecord3()); },
     {"An Unposting Of Record 3 Of DATA\\JAN.TRN Was Interrupted!!!",
      "Start UNPOST To Complete It. Nothing Has Been Changed."}},
    {"a name that cannot be read",
     [](const VirtualMachine& vm) { std::filesystem::create_directory(vm.File("DATA/UNPOST.JNL")); },
     {"DATA\\UNPOST.JNL Could Not Be Read!!!", "Is a directory.", "Nothing Has Been Changed."}},
};

void LayOutWay(const VirtualMachine& vm, const Way& way) {
  if (way.old_system_file) {
    LayOut(vm, OldFiles());
  } else {
    LayOutCompany(vm.dir.path(), CompanyFiles{});
  }
}

TEST(UnpostingGate, AnInterruptedUnpostingStopsTheOtherProgramsBeforeAnyChange) {
  for (const Way& way : kWays) {
    for (const JournalCase& c : kJournals) {
      SCOPED_TRACE(std::string(way.name) + " over " + c.name);
      VirtualMachine vm;
      LayOutWay(vm, way);
      c.plant(vm);
      const Files before = FilesOn(vm);
      OneKey keys(vm.screen);
      Machine machine{vm.errors, vm.screen, keys, vm.host_files, vm.host_claims};
      std::optional<int> exit_code;
      try {
        exit_code = RunProgram(machine, way.run);
      } catch (const KeyScriptExhausted&) {
      }
      EXPECT_EQ(exit_code, 1);
      EXPECT_EQ(keys.script.Remaining(), 0u);
      ASSERT_EQ(keys.seen.size(), 1u);
      EXPECT_TRUE(NoticeScreenIs(keys.seen[0], c.notice));
      EXPECT_EQ(Dump(vm.screen), LaidOut({}));
      EXPECT_TRUE(SameFiles(FilesOn(vm), before));
    }
  }
}

TEST(UnpostingGate, TheBatchLeavesTheCompanyAndSaysWhy) {
  for (const bool old_system_file : {false, true}) {
    SCOPED_TRACE(old_system_file ? "old VELM.SYS" : "current VELM.SYS");
    VirtualMachine vm;
    LayOutWay(vm, Way{"", nullptr, old_system_file});
    kJournals[0].plant(vm);
    const Files before = FilesOn(vm);
    const BatchCompany report = ConvertCompanyInBatch(vm.dir.path().string(), {});
    EXPECT_EQ(report.outcome, BatchCompany::Outcome::Refused);
    EXPECT_TRUE(report.converted.empty());
    EXPECT_EQ(report.stopped,
              "An Unposting Of Record 3 Of DATA\\JAN.TRN Was Interrupted!!! "
              "Start UNPOST To Complete It. Nothing Has Been Changed.");
    EXPECT_TRUE(SameFiles(FilesOn(vm), before));
  }
}

}  // namespace
}  // namespace velm::test
