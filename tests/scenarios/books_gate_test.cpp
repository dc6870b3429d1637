// The claim on the books at a program's start, in-process: the notice of books in use or of a
// folder that takes no locks, with nothing written; VELM_NO_CLAIM going on without a claim;
// and every write of the books made inside a change the program marked.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>

#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "platform/books_claim.h"
#include "support/change_watch.h"
#include "support/virtual_machine.h"
#include "datafiles/unpost_journal.h"
#include "unpost/unpost.h"
#include "unpost/unpost_company.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, ByteString>;

Files Everything(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), dir).string()] = ReadBytes(e.path().string());
  }
  return files;
}

std::optional<int> RunToEnd(Machine& machine, MainLine program) {
  try {
    return RunProgram(machine, program);
  } catch (const KeyScriptExhausted&) {
    return std::nullopt;
  }
}

// Keys that keep the screen as it stood at the last wait.
class SeenKeys : public KeySource {
 public:
  SeenKeys(const TextScreen& screen, Key key) : screen_(screen) { script.Add(key); }
  Key WaitForKey() override {
    seen.clear();
    seen.push_back(screen_);
    return script.WaitForKey();
  }
  ScriptedKeys script;
  std::vector<TextScreen> seen;  // the screen at the last wait

 private:
  const TextScreen& screen_;
};

struct Program {
  const char* name;
  MainLine run;
};
const Program kPrograms[] = {{"UNPOST", RunUnpost}, {"ACCTPURG", RunAcctpurg}};

// The notice from row 7, centred by its first line, in the normal colours (14 on 9).
::testing::AssertionResult NoticeIs(const TextScreen& screen, const std::string& first,
                                    const std::string& second) {
  const int col = Kit::CentreColumn(static_cast<int>(first.size()));
  const std::pair<int, std::string> lines[] = {{7, first}, {8, second}, {9, "Key to CONTINUE ..."}};
  for (const auto& [row, text] : lines) {
    if (!CellsAre(screen, row, col, text, 14, 1)) {
      return ::testing::AssertionFailure() << CellsAre(screen, row, col, text, 14, 1).message() << "\n"
                                           << Dump(screen);
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(BooksGate, BooksInUseAreToldAndNothingIsWritten) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    VirtualMachine vm;
    LayOutCompany(vm, CompanyFiles{});
    // A journal an interrupted UNPOST left: a second UNPOST may not complete it under the first.
    WriteBytes(vm.File("DATA/UNPOST.JNL"), "left by a run that was stopped");
    const BooksClaim holder = BooksClaim::ForRun(vm.File("DATA"), "UPGVELM");
    ASSERT_EQ(holder.State(), ClaimState::Held);
    const Files before = Everything(vm.dir.path());
    SeenKeys keys(vm.screen, key::kEnter);
    Machine machine{vm.errors, vm.screen, keys, vm.host_files, vm.host_claims};
    EXPECT_EQ(RunToEnd(machine, p.run), 1);
    const std::string first = "The Books Are In Use By UPGVELM (Process " + std::to_string(::getpid()) + ").";
    EXPECT_TRUE(NoticeIs(keys.seen.at(0), first, "Nothing Has Been Changed."));
    EXPECT_EQ(keys.script.Remaining(), 0u);
    EXPECT_EQ(Everything(vm.dir.path()), before);
  }
}

// Claims on books whose host takes no locks in the data folder.
class NoLocksClaims : public NoBooksClaims {
 public:
  explicit NoLocksClaims(std::string data_dir) : data_dir_(std::move(data_dir)) {
    calls_.lock = [](int, int, struct flock*) {
      errno = ENOLCK;
      return -1;
    };
  }
  BooksClaim ClaimBooks(std::string_view, std::string_view program, const ClaimWait& wait) override {
    return BooksClaim::ForRun(data_dir_, program, wait, calls_);
  }

 private:
  std::string data_dir_;
  HostCalls calls_ = RealHostCalls();
};

TEST(BooksGate, AFolderWithoutLocksIsToldUnlessTheOperatorGoesOnWithoutAClaim) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    VirtualMachine vm;
    LayOutCompany(vm, CompanyFiles{});
    NoLocksClaims claims(vm.File("DATA"));
    SeenKeys keys(vm.screen, key::kEnter);
    Machine machine{vm.errors, vm.screen, keys, vm.host_files, claims};
    const Files before = Everything(vm.dir.path());
    EXPECT_EQ(RunToEnd(machine, p.run), 1);
    EXPECT_TRUE(NoticeIs(keys.seen.at(0), "The Books Cannot Be Claimed: Their Folder Takes No Locks.",
                         "Nothing Has Been Changed.  See VELM_NO_CLAIM In --help."));
    // The lock file it made on the way is the only trace.
    Files after = Everything(vm.dir.path());
    after.erase("DATA/VELM.LCK");
    EXPECT_EQ(after, before);

    // Told to go on without a claim, it does, and locks nothing.
    fs::remove(vm.File("DATA/VELM.LCK"));
    ::setenv("VELM_NO_CLAIM", "1", 1);
    keys.script.Add(key::kEsc);
    EXPECT_EQ(RunToEnd(machine, p.run), 0);
    ::unsetenv("VELM_NO_CLAIM");
    EXPECT_FALSE(FileThere(vm.File("DATA/VELM.LCK")));
  }
}

