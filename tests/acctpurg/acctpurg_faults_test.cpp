// ACCTPURG on a disk that lets it down: whichever step fails, CUSTOMER.MAS holds the old or the
// new list of customers, no work file is left behind, and the operator is told on the screen.
#include <filesystem>
#include <optional>

#include <gtest/gtest.h>

#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "customer_fixture.h"
#include "support/faulty_files.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// Four customers; the operator drops the second one.
const std::vector<std::vector<Key>> kAnswers = {
    {key::kEnter}, {'Y', key::kEnter}, {key::kEnter}, {key::kEnter}};
const std::vector<int> kKept = {1, 3, 4};
const ByteString kPriorBackup = StoredMaster(7).substr(5 * kCustomerRecordLength);
const ByteString kStaleRecords(6 * kCustomerRecordLength, 'Z');

enum class Backup { Prior, None, OldMaster };

struct FaultCase {
  const char* name;
  Fault fault;
  int answered;  // customers answered before the failure shows; -1: it shows before the warning
  const char* notice;
  const char* notice_second;
  bool master_replaced = false;
  bool prior_backup = true;
  Backup backup_after = Backup::Prior;
  bool leftover_work = false;  // a leftover CUSTOMER.ZZZ that cannot be removed stays
  bool prior_aside = false;  // the previous backup stays set aside as CUSTOMER.$OL
  const char* notice_third = nullptr;  // a third line of the notice (Key to CONTINUE under it)
  int exit_code = 1;  // 0 where the purge took effect all the same
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

constexpr char kNotWritten[] = "The New Customer File Could Not Be Written!!!";
constexpr char kNotRead[] = "The Customer File Could Not Be Read!!!";
constexpr char kNoBackup[] = "The Backup CUSTOMER.OLD Could Not Be Made!!!";
constexpr char kNotReplaced[] = "The Customer File Could Not Be Replaced!!!";
constexpr char kNotSaved[] = "The Customers Were Removed, But The Disk Did Not Confirm It!!!";
constexpr char kNothingChanged[] = "Nothing Has Been Changed.";
constexpr char kLeftAsItWas[] = "The Customer File Has Been Left As It Was.";

// Lays out the company on the machine and scripts the keys up to the failure's notice.
void Prepare(FaultyMachine& m, const FaultCase& c) {
  VirtualMachine& vm = m.vm;
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes());
  WriteBytes(vm.File("CUSTOMER.MAS"), StoredMaster(4));
  if (c.prior_backup) WriteBytes(vm.File("CUSTOMER.OLD"), kPriorBackup);
  if (c.leftover_work) WriteBytes(vm.File("CUSTOMER.ZZZ"), kStaleRecords);
  m.files.Inject(c.fault);
  if (c.answered < 0) return;
  vm.keys.Add('Y');
  vm.keys.Add(key::kEnter);
  for (int i = 0; i < c.answered; ++i) {
    for (const auto& k : kAnswers[static_cast<std::size_t>(i)]) vm.keys.Add(k);
  }
}

void ExpectFiles(const VirtualMachine& vm, const FaultCase& c) {
  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.MAS")), c.master_replaced ? RewrittenMaster(kKept) : StoredMaster(4))
      << "the master holds the old list or the new one";
  switch (c.backup_after) {
    case Backup::Prior: EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.OLD")), kPriorBackup); break;
    case Backup::None: EXPECT_FALSE(FileThere(vm.File("CUSTOMER.OLD"))); break;
    case Backup::OldMaster: EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.OLD")), StoredMaster(4)); break;
  }
  if (c.prior_aside) {
    EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.$OL")), kPriorBackup);
  } else {
    EXPECT_FALSE(FileThere(vm.File("CUSTOMER.$OL"))) << "the previous backup is not left aside";
  }
  EXPECT_FALSE(FileThere(vm.File("CUSTOMER.#OL"))) << "no backup in the making is left";
  EXPECT_FALSE(FileThere(vm.File("CUSTOMER.$$$"))) << "no second name of the master is left";
  if (c.leftover_work) {
    EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.ZZZ")), kStaleRecords);
  } else {
    EXPECT_FALSE(FileThere(vm.File("CUSTOMER.ZZZ"))) << "the work file is removed";
  }
}

class FaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultTest, MasterIsNeverLostAndTheOperatorIsTold) {
  const FaultCase& c = GetParam();
  {
    // Up to the notice: the program waits for a key with the notice on the screen.
    FaultyMachine m;
    Prepare(m, c);
    bool waits = false;
    try {
      RunProgram(m.vm.machine, RunAcctpurg);
    } catch (const KeyScriptExhausted&) {
      waits = true;
    }
    ASSERT_TRUE(waits) << "the run ended without a notice\n" << Dump(m.vm.screen);
    EXPECT_TRUE(m.files.AllFired());
    const int col = Kit::CentreColumn(static_cast<int>(std::string_view(c.notice).size()));
    EXPECT_TRUE(CellsAre(m.vm.screen, 7, col, c.notice, 14, 1)) << Dump(m.vm.screen);
    EXPECT_TRUE(CellsAre(m.vm.screen, 8, col, c.notice_second, 14, 1));
    if (c.notice_third != nullptr) {
      EXPECT_TRUE(CellsAre(m.vm.screen, 9, col, c.notice_third, 14, 1));
    }
    EXPECT_TRUE(CellsAre(m.vm.screen, c.notice_third != nullptr ? 10 : 9, col, "Key to CONTINUE ...", 14, 1));
    ExpectFiles(m.vm, c);
  }
  {
    // A key after the notice: the screen is cleared and the program ends, the files as they were.
    FaultyMachine m;
    Prepare(m, c);
    m.vm.keys.Add(key::kEnter);
    EXPECT_EQ(RunProgram(m.vm.machine, RunAcctpurg), c.exit_code);
    EXPECT_EQ(m.vm.keys.Remaining(), 0u);
    EXPECT_TRUE(ScreenIsBlank(m.vm.screen));
    ExpectFiles(m.vm, c);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTest,
    ::testing::Values(
        FaultCase{.name = "write_fails",
                  .fault = {FileOp::WriteRecord, 2, "ZZZ"},
                  .answered = 3,
                  .notice = kNotWritten,
                  .notice_second = kNothingChanged},
        // The last of the three writes: the work file comes out one customer short.
        FaultCase{.name = "last_write_lost_without_an_error",
                  .fault = {FileOp::WriteRecord, 3, "ZZZ", true},
                  .answered = 4,
                  .notice = kNotWritten,
                  .notice_second = kNothingChanged},
        FaultCase{.name = "flush_fails",
                  .fault = {FileOp::Flush, 1, "ZZZ"},
                  .answered = 4,
                  .notice = kNotWritten,
                  .notice_second = kNothingChanged},
        FaultCase{.name = "close_fails",
                  .fault = {FileOp::Close, 1, "ZZZ"},
                  .answered = 4,
                  .notice = kNotWritten,
                  .notice_second = kNothingChanged},
        FaultCase{.name = "work_file_cannot_be_opened",
                  .fault = {FileOp::Open, 1, "ZZZ"},
                  .answered = 0,
                  .notice = kNotWritten,
                  .notice_second = kNothingChanged},
        FaultCase{.name = "leftover_work_file_cannot_be_removed",
                  .fault = {FileOp::Delete, 1, "ZZZ"},
                  .answered = 0,
                  .notice = kNotWritten,
                  .notice_second = kNothingChanged,
                  .leftover_work = true},
        FaultCase{.name = "master_read_fails",
                  .fault = {FileOp::ReadRecord, 3, "CUSTOMER.MAS"},
                  .answered = 2,
                  .notice = kNotRead,
                  .notice_second = kNothingChanged},
        // Opens of the master: the count, the review (the existence test opens it on its own).
        // The count is the first look at the file: it is named, with the host's reason.
        FaultCase{.name = "master_cannot_be_counted",
                  .fault = {FileOp::Open, 1, "CUSTOMER.MAS"},
                  .answered = -1,
                  .notice = "CUSTOMER.MAS Could Not Be Read!!!",
                  .notice_second = "Input/output error.",
                  .notice_third = kNothingChanged},
        FaultCase{.name = "master_cannot_be_opened_for_the_review",
                  .fault = {FileOp::Open, 2, "CUSTOMER.MAS"},
                  .answered = 0,
                  .notice = kNotRead,
                  .notice_second = kNothingChanged},
        FaultCase{.name = "link_fails",
                  .fault = {FileOp::Link, 1, ""},
                  .answered = 4,
                  .notice = kNoBackup,
                  .notice_second = kLeftAsItWas,
                  .prior_backup = false,
                  .backup_after = Backup::None},
        // The previous backup goes only once the new master is in place.
        FaultCase{.name = "link_fails_the_previous_backup_stays",
                  .fault = {FileOp::Link, 1, ""},
                  .answered = 4,
                  .notice = kNoBackup,
                  .notice_second = kLeftAsItWas},
        // No CUSTOMER.OLD is left that is a second name of the master still in place.
        FaultCase{.name = "replace_fails",
                  .fault = {FileOp::Replace, 1, ""},
                  .answered = 4,
                  .notice = kNotReplaced,
                  .notice_second = "It Has Been Left As It Was."},
        FaultCase{.name = "replace_fails_without_a_previous_backup",
                  .fault = {FileOp::Replace, 1, ""},
                  .answered = 4,
                  .notice = kNotReplaced,
                  .notice_second = "It Has Been Left As It Was.",
                  .prior_backup = false,
                  .backup_after = Backup::None},
        // The previous backup is set aside before the swap: one the host will not move stops
        // the swap before the master is replaced, and is named.
        FaultCase{.name = "previous_backup_cannot_be_given_up",
                  .fault = {FileOp::Rename, 1, "CUSTOMER.OLD"},
                  .answered = 4,
                  .notice = "CUSTOMER.OLD Cannot Be Given Up!!!",
                  .notice_second = "Input/output error.",
                  .notice_third = "Nothing Has Been Changed: Move It Away, Then Try Again."},
        // Once the master is replaced, what fails is told as a purge that took effect.
        FaultCase{.name = "previous_backup_cannot_be_removed",
                  .fault = {FileOp::Delete, 1, "$OL"},
                  .answered = 4,
                  .notice = "The Customers Were Removed, But The Earlier Backup",
                  .notice_second = "Stays Under CUSTOMER.$OL.",
                  .master_replaced = true,
                  .backup_after = Backup::OldMaster,
                  .prior_aside = true,
                  .notice_third = "The Next Run Of ACCTPURG Removes It.",
                  .exit_code = 0},
        FaultCase{.name = "directory_cannot_be_saved",
                  .fault = {FileOp::SyncDirectory, 1, ""},
                  .answered = 4,
                  .notice = kNotSaved,
                  .notice_second = "A Power Loss Now Could Undo It: Check The Disk.",
                  .master_replaced = true,
                  .backup_after = Backup::OldMaster,
                  .exit_code = 0}),
    [](const auto& p) { return std::string(p.param.name); });

// After every call of the file layer during a run that succeeds, CUSTOMER.MAS is there and
// holds the whole old list or the whole new one, and CUSTOMER.OLD appears only as the old master.
TEST(Swap, MasterHoldsTheOldOrTheNewListAfterEveryStep) {
  FaultyMachine m;
  VirtualMachine& vm = m.vm;
  LayOutFourCustomers(vm, kPriorBackup);
  const ByteString before = StoredMaster(4);
  const ByteString after = RewrittenMaster(kKept);
  int steps = 0;
  bool replaced = false;
  m.files.Watch([&](FileOp op) {
    ++steps;
    ASSERT_TRUE(FileThere(vm.File("CUSTOMER.MAS"))) << "after step " << steps;
    const ByteString now = ReadBytes(vm.File("CUSTOMER.MAS"));
    EXPECT_TRUE(now == (replaced || op == FileOp::Replace ? after : before)) << "after step " << steps;
    if (op == FileOp::Replace) replaced = true;
    if (FileThere(vm.File("CUSTOMER.OLD"))) {
      const ByteString old = ReadBytes(vm.File("CUSTOMER.OLD"));
      EXPECT_TRUE(old == kPriorBackup || old == before) << "after step " << steps;
    }
  });
  vm.keys.Add('Y');
  vm.keys.Add(key::kEnter);
  for (const auto& answer : kAnswers) {
    for (const auto& k : answer) vm.keys.Add(k);
  }
  EXPECT_EQ(RunProgram(vm.machine, RunAcctpurg), 0);
  EXPECT_TRUE(replaced);
  EXPECT_GT(steps, 10);
  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.MAS")), after);
  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.OLD")), before);
  EXPECT_EQ(Names(vm.dir.path()), (std::vector<std::string>{"CUSTOMER.MAS", "CUSTOMER.OLD", "VELM.SYS"}));
}

// The backup's notice names it with the data path, as every message names a data file.
TEST(BackupNotMade, IsNamedWithItsDataPath) {
  FaultyMachine m;
  VirtualMachine& vm = m.vm;
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes("DATA\\"));
  std::filesystem::create_directory(vm.File("DATA"));
  WriteBytes(vm.File("DATA/CUSTOMER.MAS"), StoredMaster(4));
  m.files.Inject({FileOp::Link, 1, ""});
  vm.keys.Add('Y');
  vm.keys.Add(key::kEnter);
  for (const auto& answer : kAnswers) {
    for (const auto& k : answer) vm.keys.Add(k);
  }
  bool waits = false;
  try {
    RunProgram(vm.machine, RunAcctpurg);
  } catch (const KeyScriptExhausted&) {
    waits = true;
  }
  ASSERT_TRUE(waits) << Dump(vm.screen);
  const std::string first = "The Backup DATA\\CUSTOMER.OLD Could Not Be Made!!!";
  const int col = Kit::CentreColumn(static_cast<int>(first.size()));
  EXPECT_TRUE(CellsAre(vm.screen, 7, col, first, 14, 1)) << Dump(vm.screen);
  EXPECT_TRUE(CellsAre(vm.screen, 8, col, kLeftAsItWas, 14, 1));
  EXPECT_EQ(ReadBytes(vm.File("DATA/CUSTOMER.MAS")), StoredMaster(4));
}

