// The durable replace: whichever step fails, the file holds the old or the new contents, an
// earlier backup survives until the new file is in place, no backup is a second name of the
// live file, and the work file does not outlive a failure.
#include "platform/durable_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <optional>

#include "support/faulty_files.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

// Runs DurableReplace on real files in a scratch directory, with a layer between it and the host
// files that can make a chosen operation fail or report each step. The fixture leaves an open work
// file, a table of cases pairs each starting state and fault with a result and the contents
// expected afterwards, and a watcher repeats the content checks between steps. Three distinct
// texts show which file ended up under which name. In each test the starting files are written
// before the replace runs, and results are read back from disk, not through the layer.
constexpr char kOld[] = "the old file";
constexpr char kNew[] = "the new work file";
constexpr char kPrior[] = "an earlier backup";

class DurableReplaceTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse: host needs the directory and the
  // error sink, and files wraps host, so neither may move above what it refers to.
  ScratchDir dir;
  RunTimeErrors errors;
  HostDosFiles host{errors, dir.path().string()};
  FaultyFiles files{host, errors};

  // The work file, written through the layer and still open, as a program leaves it.
  std::unique_ptr<DosFile> Work() {
    // The file goes to DurableReplace unflushed and unclosed because its flush and close are steps
    // the table makes fail. The string_view stops before the terminating zero, so record 1 is 17
    // bytes long, the length Plan expects by default.
    auto work = files.Open("DATA.ZZZ", OpenMode::Random);
    const std::string_view text = kNew;
    EXPECT_TRUE(
        work->WriteRecord(1, std::span(reinterpret_cast<const unsigned char*>(text.data()), text.size())));
    return work;
  }
  // What a file holds, or nothing when it is not there.
  std::optional<std::string> Held(const char* name) const {
    // A missing file gives nullopt and an empty one gives an empty string, so a truncated file
    // cannot pass for a deleted one.
    if (!FileThere(dir.File(name))) return std::nullopt;
    return ReadBytes(dir.File(name));
  }
  // Compares inode numbers, so two files with equal bytes still count as different. False also
  // when either name is missing, which lets the cases without a backup use the same check.
  bool SameFile(const char* a, const char* b) const {
    struct stat sa, sb;
    return ::stat(dir.File(a).c_str(), &sa) == 0 && ::stat(dir.File(b).c_str(), &sb) == 0 &&
           sa.st_ino == sb.st_ino;
  }
};

// The length is what the work file must hold before it may take the file's place; a different one
// ends in WorkNotWritten. NoBackup leaves the backup name empty.
ReplacePlan Plan(BackupRule rule, std::int64_t length = static_cast<std::int64_t>(sizeof kNew - 1)) {
  return ReplacePlan{"DATA.MAS", "DATA.ZZZ", rule == BackupRule::NoBackup ? "" : "DATA.OLD", rule, length};
}

struct Case {
  const char* name;
  BackupRule rule;
  bool file_there;
  bool backup_there;
  std::optional<Fault> fault;
  ReplaceResult result;
  // In this and the next two fields nullopt means that the name must not exist afterwards.
  std::optional<std::string> file_after;
  std::optional<std::string> backup_after;
  std::optional<std::string> aside_after = std::nullopt;  // DATA.$$$
  std::int64_t length = sizeof kNew - 1;
};

// Lets GoogleTest show a failing case by its name instead of dumping the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class ReplaceCase : public DurableReplaceTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ReplaceCase, EndsAsPlannedOrAsItWas) {
  const Case& c = GetParam();
  if (c.file_there) WriteBytes(dir.File("DATA.MAS"), kOld);
  if (c.backup_there) WriteBytes(dir.File("DATA.OLD"), kPrior);
  if (c.fault) files.Inject(*c.fault);
  ReplacePlan plan = Plan(c.rule, c.length);
  EXPECT_EQ(DurableReplace(files, Work(), plan), c.result);
  // Without this, a case whose fault waits for a step that never runs could pass without testing
  // the failure.
  EXPECT_TRUE(files.AllFired());
  EXPECT_EQ(Held("DATA.MAS"), c.file_after);
  EXPECT_EQ(Held("DATA.OLD"), c.backup_after);
  EXPECT_EQ(Held("DATA.$$$"), c.aside_after);
  EXPECT_FALSE(FileThere(dir.File("DATA.ZZZ"))) << "the work file is removed or has become the file";
  EXPECT_FALSE(SameFile("DATA.MAS", "DATA.OLD"))
      << "a backup that is a second name would change with the file";
  EXPECT_FALSE(SameFile("DATA.MAS", "DATA.$$$"));
  // Refusals count as results, not errors: a backup in the way or a work file of the wrong length
  // must leave the error count at zero.
  EXPECT_EQ(errors.Count() > 0, c.fault.has_value()) << "only a failing step is a run-time error";
}