// Runs the program on a file layer whose host calls are watched.
struct Watched {
  VirtualMachine vm;
  ChangeWatch watch;
  HostDosFiles files{vm.errors, vm.dir.path().string(), {}, watch.calls};
  HostBooksClaims claims{files};
  Machine machine{vm.errors, vm.screen, vm.keys, files, claims};
};

// The operator's keys for unposting record 3 of JAN.TRN.
void TypeUnpostingOfRecord3(VirtualMachine& vm) {
  vm.keys.Type("jan");
  vm.keys.Add(key::kEnter);
  vm.keys.Type("3");
  vm.keys.Add(key::kEnter);
  vm.keys.Type("y");
  vm.keys.Add(key::kEnter);
}

TEST(BooksGate, UnpostWritesTheBooksOnlyInsideAMarkedChange) {
  Watched w;
  LayOutCompany(w.vm, CompanyFiles{});
  TypeUnpostingOfRecord3(w.vm);
  w.vm.keys.Add(key::kEsc);
  EXPECT_EQ(RunToEnd(w.machine, RunUnpost), 0) << Dump(w.vm.screen);
  EXPECT_EQ(CompanyNow(w.vm), CompanyWithRecord3Unposted());
  EXPECT_TRUE(w.watch.unmarked.empty()) << ::testing::PrintToString(w.watch.unmarked);
  // The claim, the look for a journal at the start, the unposting.
  EXPECT_EQ(w.watch.changes, 3);
  EXPECT_GE(w.watch.marked_writes, 6);  // the journal, four records, its removal
}

// Makes the host refuse to mark a change in progress (the lock the change waits for).
void RefuseTheChangeMark(Watched& w) {
  const auto watched_lock = w.watch.calls.lock;
  // The claim's own lock of the change byte goes through; every later one (a change's) fails.
  w.watch.calls.lock = [watched_lock, claims = 0](int fd, int cmd, struct flock* lk) mutable {
    if (cmd == F_OFD_SETLK && lk->l_type == F_WRLCK && lk->l_start == 1 && claims++ > 0) {
      errno = ENOLCK;
      return -1;
    }
    return watched_lock(fd, cmd, lk);
  };
}

// A change that the host will not let it mark in progress (the lock refused) is not made: a
// tool reading the books meanwhile would see it half made.
TEST(BooksGate, UnpostChangesNothingWhenTheChangeCannotBeMarked) {
  Watched w;
  RefuseTheChangeMark(w);
  LayOutCompany(w.vm, CompanyFiles{});
  TypeUnpostingOfRecord3(w.vm);
  w.vm.keys.Add('x');  // the notice
  w.vm.keys.Add(key::kEsc);
  EXPECT_EQ(RunToEnd(w.machine, RunUnpost), 1) << Dump(w.vm.screen);
  EXPECT_EQ(CompanyNow(w.vm), CompanyOf(CompanyFiles{}));
  EXPECT_TRUE(w.watch.unmarked.empty()) << ::testing::PrintToString(w.watch.unmarked);
  EXPECT_FALSE(FileThere(w.vm.File("DATA/UNPOST.JNL")));
}

