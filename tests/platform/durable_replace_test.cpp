// The durable replace: whichever step fails, the file holds the old or the new contents, an
// earlier backup survives until the new file is in place, no backup is a second name of the
// live file, and the work file does not outlive a failure.
#include "platform/durable_replace.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>

#include "support/faulty_files.h"
#include "support/host_faults.h"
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
  std::optional<std::string> file_after;
  std::optional<std::string> backup_after;
  std::optional<std::string> aside_after = std::nullopt;  // DATA.$OL, the earlier backup set aside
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
  EXPECT_TRUE(files.AllFired());
  EXPECT_EQ(Held("DATA.MAS"), c.file_after);
  EXPECT_EQ(Held("DATA.OLD"), c.backup_after);
  EXPECT_EQ(Held("DATA.$OL"), c.aside_after);
  EXPECT_FALSE(FileThere(dir.File("DATA.ZZZ"))) << "the work file is removed or has become the file";
  EXPECT_FALSE(FileThere(dir.File("DATA.#OL"))) << "no backup in the making is left";
  EXPECT_FALSE(SameFile("DATA.MAS", "DATA.OLD"))
      << "a backup that is a second name would change with the file";
  EXPECT_FALSE(SameFile("DATA.MAS", "DATA.$OL"));
  EXPECT_EQ(errors.Count() > 0, c.fault.has_value()) << "only a failing step is a run-time error";
}

using R = ReplaceResult;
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
        // The earlier backup is set aside first: one that cannot be stops the replace at once.
        Case{"earlier_backup_not_set_aside", BackupRule::ReplaceOld, true, true,
             Fault{FileOp::Rename, 1, "DATA.OLD"}, R::BackupNotFree, kOld, kPrior},
        // The new backup takes its name only once whole; it is put back where that fails.
        Case{"new_backup_not_named", BackupRule::ReplaceOld, true, true, Fault{FileOp::Rename, 1, "#OL"},
             R::BackupNotMade, kOld, kPrior},
        // After the replace the purge stands: the earlier backup stays set aside, and says so.
        Case{"earlier_backup_not_given_up", BackupRule::ReplaceOld, true, true,
             Fault{FileOp::Delete, 1, "$OL"}, R::EarlierBackupLeft, kNew, kOld, kPrior},
        Case{"directory_not_flushed", BackupRule::ReplaceOld, true, true, Fault{FileOp::SyncDirectory, 1, ""},
             R::NamesNotSaved, kNew, kOld}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(DurableReplaceTest, FileHoldsTheOldOrTheNewContentsAfterEveryStep) {
  WriteBytes(dir.File("DATA.MAS"), kOld);
  WriteBytes(dir.File("DATA.OLD"), kPrior);
  auto work = Work();
  int steps = 0;
  files.Watch([&](FileOp) {
    ++steps;
    const auto now = Held("DATA.MAS");
    EXPECT_TRUE(now == kOld || now == kNew) << "after step " << steps;
    const auto backup = Held("DATA.OLD");
    // The earlier backup is missing from its name only while it waits set aside.
    EXPECT_TRUE(backup == kPrior || backup == kOld || (!backup && Held("DATA.$OL") == kPrior))
        << "after step " << steps;
    EXPECT_FALSE(now == kNew && backup != kOld) << "the old file has no name after step " << steps;
  });
  EXPECT_EQ(DurableReplace(files, std::move(work), Plan(BackupRule::ReplaceOld)), ReplaceResult::Done);
  EXPECT_GE(steps, 7);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"DATA.MAS", "DATA.OLD"}));
}

// A name of the replace's own that a stop left stops the next replace, named, before anything
// changes (it may hold the only copy of an earlier backup): the start's mend takes it up first.
TEST_F(DurableReplaceTest, ANameOfItsOwnLeftBehindStopsTheReplaceNamed) {
  for (const char* own : {"DATA.$OL", "DATA.#OL"}) {
    SCOPED_TRACE(own);
    WriteBytes(dir.File("DATA.MAS"), kOld);
    WriteBytes(dir.File("DATA.OLD"), kPrior);
    WriteBytes(dir.File(own), "left behind");
    ReplaceNote note;
    EXPECT_EQ(DurableReplace(files, Work(), Plan(BackupRule::ReplaceOld), &note),
              ReplaceResult::BackupNotFree);
    EXPECT_EQ(note.name, own);
    EXPECT_EQ(Held("DATA.MAS"), kOld);
    EXPECT_EQ(Held("DATA.OLD"), kPrior);
    EXPECT_EQ(Held(own), "left behind");
    EXPECT_FALSE(FileThere(dir.File("DATA.ZZZ")));
    std::filesystem::remove(dir.File(own));
  }
}