// ESC at a customer abandons the run: a work file the host will not remove is told with its
// name, and the run ends as an abandoned one, the master as it was.
TEST(WorkFileLeft, IsToldWithItsName) {
  FaultyMachine m;
  VirtualMachine& vm = m.vm;
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes());
  WriteBytes(vm.File("CUSTOMER.MAS"), StoredMaster(4));
  m.files.Inject({FileOp::Delete, 1, "ZZZ"});
  for (const Key k : {Key('Y'), Key(key::kEnter), Key(key::kEsc)}) vm.keys.Add(k);
  bool waits = false;
  try {
    RunProgram(vm.machine, RunAcctpurg);
  } catch (const KeyScriptExhausted&) {
    waits = true;
  }
  ASSERT_TRUE(waits) << "the run ended without a word";
  const std::string first = "The Work File CUSTOMER.ZZZ Could Not Be Removed!!!";
  const int col = Kit::CentreColumn(static_cast<int>(first.size()));
  EXPECT_TRUE(CellsAre(vm.screen, 7, col, first, 14, 1)) << Dump(vm.screen);
  EXPECT_TRUE(CellsAre(vm.screen, 8, col, "The Next Run Of ACCTPURG Removes It.", 14, 1));
  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.MAS")), StoredMaster(4));
}

}  // namespace
}  // namespace velm::test