TEST(BooksGate, UnpostCompletesAJournalLeftBehindInsideAMarkedChange) {
  // The journal of record 3's unposting, as a run stopped before its first record write left it.
  const std::vector<std::optional<ByteString>> before = CompanyOf(CompanyFiles{});
  const std::vector<std::optional<ByteString>> after = CompanyWithRecord3Unposted();
  const auto record = [](const std::optional<ByteString>& file, std::size_t length, std::size_t n) {
    const ByteString bytes = file->substr((n - 1) * length, length);
    return RecordBytes(bytes.begin(), bytes.end());
  };
  const auto whole = [](const std::optional<ByteString>& file) {
    return RecordBytes(file->begin(), file->end());
  };
  Journal journal;
  journal.entries = {
      {"DATA\\CUSTOMER.MAS", kCustomerRecordLength, 3, record(before[0], kCustomerRecordLength, 3),
       record(after[0], kCustomerRecordLength, 3)},
      {"DATA\\TRANS.CAT", kTransCategoryRecordLength, 2, record(before[2], kTransCategoryRecordLength, 2),
       record(after[2], kTransCategoryRecordLength, 2)},
      {"DATA\\SUMMARY.CAT", static_cast<std::uint32_t>(before[1]->size()), 1, whole(before[1]),
       whole(after[1])},
      {"DATA\\JAN.TRN", kTransactionRecordLength, 3, record(before[3], kTransactionRecordLength, 3),
       record(after[3], kTransactionRecordLength, 3)}};
  Watched w;
  LayOutCompany(w.vm, CompanyFiles{});
  const RecordBytes encoded = EncodeJournal(journal);
  WriteBytes(w.vm.File("DATA/UNPOST.JNL"), ByteString(encoded.begin(), encoded.end()));
  w.vm.keys.Add(key::kEnter);  // the notice that the unposting was completed
  w.vm.keys.Add(key::kEsc);    // the chooser
  EXPECT_EQ(RunToEnd(w.machine, RunUnpost), 0) << Dump(w.vm.screen);
  EXPECT_EQ(CompanyNow(w.vm), after);
  EXPECT_FALSE(FileThere(w.vm.File("DATA/UNPOST.JNL")));
  EXPECT_TRUE(w.watch.unmarked.empty()) << ::testing::PrintToString(w.watch.unmarked);
  EXPECT_GE(w.watch.marked_writes, 5);  // four records and the journal's removal
}

TEST(BooksGate, AcctpurgSwapsNothingInWhenTheSwapCannotBeMarked) {
  Watched w;
  RefuseTheChangeMark(w);
  LayOutCompany(w.vm, CompanyFiles{});
  WriteBytes(w.vm.File("DATA/CUSTOMER.OLD"), "an earlier backup");
  w.vm.keys.Type("y");
  w.vm.keys.Add(key::kEnter);
  w.vm.keys.Type("y");  // the first customer goes
  w.vm.keys.Add(key::kEnter);
  w.vm.keys.Type("x");  // the rest stay
  w.vm.keys.Add(key::kEnter);
  w.vm.keys.Add('x');  // the notice
  EXPECT_EQ(RunToEnd(w.machine, RunAcctpurg), 1) << Dump(w.vm.screen);
  EXPECT_EQ(ReadBytes(w.vm.File("DATA/CUSTOMER.MAS")), *CompanyFiles{}.customers);
  EXPECT_EQ(ReadBytes(w.vm.File("DATA/CUSTOMER.OLD")), "an earlier backup");
  EXPECT_FALSE(FileThere(w.vm.File("DATA/CUSTOMER.ZZZ")));
  EXPECT_TRUE(w.watch.unmarked.empty()) << ::testing::PrintToString(w.watch.unmarked);
}