using R = ReplaceResult;
// The second Replace failing shows the order for an earlier backup: the old file is linked as
// DATA.$$$, the work file replaces DATA.MAS, then DATA.$$$ replaces DATA.OLD. Stopped before that
// last step, DATA.MAS is new, DATA.OLD is still the earlier backup and DATA.$$$ keeps the old
// contents. In work_one_byte_short the plan asks for sizeof kNew, 18 bytes, while 17 were written.
// Case names become test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Plans, ReplaceCase,
    ::testing::Values(
        Case{"replace_old_first_backup", BackupRule::ReplaceOld, true, false, {}, R::Done, kNew, kOld},
        Case{"replace_old_gives_up_the_earlier_backup",
             BackupRule::ReplaceOld,
             true,
             true,
             {},
             R::Done,
             kNew,
             kOld},
        Case{"replace_old_without_a_file_keeps_the_backup",
             BackupRule::ReplaceOld,
             false,
             true,
             {},
             R::Done,
             kNew,
             kPrior},
        Case{"must_be_free_and_is", BackupRule::MustBeFree, true, false, {}, R::Done, kNew, kOld},
        Case{"must_be_free_and_is_not",
             BackupRule::MustBeFree,
             true,
             true,
             {},
             R::BackupInTheWay,
             kOld,
             kPrior},
        Case{"no_backup", BackupRule::NoBackup, true, true, {}, R::Done, kNew, kPrior},
        Case{"no_backup_no_file", BackupRule::NoBackup, false, false, {}, R::Done, kNew, {}},
        Case{"work_flush_fails", BackupRule::ReplaceOld, true, true, Fault{FileOp::Flush, 1, "ZZZ"},
             R::WorkNotWritten, kOld, kPrior},
        Case{"work_close_fails", BackupRule::ReplaceOld, true, true, Fault{FileOp::Close, 1, "ZZZ"},
             R::WorkNotWritten, kOld, kPrior},
        Case{"work_one_byte_short",
             BackupRule::ReplaceOld,
             true,
             true,
             {},
             R::WorkNotWritten,
             kOld,
             kPrior,
             {},
             sizeof kNew},
        Case{"link_fails", BackupRule::ReplaceOld, true, true, Fault{FileOp::Link, 1, ""}, R::BackupNotMade,
             kOld, kPrior},
        Case{"link_fails_must_be_free",
             BackupRule::MustBeFree,
             true,
             false,
             Fault{FileOp::Link, 1, ""},
             R::BackupNotMade,
             kOld,
             {}},
        Case{"replace_fails", BackupRule::ReplaceOld, true, true, Fault{FileOp::Replace, 1, ""},
             R::NotReplaced, kOld, kPrior},
        Case{"replace_fails_first_backup",
             BackupRule::ReplaceOld,
             true,
             false,
             Fault{FileOp::Replace, 1, ""},
             R::NotReplaced,
             kOld,
             {}},
        Case{"replace_fails_no_backup",
             BackupRule::NoBackup,
             true,
             false,
             Fault{FileOp::Replace, 1, ""},
             R::NotReplaced,
             kOld,
             {}},
        Case{"rename_fails_no_file",
             BackupRule::ReplaceOld,
             false,
             false,
             Fault{FileOp::Rename, 1, ""},
             R::NotReplaced,
             {},
             {}},
        Case{"earlier_backup_not_given_up", BackupRule::ReplaceOld, true, true, Fault{FileOp::Replace, 2, ""},
             R::NamesNotSaved, kNew, kPrior, kOld},
        Case{"directory_not_flushed", BackupRule::ReplaceOld, true, true, Fault{FileOp::SyncDirectory, 1, ""},
             R::NamesNotSaved, kNew, kOld}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DurableReplaceTest, FileHoldsTheOldOrTheNewContentsAfterEveryStep) {
  WriteBytes(dir.File("DATA.MAS"), kOld);
  WriteBytes(dir.File("DATA.OLD"), kPrior);
  // Made before the watcher is set, so that opening and writing the work file are not counted as
  // steps of the replace.
  auto work = Work();
  int steps = 0;
  files.Watch([&](FileOp) {
    ++steps;
    const auto now = Held("DATA.MAS");
    EXPECT_TRUE(now == kOld || now == kNew) << "after step " << steps;
    const auto backup = Held("DATA.OLD");
    EXPECT_TRUE(backup == kPrior || backup == kOld) << "after step " << steps;
    // Between the two replaces DATA.MAS is already new and DATA.OLD still the earlier backup; only
    // DATA.$$$ then holds the old contents.
    EXPECT_FALSE(now == kNew && backup == kPrior && !Held("DATA.$$$"))
        << "the old file has no name after step " << steps;
  });
  EXPECT_EQ(DurableReplace(files, std::move(work), Plan(BackupRule::ReplaceOld)), ReplaceResult::Done);
  // Keeps the checks above from passing because the watcher hardly ran. The fault table shows six
  // steps for this plan: flush, close, link, two replaces and the directory flush.
  EXPECT_GE(steps, 6);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"DATA.MAS", "DATA.OLD"}));
}