// What stands under the earlier backup's name decides before the swap: a folder (or a link) is
// never given up and is named; a name that cannot be looked at is "could not be read", not "in
// the way".
TEST_F(DurableReplaceTest, ABackupNameThatCannotBeGivenUpOrReadStopsTheReplaceNamed) {
  WriteBytes(dir.File("DATA.MAS"), kOld);
  std::filesystem::create_directory(dir.File("DATA.OLD"));
  ReplaceNote note;
  EXPECT_EQ(DurableReplace(files, Work(), Plan(BackupRule::ReplaceOld), &note), ReplaceResult::BackupNotFree);
  EXPECT_EQ(note.name, "DATA.OLD");
  EXPECT_EQ(note.reason, "Is a directory");
  EXPECT_EQ(Held("DATA.MAS"), kOld);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("DATA.OLD")));
  std::filesystem::remove(dir.File("DATA.OLD"));

  HostCalls calls = RealHostCalls();
  calls.open = [](const char* path, int flags, mode_t mode) {
    if (std::string_view(path).ends_with("DATA.OLD")) {
      errno = EIO;
      return -1;
    }
    return ::open(path, flags, mode);
  };
  HostDosFiles failing{errors, dir.path().string(), {}, calls};
  WriteBytes(dir.File("DATA.OLD"), kPrior);
  for (const BackupRule rule : {BackupRule::MustBeFree, BackupRule::ReplaceOld}) {
    auto work = failing.Open("DATA.ZZZ", OpenMode::New);
    ASSERT_TRUE(work);
    ReplaceNote failed;
    const ReplaceResult result = DurableReplace(failing, std::move(work), Plan(rule, 0), &failed);
    if (rule == BackupRule::MustBeFree) {
      EXPECT_EQ(result, ReplaceResult::BackupUnreadable);
      EXPECT_EQ(failed.reason, "Input/output error");
    } else {
      EXPECT_EQ(result, ReplaceResult::Done);  // a file it cannot read it can still set aside
    }
  }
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

// Where the host refuses hard links the backup is a copy: it is written under a name of its
// own and takes the backup's name only once whole and flushed, so a stop in the middle of the
// copy never leaves a cut-short file under the backup's name.
TEST_F(DurableReplaceTest, WithoutLinksTheBackupIsCopiedUnderItsOwnNameThenNamed) {
  const std::string old_file(300 * 1024, 'o');  // longer than one block of the copy
  WriteBytes(dir.File("DATA.MAS"), old_file);
  HostCalls calls = RealHostCalls();
  calls.link = [](const char*, const char*) { return errno = EPERM, -1; };
  int copy_writes = 0;
  bool flushed = false;
  calls.pwrite = [&](int fd, const void* buf, std::size_t n, off_t at) {
    ++copy_writes;
    EXPECT_FALSE(FileThere(dir.File("DATA.OLD"))) << "a part of the copy stands as the backup";
    return ::pwrite(fd, buf, n, at);
  };
  calls.fsync = [&](int fd) {
    flushed = flushed || FileThere(dir.File("DATA.#OL"));
    return ::fsync(fd);
  };
  int named = 0;
  calls.renameat2 = [&](int from_dir, const char* from, int to_dir, const char* to, unsigned flags) {
    if (std::string_view(to).ends_with("DATA.OLD")) {
      ++named;
      EXPECT_TRUE(flushed) << "named before it was flushed";
    }
    return RealHostCalls().renameat2(from_dir, from, to_dir, to, flags);
  };
  HostDosFiles no_links{errors, dir.path().string(), {}, calls};
  auto work = no_links.Open("DATA.ZZZ", OpenMode::New);
  ASSERT_TRUE(work);
  ASSERT_TRUE(work->WriteRecord(1, Bytes(kNew)));
  EXPECT_EQ(DurableReplace(no_links, std::move(work), Plan(BackupRule::MustBeFree)), ReplaceResult::Done);
  EXPECT_GE(copy_writes, 2);
  EXPECT_EQ(named, 1);
  EXPECT_EQ(Held("DATA.OLD"), old_file);
  EXPECT_EQ(Held("DATA.MAS"), kNew);
  EXPECT_FALSE(FileThere(dir.File("DATA.#OL")));
}