// A journal left behind is not taken up when the host will not let the start mark the change:
// it stays, the books stay as they are, and the start ends.
TEST(BooksGate, UnpostLeavesAJournalAloneWhenTheChangeCannotBeMarked) {
  Watched w;
  RefuseTheChangeMark(w);
  LayOutCompany(w.vm, CompanyFiles{});
  Journal journal;
  journal.entries = {{"DATA\\CUSTOMER.MAS", kCustomerRecordLength, 1, RecordBytes(kCustomerRecordLength, 'a'),
                      RecordBytes(kCustomerRecordLength, 'b')}};
  const RecordBytes encoded = EncodeJournal(journal);
  const ByteString journal_bytes(encoded.begin(), encoded.end());
  WriteBytes(w.vm.File("DATA/UNPOST.JNL"), journal_bytes);
  w.vm.keys.Add('x');  // the notice
  w.vm.keys.Add(key::kEsc);
  EXPECT_EQ(RunToEnd(w.machine, RunUnpost), 1) << Dump(w.vm.screen);
  EXPECT_EQ(CompanyNow(w.vm), CompanyOf(CompanyFiles{}));
  EXPECT_EQ(ReadBytes(w.vm.File("DATA/UNPOST.JNL")), journal_bytes);
  EXPECT_TRUE(w.watch.unmarked.empty()) << ::testing::PrintToString(w.watch.unmarked);
}

TEST(BooksGate, AcctpurgWritesTheBooksOnlyInsideAMarkedChange) {
  Watched w;
  LayOutCompany(w.vm, CompanyFiles{});
  WriteBytes(w.vm.File("DATA/CUSTOMER.OLD"), "an earlier backup");
  WriteBytes(w.vm.File("DATA/CUSTOMER.ZZZ"), "a work file an interrupted run left");
  w.vm.keys.Type("y");
  w.vm.keys.Add(key::kEnter);
  w.vm.keys.Type("y");  // the first customer goes
  w.vm.keys.Add(key::kEnter);
  w.vm.keys.Type("x");  // the rest stay
  w.vm.keys.Add(key::kEnter);
  EXPECT_EQ(RunToEnd(w.machine, RunAcctpurg), 0) << Dump(w.vm.screen);
  EXPECT_EQ(ReadBytes(w.vm.File("DATA/CUSTOMER.OLD")), *CompanyFiles{}.customers);
  // The kept customers as they were, their filler written blank.
  ByteString kept = CompanyFiles{}.customers->substr(kCustomerRecordLength);
  for (std::size_t r = 0; r < 3; ++r) {
    const std::size_t filler = kCustomerRecordLength - 278;
    kept.replace(r * kCustomerRecordLength + 278, filler, filler, ' ');
  }
  EXPECT_EQ(ReadBytes(w.vm.File("DATA/CUSTOMER.MAS")), kept);
  EXPECT_TRUE(w.watch.unmarked.empty()) << ::testing::PrintToString(w.watch.unmarked);
  EXPECT_EQ(w.watch.changes, 2);  // the claim, the swap
  EXPECT_GE(w.watch.marked_writes, 2);
}

}  // namespace
}  // namespace velm::test