TEST_F(DurableReplaceTest, AnAsideNameLeftByAnInterruptedReplaceIsRemoved) {
  WriteBytes(dir.File("DATA.MAS"), kOld);
  WriteBytes(dir.File("DATA.OLD"), kPrior);
  WriteBytes(dir.File("DATA.$$$"), "left behind");
  EXPECT_EQ(DurableReplace(files, Work(), Plan(BackupRule::ReplaceOld)), ReplaceResult::Done);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"DATA.MAS", "DATA.OLD"}));
  EXPECT_EQ(Held("DATA.OLD"), kOld);

  // One that cannot be removed stops the replace before anything changes.
  WriteBytes(dir.File("DATA.$$$"), "left behind");
  // Set only now, since the first replace also deletes a leftover DATA.$$$ and would have used up
  // the fault.
  files.Inject(Fault{FileOp::Delete, 1, "$$$"});
  EXPECT_EQ(DurableReplace(files, Work(), Plan(BackupRule::ReplaceOld)), ReplaceResult::BackupNotMade);
  EXPECT_EQ(Held("DATA.MAS"), kNew);
  // This is the first replace's backup. Had the second one gone through, DATA.OLD would hold kNew,
  // the contents DATA.MAS had before it.
  EXPECT_EQ(Held("DATA.OLD"), kOld);
  EXPECT_FALSE(FileThere(dir.File("DATA.ZZZ")));
}

// A replace stopped after the file got its backup name leaves that backup holding the file's
// bytes: a replace that must not give up a backup takes that one for what it is and goes on;
// a backup of any other contents still stops it.
TEST_F(DurableReplaceTest, ABackupOfTheFilesOwnBytesIsNoBackupInTheWay) {
  // Two separate files with equal bytes, not two links to one, so the backup can be recognized
  // only by its contents.
  WriteBytes(dir.File("DATA.MAS"), kOld);
  WriteBytes(dir.File("DATA.OLD"), kOld);
  EXPECT_EQ(DurableReplace(files, Work(), Plan(BackupRule::MustBeFree)), ReplaceResult::Done);
  EXPECT_EQ(Held("DATA.MAS"), kNew);
  EXPECT_EQ(Held("DATA.OLD"), kOld);

  // DATA.MAS now holds kNew. The changed text has the same 17 bytes of length, so comparing sizes
  // would not be enough to tell them apart.
  WriteBytes(dir.File("DATA.OLD"), std::string(kNew).replace(0, 1, "T"));  // one byte other than the file
  EXPECT_EQ(DurableReplace(files, Work(), Plan(BackupRule::MustBeFree)), ReplaceResult::BackupInTheWay);
  EXPECT_EQ(Held("DATA.MAS"), kNew);
  EXPECT_EQ(Held("DATA.OLD"), std::string(kNew).replace(0, 1, "T"));
  EXPECT_FALSE(Held("DATA.ZZZ"));
}

TEST(TemporaryBackupName, TakesTheExtensionOfDollars) {
  EXPECT_EQ(TemporaryBackupName("C:\\AR\\CUSTOMER.OLD"), "C:\\AR\\CUSTOMER.$$$");
  // The dot in a directory name starts no extension: AR.X stays whole and the dollars are appended
  // to BACKUP. The directory is kept in each case, so the temporary name lies beside the backup it
  // will replace.
  EXPECT_EQ(TemporaryBackupName("AR.X\\BACKUP"), "AR.X\\BACKUP.$$$");
  EXPECT_EQ(TemporaryBackupName("VELM.SYS"), "VELM.$$$");
}

}  // namespace
}  // namespace velm::test