// Each state a stop (a kill that cannot be caught) can leave between two steps of a replace, and
// the one state the next start's mend makes of it: the file as it is, the backup a file of its
// own (never a second name of the file), the earlier backup back where the replace did not take
// effect, and none of the replace's own names left.
struct Stop {
  const char* name;
  BackupRule rule;
  const char* file;                 // DATA.MAS
  std::optional<const char*> old;   // DATA.OLD (kLinked: a second name of DATA.MAS)
  std::optional<const char*> aside;  // DATA.$OL
  std::optional<const char*> copy;   // DATA.#OL (kLinked: a second name of DATA.MAS)
  std::optional<const char*> waiting;  // DATA.$$$, an earlier version's (kLinked likewise)
  std::optional<std::string> old_after;
};
constexpr char kLinked[] = "linked";

void PrintTo(const Stop& s, std::ostream* os) { *os << s.name; }

class StoppedReplace : public DurableReplaceTest, public ::testing::WithParamInterface<Stop> {};

TEST_P(StoppedReplace, TheNextStartTakesUpWhatItLeft) {
  const Stop& s = GetParam();
  WriteBytes(dir.File("DATA.MAS"), s.file);
  const auto lay = [&](const char* name, const std::optional<const char*>& what) {
    if (!what) return;
    if (std::string_view(*what) == kLinked) {
      ASSERT_EQ(::link(dir.File("DATA.MAS").c_str(), dir.File(name).c_str()), 0);
    } else {
      WriteBytes(dir.File(name), *what);
    }
  };
  lay("DATA.OLD", s.old);
  lay("DATA.$OL", s.aside);
  lay("DATA.#OL", s.copy);
  lay("DATA.$$$", s.waiting);
  EXPECT_TRUE(MendInterruptedReplace(files, "DATA.MAS", "DATA.OLD", s.rule).empty());
  EXPECT_EQ(Held("DATA.MAS"), s.file);
  EXPECT_EQ(Held("DATA.OLD"), s.old_after);
  EXPECT_FALSE(SameFile("DATA.MAS", "DATA.OLD")) << "the backup would change with the file";
  EXPECT_EQ(Names(dir.path()).size(), s.old_after ? 2u : 1u) << "none of the replace's own names is left";
  EXPECT_EQ(errors.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedReplace,
    ::testing::Values(
        Stop{"after_the_link", BackupRule::MustBeFree, kOld, {}, {}, kLinked, {}, std::nullopt},
        Stop{"copy_cut_short", BackupRule::MustBeFree, kOld, {}, {}, "the old f", {}, std::nullopt},
        Stop{"after_the_backup_was_named", BackupRule::MustBeFree, kOld, kLinked, {}, {}, {}, std::nullopt},
        Stop{"after_the_earlier_backup_was_set_aside", BackupRule::ReplaceOld, kOld, {}, kPrior, {}, {},
             kPrior},
        Stop{"named_while_the_earlier_backup_waits", BackupRule::ReplaceOld, kOld, kLinked, kPrior, {}, {},
             kPrior},
        // Where the host has no links the backup is a copy: its bytes are the file's.
        Stop{"copy_named_while_the_earlier_backup_waits", BackupRule::ReplaceOld, kOld, kOld, kPrior, {},
             {}, kPrior},
        Stop{"after_the_replace", BackupRule::ReplaceOld, kNew, kOld, kPrior, {}, {}, kOld},
        Stop{"earlier_version_before_its_replace", BackupRule::ReplaceOld, kOld, kPrior, {}, {}, kLinked,
             kPrior},
        Stop{"earlier_version_after_its_replace", BackupRule::ReplaceOld, kNew, kPrior, {}, {}, kOld, kOld}),
    [](const auto& p) { return std::string(p.param.name); });

// A kill before or after each host call of a replace, in a child process, then the next start's
// mend: whatever the stop, the file holds the old or the new bytes, the backup is a file of its
// own holding the earlier backup (the replace did not take effect) or the old file (it did), and
// none of the replace's own names is left.
TEST(StoppedReplaceSweep, EveryStopIsTakenUpByTheNextStart) {
  for (const BackupRule rule : {BackupRule::ReplaceOld, BackupRule::MustBeFree}) {
    for (const bool links : {true, false}) {
      for (const Strike strike : {Strike::StopBefore, Strike::StopAfter}) {
        SCOPED_TRACE(std::string(rule == BackupRule::ReplaceOld ? "replace old" : "must be free") +
                     (links ? ", links" : ", no links") +
                     (strike == Strike::StopBefore ? ", before" : ", after"));
        int stops = 0;
        for (long n = 1;; ++n) {
          ScratchDir dir;
          WriteBytes(dir.File("DATA.MAS"), kOld);
          if (rule == BackupRule::ReplaceOld) WriteBytes(dir.File("DATA.OLD"), kPrior);
          const pid_t child = ::fork();
          ASSERT_GE(child, 0);
          if (child == 0) {
            RunTimeErrors errors;
            HostCalls calls = RealHostCalls();
            if (!links) calls.link = [](const char*, const char*) { return errno = EPERM, -1; };
            HostFaults faults(calls);
            HostDosFiles files{errors, dir.path().string(), {}, calls};
            auto work = files.Open("DATA.ZZZ", OpenMode::New);
            if (!work || !work->WriteRecord(1, Bytes(kNew))) ::_exit(2);
            // Stops at the calls that change a file or a name (and their flushes); the looks
            // between them change nothing a stop could leave.
            faults.Arm(HostFault{.nth = n,
                                 .strike = strike,
                                 .entries = {"open", "pwrite", "fsync", "close", "rename", "renameat2",
                                             "link", "unlink", "fchmod", "fchown"}});
            const ReplaceResult result = DurableReplace(files, std::move(work), Plan(rule));
            ::_exit(result == ReplaceResult::Done ? 0 : 3);
          }
          int status = 0;
          ASSERT_EQ(::waitpid(child, &status, 0), child);
          ASSERT_TRUE(WIFEXITED(status));
          if (WEXITSTATUS(status) == 0) break;  // no call left to stop at
          ASSERT_EQ(WEXITSTATUS(status), kStoppedStatus) << "stop " << n;
          ++stops;
          RunTimeErrors errors;
          HostDosFiles files{errors, dir.path().string()};
          EXPECT_TRUE(MendInterruptedReplace(files, "DATA.MAS", "DATA.OLD", rule).empty()) << "stop " << n;
          const ByteString now = ReadBytes(dir.File("DATA.MAS"));
          ASSERT_TRUE(now == kOld || now == kNew) << "stop " << n;
          const bool took_effect = now == kNew;
          std::optional<std::string> backup;
          if (FileThere(dir.File("DATA.OLD"))) backup = ReadBytes(dir.File("DATA.OLD"));
          if (took_effect) {
            EXPECT_EQ(backup, std::optional<std::string>(kOld)) << "stop " << n;
          } else if (rule == BackupRule::ReplaceOld) {
            EXPECT_EQ(backup, std::optional<std::string>(kPrior)) << "stop " << n;
          } else if (backup) {
            // A copy of the file's very bytes (no links): no second name, and the next
            // conversion gives it up as such.
            EXPECT_FALSE(links) << "stop " << n;
            EXPECT_EQ(*backup, kOld) << "stop " << n;
          }
          struct stat file, kept;
          if (::stat(dir.File("DATA.MAS").c_str(), &file) == 0 &&
              ::stat(dir.File("DATA.OLD").c_str(), &kept) == 0) {
            EXPECT_NE(file.st_ino, kept.st_ino) << "the backup is a second name of the file, stop " << n;
          }
          for (const char* own : {"DATA.#OL", "DATA.$OL", "DATA.$$$"}) {
            EXPECT_FALSE(FileThere(dir.File(own))) << own << ", stop " << n;
          }
          if (n > 200) break;
        }
        EXPECT_GT(stops, 5);
      }
    }
  }
}

TEST(TemporaryBackupName, TakesTheExtensionOfDollars) {
  EXPECT_EQ(TemporaryBackupName("C:\\AR\\CUSTOMER.OLD"), "C:\\AR\\CUSTOMER.$$$");
  EXPECT_EQ(TemporaryBackupName("AR.X\\BACKUP"), "AR.X\\BACKUP.$$$");
  EXPECT_EQ(TemporaryBackupName("VELM.SYS"), "VELM.$$$");
  EXPECT_EQ(SwapNamesOf("C:\\AR\\JAN.TRO"),
            (std::vector<std::string>{"C:\\AR\\JAN.$TR", "C:\\AR\\JAN.#TR", "C:\\AR\\JAN.$$$"}));
}

}  // namespace
}  // namespace velm::test