namespace velm::test {
namespace {

std::string Trimmed(const TextScreen& screen, int row) {
  std::string text = screen.RowText(row);
  text.erase(0, text.find_first_not_of(' '));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// A lock file the program cannot make or take is told with the folder, the host's reason (or
// what stands under the name) and how to put it right; nothing is written.
TEST(BooksGate, ALockFileThatCannotBeMadeIsToldWithTheFolderTheReasonAndTheRemedy) {
  const struct {
    const char* name;
    int open_error;    // what opening the lock file fails with (0: it opens)
    bool plant_link;   // a symbolic link under its name
    std::vector<std::string> lines;
  } cases[] = {
      {"no permission", EACCES, false,
       {"The Books In DATA\\ Cannot Be Claimed!!!", "VELM.LCK: Permission denied.",
        "Let This User Write The Folder And VELM.LCK, Then Start Again.", "Nothing Has Been Changed."}},
      {"a read-only disk", EROFS, false,
       {"The Books In DATA\\ Cannot Be Claimed!!!", "VELM.LCK: Read-only file system.",
        "Make The Disk Writable, Then Start Again.", "Nothing Has Been Changed."}},
      {"an I/O error", EIO, false,
       {"The Books In DATA\\ Cannot Be Claimed!!!", "VELM.LCK: Input/output error.",
        "Nothing Has Been Changed.", "Key to CONTINUE ..."}},
      {"a link", 0, true,
       {"The Books In DATA\\ Cannot Be Claimed!!!", "VELM.LCK Is A Symbolic Link.",
        "Move VELM.LCK Away, Then Start Again.", "Nothing Has Been Changed."}},
  };
  for (const auto& c : cases) {
    for (const Program& p : kPrograms) {
      SCOPED_TRACE(std::string(c.name) + " " + p.name);
      VirtualMachine vm;
      LayOutCompany(vm, CompanyFiles{});
      if (c.plant_link) fs::create_symlink(vm.File("elsewhere"), vm.File("DATA/VELM.LCK"));
      const HostCalls& real = RealHostCalls();
      HostCalls calls = real;
      calls.open = [&](const char* path, int flags, mode_t mode) {
        if (c.open_error != 0 && std::string_view(path).ends_with("/VELM.LCK")) {
          errno = c.open_error;
          return -1;
        }
        return real.open(path, flags, mode);
      };
      HostDosFiles files{vm.errors, vm.dir.path().string(), {}, calls};
      HostBooksClaims claims{files};
      SeenKeys keys(vm.screen, key::kEnter);
      Machine machine{vm.errors, vm.screen, keys, files, claims};
      const Files before = Everything(vm.dir.path());
      EXPECT_EQ(RunToEnd(machine, p.run), 1);
      ASSERT_EQ(keys.seen.size(), 1u);
      for (std::size_t i = 0; i < c.lines.size(); ++i) {
        EXPECT_EQ(Trimmed(keys.seen[0], 7 + static_cast<int>(i)), c.lines[i]) << Dump(keys.seen[0]);
      }
      EXPECT_EQ(Everything(vm.dir.path()), before);
      EXPECT_FALSE(FileThere(vm.File("elsewhere")));
    }
  }
}

// A data path that names a folder without the company's files leaves no lock file there: the
// program tells of the files it does not find, as it did before any claim. A folder with a
// transaction file alone holds books.
TEST(BooksGate, NoLockFileIsMadeWhereThereAreNoBooks) {
  for (const bool transactions : {false, true}) {
    for (const Program& p : kPrograms) {
      SCOPED_TRACE(std::string(p.name) + (transactions ? " beside a transaction file" : ""));
      VirtualMachine vm;
      LayOutCompany(vm, CompanyFiles{});
      for (const auto& e : fs::directory_iterator(vm.File("DATA"))) {
        if (!transactions || e.path().filename() != "JAN.TRN") fs::remove(e.path());
      }
      SeenKeys keys(vm.screen, key::kEnter);
      Machine machine{vm.errors, vm.screen, keys, vm.host_files, vm.host_claims};
      RunToEnd(machine, p.run);
      EXPECT_EQ(FileThere(vm.File("DATA/VELM.LCK")), transactions);
    }
  }
}

// Keys of a script; a reading of the books taken once `reading_after` keys were handed out;
// and, at a wait the operator may leave, `leave` once the screen tells of the wait.
class ReadingKeys : public KeySource {
 public:
  ReadingKeys(const TextScreen& screen, std::string books, std::size_t reading_after, Key leave)
      : screen_(screen), books_(std::move(books)), reading_after_(reading_after), leave_(leave) {
    if (reading_after_ == 0) reading = BooksClaim::ForReading(books_);
  }
  Key WaitForKey() override {
    const Key k = script.WaitForKey();
    if (script.Taken() == reading_after_) reading = BooksClaim::ForReading(books_);
    return k;
  }
  std::optional<Key> KeyWithin(std::chrono::milliseconds) override {
    if (!waiting) waiting.emplace(screen_);
    return leave_;
  }
  ScriptedKeys script;
  BooksClaim reading;
  std::optional<TextScreen> waiting;  // the screen at the first look for a key in a wait

 private:
  const TextScreen& screen_;
  std::string books_;
  std::size_t reading_after_;
  Key leave_;
};

// A program that waits for a reading to end (at its start, or to mark its change) says so on
// its screen after two seconds, and is left with ESC or Ctrl-C, nothing written.
TEST(BooksGate, AWaitForAReadingIsToldAndMayBeLeftWithNothingWritten) {
  const struct {
    const char* name;
    bool at_start;  // the reading is there before UNPOST starts; else from its answer "y" on
    Key leave;
    int exit_code;
  } cases[] = {{"at the start, Ctrl-C", true, Key('\x03'), kExitBreak},
               {"at the change, ESC", false, key::kEsc, 1}};  // 1: UNPOST's refusal of a change not marked
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualMachine vm;
    LayOutCompany(vm, CompanyFiles{});
    BooksClaim::ForRun(vm.File("DATA"), "UNPOST").Release();  // the lock file a reading takes
    const Files before = Everything(vm.dir.path());
    ReadingKeys keys(vm.screen, vm.File("DATA"), c.at_start ? 0 : 8, c.leave);  // after "y", ENTER
    ASSERT_EQ(c.at_start, keys.reading.State() == ClaimState::Held);
    keys.script.Type("jan\r3\ry\r");
    keys.script.Add('x');  // the notice that the unposting could not be marked
    Machine machine{vm.errors, vm.screen, keys, vm.host_files, vm.host_claims};
    const std::optional<int> code = RunToEnd(machine, RunUnpost);
    ASSERT_TRUE(keys.waiting) << Dump(vm.screen);
    EXPECT_EQ(Trimmed(*keys.waiting, 7),
              "Waiting For A Reading Of The Books To End (velm-check, velm-export) ...")
        << Dump(*keys.waiting);
    EXPECT_EQ(Trimmed(*keys.waiting, 8), "ESC Leaves, Changing Nothing.  UNPOST Gives Up After 60 Seconds.");
    EXPECT_EQ(code, c.exit_code);
    // Left at the start before any question; else at the end of the keys, past the notice.
    EXPECT_EQ(keys.script.Remaining(), c.at_start ? 9u : 0u);
    EXPECT_EQ(Everything(vm.dir.path()), before);
  }
}

}  // namespace
}  // namespace velm::test

namespace velm::test {
namespace {

// ACCTPURG stopped by a kill between making the new backup and its replace: CUSTOMER.OLD is a
// second name of the master, the earlier backup waits set aside. Whichever program starts next
// takes it up at its claim, before it reads a file: the earlier backup is back under its name,
// and no change of the master in place can change a backup with it.
TEST(BooksGate, EveryProgramsStartTakesUpASwapStoppedHalfWay) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    VirtualMachine vm;
    LayOutCompany(vm, CompanyFiles{});
    ASSERT_EQ(::link(vm.File("DATA/CUSTOMER.MAS").c_str(), vm.File("DATA/CUSTOMER.OLD").c_str()), 0);
    WriteBytes(vm.File("DATA/CUSTOMER.$OL"), "the earlier backup");
    WriteBytes(vm.File("DATA/CUSTOMER.#OL"), "a copy cut short");
    const ByteString master = ReadBytes(vm.File("DATA/CUSTOMER.MAS"));
    vm.keys.Add(key::kEsc);
    RunToEnd(vm.machine, p.run);
    EXPECT_EQ(ReadBytes(vm.File("DATA/CUSTOMER.MAS")), master);
    EXPECT_EQ(ReadBytes(vm.File("DATA/CUSTOMER.OLD")), "the earlier backup");
    EXPECT_FALSE(FileThere(vm.File("DATA/CUSTOMER.$OL")));
    EXPECT_FALSE(FileThere(vm.File("DATA/CUSTOMER.#OL")));
  }
}

// A name of a stopped swap that cannot be taken up (a folder under the backup in the making) is
// told at the start, named, and the program ends with nothing changed.
TEST(BooksGate, ASwapNameThatCannotBeTakenUpIsToldAndNothingIsChanged) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    VirtualMachine vm;
    LayOutCompany(vm, CompanyFiles{});
    fs::create_directory(vm.File("DATA/CUSTOMER.#OL"));
    const Files before = Everything(vm.dir.path());
    SeenKeys keys(vm.screen, key::kEnter);
    Machine machine{vm.errors, vm.screen, keys, vm.host_files, vm.host_claims};
    EXPECT_EQ(RunToEnd(machine, p.run), 1);
    ASSERT_EQ(keys.seen.size(), 1u);
    EXPECT_EQ(Trimmed(keys.seen[0], 7),
              "DATA\\CUSTOMER.#OL, Left By A Swap That Was Stopped, Could Not Be Taken Up.")
        << Dump(keys.seen[0]);
    EXPECT_EQ(Trimmed(keys.seen[0], 8), "Nothing Has Been Changed: Move It Away, Then Start Again.");
    Files after = Everything(vm.dir.path());
    after.erase("DATA/VELM.LCK");  // the claim's own, made at the start
    EXPECT_EQ(after, before);
    EXPECT_TRUE(fs::is_directory(vm.File("DATA/CUSTOMER.#OL")));
  }
}

}  // namespace
}  // namespace velm::test
