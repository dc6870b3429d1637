// The claim on the books: a run held by one claim at a time, however the folder is named; a
// reading that waits only for a change in progress; and the host's failures (no locks, a lock
// file that cannot be made, an interrupted call) told for what they are.
#include "platform/books_claim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "support/case_names.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

using namespace std::chrono_literals;

// The short default keeps the cases that expect a timeout quick; a case that must outlast
// something passes its own limit, such as 10s where another thread ends a change after 150ms.
ClaimWait Briefly(std::chrono::milliseconds limit = 300ms) { return ClaimWait{limit, 100ms, {}}; }

class BooksClaimTest : public ::testing::Test {
 protected:
  // Must be declared before books, whose initializer calls scratch.File: members are built in the
  // order of declaration.
  ScratchDir scratch;
  std::string books = scratch.File("DATA");
  void SetUp() override { std::filesystem::create_directory(books); }
};

TEST_F(BooksClaimTest, ASecondRunIsRefusedWithTheHoldersNameHoweverTheFolderIsNamed) {
  std::filesystem::create_directory_symlink(books, scratch.File("LINK"));
  std::filesystem::create_directory(scratch.File("DATA/SUB"));
  BooksClaim first = BooksClaim::ForRun(books, "UNPOST", Briefly());
  ASSERT_EQ(first.State(), ClaimState::Held);
  // Five spellings of one folder: as it is, with a trailing slash, through a symbolic link, down
  // into SUB and back, and with a "." in the path.
  for (const std::string& other : {books, books + "/", scratch.File("LINK"), scratch.File("DATA/SUB/.."),
                                   scratch.File("./DATA")}) {
    SCOPED_TRACE(other);
    // The first claim lives in this same process and must still shut this one out. Locks owned by
    // a process, as plain F_SETLK ones are, would not conflict here.
    const BooksClaim second = BooksClaim::ForRun(other, "ACCTPURG", Briefly());
    EXPECT_EQ(second.State(), ClaimState::InUse);
    EXPECT_FALSE(second.MayGoOn());
    EXPECT_EQ(second.Holder().program, "UNPOST");
    EXPECT_EQ(second.Holder().pid, ::getpid());
    EXPECT_EQ(HolderText(second.Holder()), "UNPOST (process " + std::to_string(::getpid()) + ")");
  }
  // Another company is another claim.
  std::filesystem::create_directory(scratch.File("OTHER"));
  EXPECT_EQ(BooksClaim::ForRun(scratch.File("OTHER"), "ACCTPURG", Briefly()).State(), ClaimState::Held);

  // Without this the next claim would find the books in use, since first stays in scope to the end
  // of the test.
  first.Release();
  const BooksClaim next = BooksClaim::ForRun(books, "UPGVELM", Briefly());
  EXPECT_EQ(next.State(), ClaimState::Held);
  // The lock file stays, and names the last program that claimed.
  EXPECT_EQ(ReadBytes(books + "/VELM.LCK").substr(0, 8 + std::to_string(::getpid()).size()),
            "UPGVELM " + std::to_string(::getpid()));
  // The size does not follow the text: for process 4321, "UPGVELM 4321" takes 12 of the 32 bytes.
  EXPECT_EQ(ReadBytes(books + "/VELM.LCK").size(), 32u);
}

TEST_F(BooksClaimTest, TheLockFileMayBeOpenedByWhoeverMayWriteInTheFolder) {
  const mode_t umask_before = ::umask(022);
  // Read and write for the owner always (a folder read-only for a while leaves no read-only
  // lock file), and for the others what the folder gives them.
  const struct {
    mode_t folder, file;
  } cases[] = {{0770, 0660}, {0775, 0664}, {0777, 0666}, {0755, 0644},
               {0700, 0600}, {0555, 0644}, {0750, 0640}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    std::filesystem::remove(books + "/VELM.LCK");
    ::chmod(books.c_str(), c.folder);
    BooksClaim made = BooksClaim::ForRun(books, "UNPOST", Briefly());
    EXPECT_EQ(made.State(), ClaimState::Held);
    EXPECT_TRUE(made.MadeTheFile());
    struct stat st;
    ASSERT_EQ(::stat((books + "/VELM.LCK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.file);
    // Only a claim that made the file sets its permissions: one that is there keeps its own.
    made.Release();
    ::chmod((books + "/VELM.LCK").c_str(), 0640);
    const BooksClaim again = BooksClaim::ForRun(books, "UNPOST", Briefly());
    EXPECT_EQ(again.State(), ClaimState::Held);
    EXPECT_FALSE(again.MadeTheFile());
    ASSERT_EQ(::stat((books + "/VELM.LCK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
  ::chmod(books.c_str(), 0755);
  ::umask(umask_before);
}

TEST_F(BooksClaimTest, AReadingWaitsOnlyForAChangeInProgress) {
  BooksClaim run = BooksClaim::ForRun(books, "UNPOST", Briefly());
  ASSERT_EQ(run.State(), ClaimState::Held);
  // An idle program holds nothing a reading needs.
  EXPECT_EQ(BooksClaim::ForReading(books, Briefly()).State(), ClaimState::Held);

  // The reading above was a temporary and is already over; one still held would make this call
  // wait.
  ASSERT_TRUE(run.BeginChange());
  BooksHolder told;
  int tellings = 0;
  ClaimWait wait = Briefly();
  // Copies the holder out, so that it can be checked once ForReading has returned.
  wait.on_waiting = [&](const BooksHolder& h) {
    told = h;
    ++tellings;
  };
  const BooksClaim during = BooksClaim::ForReading(books, wait);
  EXPECT_EQ(during.State(), ClaimState::TimedOut);
  EXPECT_EQ(tellings, 1);
  EXPECT_EQ(told.program, "UNPOST");
  // A second program is refused at once, without waiting for the change to end.
  const auto before = std::chrono::steady_clock::now();
  // The limit of 10s is twice the 5s allowed below, so a claim that waited it out would fail the
  // check, while a slow machine still has room.
  EXPECT_EQ(BooksClaim::ForRun(books, "ACCTPURG", Briefly(10s)).State(), ClaimState::InUse);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 5s);

  // The reading goes on once the change is over.
  std::thread end_change([&] {
    std::this_thread::sleep_for(150ms);
    run.EndChange();
  });
  const BooksClaim after = BooksClaim::ForReading(books, Briefly(10s));
  end_change.join();
  EXPECT_EQ(after.State(), ClaimState::Held);
}

TEST_F(BooksClaimTest, AChangeWaitsForTheReadingsInProgress) {
  BooksClaim run = BooksClaim::ForRun(books, "ACCTPURG", Briefly());
  BooksClaim reading = BooksClaim::ForReading(books, Briefly());
  ASSERT_EQ(reading.State(), ClaimState::Held);
  // Atomic because the changing thread writes it while the test's thread reads it.
  std::atomic<bool> begun{false};
  std::thread change([&] {
    run.BeginChange();
    begun = true;
  });
  // Gives the thread time to reach BeginChange, which would set begun at once if it did not wait.
  // A thread that starts late cannot make the check fail.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(begun);
  // Must come before the join: the thread waits for this reading, and the join waits for the
  // thread.
  reading.Release();
  change.join();
  EXPECT_TRUE(begun);
  // While it lasts, no reading starts.
  EXPECT_EQ(BooksClaim::ForReading(books, Briefly(50ms)).State(), ClaimState::TimedOut);
  run.EndChange();
  EXPECT_EQ(BooksClaim::ForReading(books, Briefly(50ms)).State(), ClaimState::Held);
}

TEST_F(BooksClaimTest, AReadingOfBooksNoProgramEverClaimedMakesNoFile) {
  const BooksClaim reading = BooksClaim::ForReading(books, Briefly());
  // With no lock file there is nothing to lock, so the state is Unclaimed and not Held, yet the
  // reading may go on.
  EXPECT_EQ(reading.State(), ClaimState::Unclaimed);
  EXPECT_TRUE(reading.MayGoOn());
  EXPECT_TRUE(Names(books).empty());
}

TEST_F(BooksClaimTest, ClaimsOfDifferentCompaniesAreMadeOnThreadsAtOnce) {
  constexpr int kCompanies = 8;
  std::vector<std::string> dirs;
  for (int i = 0; i < kCompanies; ++i) {
    dirs.push_back(scratch.File("CO" + std::to_string(i)));
    std::filesystem::create_directory(dirs.back());
  }
  // Sized before the threads start, so each writes an element of its own and no lock is needed.
  std::vector<ClaimState> states(kCompanies);
  std::vector<std::thread> threads;
  for (int i = 0; i < kCompanies; ++i) {
    // The index is captured by value because the loop goes on changing it; the rest outlives the
    // threads, which are joined below.
    threads.emplace_back([&, i] {
      BooksClaim claim = BooksClaim::ForRun(dirs[static_cast<std::size_t>(i)], "UPGVELM", Briefly());
      claim.BeginChange();
      claim.EndChange();
      // Read after the change, so it also shows that beginning and ending one leaves the claim
      // held.
      states[static_cast<std::size_t>(i)] = claim.State();
    });
  }
  for (auto& t : threads) t.join();
  for (ClaimState s : states) EXPECT_EQ(s, ClaimState::Held);
}

// The host's failures, through the table of system calls.
struct HostFault {
  // Becomes the last part of the test's name, so it must be unique and free of spaces and
  // punctuation.
  const char* name;
  int lock_error;  // what every lock call fails with (0: none does)
  int open_error;  // what opening the lock file fails with (0: it opens)
  ClaimState run, reading;
};
VELM_CASES_PRINT_THEIR_NAMES(HostFault)

class BooksClaimFaults : public BooksClaimTest, public ::testing::WithParamInterface<HostFault> {};

TEST_P(BooksClaimFaults, AreToldForWhatTheyAre) {
  const HostFault& f = GetParam();
  const HostCalls& real = RealHostCalls();
  // A copy of the real table in which only lock and open are replaced; the other calls still reach
  // the host.
  HostCalls calls = real;
  calls.lock = [&](int fd, int cmd, struct flock* lk) {
    if (f.lock_error == 0) return real.lock(fd, cmd, lk);
    errno = f.lock_error;
    return -1;
  };
  calls.open = [&](const char* path, int flags, mode_t mode) {
    if (f.open_error == 0) return real.open(path, flags, mode);
    errno = f.open_error;
    return -1;
  };
  WriteBytes(books + "/VELM.LCK", "");  // so that a reading finds one
  const BooksClaim run = BooksClaim::ForRun(books, "UNPOST", Briefly(), calls);
  EXPECT_EQ(run.State(), f.run);
  const BooksClaim reading = BooksClaim::ForReading(books, Briefly(), calls);
  EXPECT_EQ(reading.State(), f.reading);
  if (f.run != ClaimState::Held) {
    // Each row sets just one of the two errors, and the claim must report that one: EIO for
    // LockIoError, EACCES for FolderNotWritable.
    EXPECT_EQ(run.Error(), f.lock_error != 0 ? f.lock_error : f.open_error);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Host, BooksClaimFaults,
    ::testing::Values(HostFault{"NoLockManager", ENOLCK, 0, ClaimState::NoLocks, ClaimState::NoLocks},
                      HostFault{"NoLocksOnTheDisk", EOPNOTSUPP, 0, ClaimState::NoLocks, ClaimState::NoLocks},
                      HostFault{"KernelWithoutOfdLocks", EINVAL, 0, ClaimState::NoLocks, ClaimState::NoLocks},
                      HostFault{"LockIoError", EIO, 0, ClaimState::NotMade, ClaimState::NotMade},
                      HostFault{"FolderNotWritable", 0, EACCES, ClaimState::NotMade, ClaimState::NotMade},
                      HostFault{"ReadOnlyFileSystem", 0, EROFS, ClaimState::NotMade, ClaimState::NotMade}),
    CaseName());

TEST_F(BooksClaimTest, AnInterruptedLockCallIsMadeAgain) {
  const HostCalls& real = RealHostCalls();
  HostCalls calls = real;
  int interrupted = 0;
  calls.lock = [&](int fd, int cmd, struct flock* lk) {
    // Calls 1, 3, 5 and so on are interrupted and the even ones go through, so one repeat is
    // enough each time. The count runs on across all claims that use this table.
    if (interrupted++ % 2 == 0) {
      errno = EINTR;
      return -1;
    }
    return real.lock(fd, cmd, lk);
  };
  BooksClaim run = BooksClaim::ForRun(books, "UNPOST", Briefly(), calls);
  EXPECT_EQ(run.State(), ClaimState::Held);
  EXPECT_TRUE(run.BeginChange());
  // Uses the real calls, so the timeout comes from the change in progress and not from an
  // interruption.
  EXPECT_EQ(BooksClaim::ForReading(books, Briefly(50ms)).State(), ClaimState::TimedOut);
  run.EndChange();
  EXPECT_EQ(BooksClaim::ForReading(books, Briefly(50ms), calls).State(), ClaimState::Held);
  // At least seven calls, so at least four interruptions: calls 1, 3, 5 and 7.
  EXPECT_GT(interrupted, 6);
}

TEST_F(BooksClaimTest, ALockFileThatIsNoRegularFileIsNoClaim) {
  std::filesystem::create_directory(books + "/VELM.LCK");
  EXPECT_EQ(BooksClaim::ForRun(books, "UNPOST", Briefly()).State(), ClaimState::NotMade);
  std::filesystem::remove(books + "/VELM.LCK");
  // The link's target does not exist; an open that followed the link and created the file would
  // make it outside the books, which the last check rules out.
  std::filesystem::create_symlink(scratch.File("elsewhere"), books + "/VELM.LCK");
  EXPECT_EQ(BooksClaim::ForRun(books, "UNPOST", Briefly()).State(), ClaimState::NotMade);
  EXPECT_FALSE(FileThere(scratch.File("elsewhere")));
}

TEST_F(BooksClaimTest, AGarbledLockFileNamesNoProgram) {
  // Nothing at all, control bytes for a name, a name without a number, and a number that is not
  // one.
  for (const char* text : {"", "\x01\x02 12", "UNPOST", "UNPOST pid"}) {
    SCOPED_TRACE(text);
    WriteBytes(books + "/VELM.LCK", text);
    // A claim held by hand, as a program of an older build that wrote nothing would hold it.
    const int fd = ::open((books + "/VELM.LCK").c_str(), O_RDWR | O_CLOEXEC);
    // Zeroed because l_pid must be 0 for the F_OFD commands, which otherwise fail with EINVAL.
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    lk.l_start = 0;
    lk.l_len = 1;
    // The lock belongs to this open file and not to the process, so it conflicts with the claim
    // below and ends with the close, before the next turn.
    ASSERT_EQ(::fcntl(fd, F_OFD_SETLK, &lk), 0);
    const BooksClaim second = BooksClaim::ForRun(books, "ACCTPURG", Briefly());
    EXPECT_EQ(second.State(), ClaimState::InUse);
    EXPECT_EQ(HolderText(second.Holder()), "another program");
    ::close(fd);
  }
}

}  // namespace
}  // namespace velm::test

namespace velm::test {
namespace {

constexpr uid_t kSecondUser = 65534;

// Runs `body` in a child process as the second user (user and group 65534); its exit code.
int AsSecondUser(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kSecondUser, kSecondUser, kSecondUser) != 0 ||
        ::setresuid(kSecondUser, kSecondUser, kSecondUser) != 0) {
      ::_exit(125);
    }
    ::_exit(body());
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int StateCode(const BooksClaim& claim) { return static_cast<int>(claim.State()); }
int Code(ClaimState state) { return static_cast<int>(state); }

struct stat StatOf(const std::string& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

// What may stand under the lock file's name that is no lock file; none is opened, written or
// given new permissions, a run and a reading are both refused, and velm-check's test agrees.
TEST_F(BooksClaimTest, WhatIsNoLockFileIsRefusedForWhatItIsAndLeftAsItWas) {
  const std::string lock = books + "/VELM.LCK";
  const std::string target = scratch.File("target");
  const struct {
    const char* name;
    std::function<void()> plant;
    LockFileFault fault;
  } cases[] = {
      {"folder", [&] { std::filesystem::create_directory(lock); }, LockFileFault::NotRegular},
      {"pipe", [&] { ::mkfifo(lock.c_str(), 0666); }, LockFileFault::NotRegular},
      {"link to a file", [&] { std::filesystem::create_symlink(target, lock); }, LockFileFault::SymbolicLink},
      {"dangling link", [&] { std::filesystem::create_symlink(scratch.File("nowhere"), lock); },
       LockFileFault::SymbolicLink},
      {"second name", [&] { std::filesystem::create_hard_link(target, lock); }, LockFileFault::SecondName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(target, "the first bytes of another file");
    ::chmod(target.c_str(), 0600);
    c.plant();
    EXPECT_EQ(LockFileFaultAt(lock), c.fault);
    const BooksClaim run = BooksClaim::ForRun(books, "ACCTPURG", Briefly());
    EXPECT_EQ(run.State(), ClaimState::NotMade);
    EXPECT_EQ(run.Fault(), c.fault);
    EXPECT_EQ(run.Reason(), LockFileFaultText(c.fault));
    EXPECT_EQ(BooksClaim::ForReading(books, Briefly()).State(), ClaimState::NotMade);
    EXPECT_EQ(ReadBytes(target), "the first bytes of another file");
    EXPECT_EQ(StatOf(target).st_mode & 07777, 0600u);
    EXPECT_FALSE(FileThere(scratch.File("nowhere")));
    std::filesystem::remove(lock);
  }
  EXPECT_EQ(LockFileFaultAt(lock), LockFileFault::None);  // nothing there: a claim makes it
}

// A lock file made by a program run by root takes the folder's owner and group, so that the
// operator whose folder it is claims the books after root's run.
TEST_F(BooksClaimTest, ALockFileRootMakesIsTheFoldersOwners) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, beside a second user";
  ::chmod(scratch.path().c_str(), 0755);
  ASSERT_EQ(::chown(books.c_str(), kSecondUser, kSecondUser), 0);
  ::chmod(books.c_str(), 0750);
  WriteBytes(books + "/CUSTOMER.MAS", "");
  {
    const BooksClaim root = BooksClaim::ForRun(books, "ACCTPURG", Briefly());
    ASSERT_EQ(root.State(), ClaimState::Held);
  }
  const struct stat st = StatOf(books + "/VELM.LCK");
  EXPECT_EQ(st.st_uid, kSecondUser);
  EXPECT_EQ(st.st_gid, kSecondUser);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(AsSecondUser([&] { return StateCode(BooksClaim::ForRun(books, "UNPOST", Briefly())); }),
            Code(ClaimState::Held));
}

// Whoever may change the folder claims the books, whatever lock file an earlier run left:
// one the user may not open for writing is made again once no one holds it; one a program
// holds is left to it; and where the folder itself is not the user's to change, the host's
// reason is given.
TEST_F(BooksClaimTest, AnOperatorWhoMayChangeTheFolderIsNeverLockedOutByTheLockFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, beside a second user";
  ::chmod(scratch.path().c_str(), 0755);
  const std::string lock = books + "/VELM.LCK";
  const struct {
    const char* name;
    uid_t folder_owner;
    uid_t file_owner;
    mode_t file_mode;
    ClaimState state;
    int error;
  } cases[] = {
      {"root's, readable", 0, 0, 0644, ClaimState::Held, 0},  // folder given to the user below
      {"made while the folder was read-only", kSecondUser, kSecondUser, 0444, ClaimState::Held, 0},
      {"root's, in the user's folder", kSecondUser, 0, 0644, ClaimState::Held, 0},
      {"root's, in root's folder", 0, 0, 0644, ClaimState::NotMade, EACCES},
      {"unreadable", kSecondUser, 0, 0000, ClaimState::NotMade, EACCES},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(lock);
    const bool user_folder = c.folder_owner == kSecondUser || c.state == ClaimState::Held;
    ASSERT_EQ(::chown(books.c_str(), user_folder ? kSecondUser : 0, user_folder ? kSecondUser : 0), 0);
    ::chmod(books.c_str(), 0755);
    WriteBytes(lock, "ACCTPURG 1");
    ASSERT_EQ(::chown(lock.c_str(), c.file_owner, c.file_owner), 0);
    ::chmod(lock.c_str(), c.file_mode);
    const ino_t before = StatOf(lock).st_ino;
    const int got = AsSecondUser([&] {
      const BooksClaim claim = BooksClaim::ForRun(books, "UNPOST", Briefly());
      if (claim.State() == ClaimState::NotMade && claim.Error() != c.error) return 100 + claim.Error();
      return StateCode(claim);
    });
    EXPECT_EQ(got, Code(c.state));
    if (c.state == ClaimState::Held) {
      EXPECT_EQ(StatOf(lock).st_uid, kSecondUser);
      EXPECT_EQ(ReadBytes(lock).substr(0, 7), "UNPOST ");
    } else {
      EXPECT_EQ(StatOf(lock).st_ino, before);
    }
  }

  // Held by a program meanwhile: left as it is, and the program named.
  std::filesystem::remove(lock);
  ASSERT_EQ(::chown(books.c_str(), kSecondUser, kSecondUser), 0);
  const BooksClaim holder = BooksClaim::ForRun(books, "ACCTPURG", Briefly());
  ASSERT_EQ(holder.State(), ClaimState::Held);
  ::chmod(lock.c_str(), 0444);
  ASSERT_EQ(::chown(lock.c_str(), 0, 0), 0);
  const ino_t held = StatOf(lock).st_ino;
  EXPECT_EQ(AsSecondUser([&] {
              const BooksClaim claim = BooksClaim::ForRun(books, "UNPOST", Briefly());
              return claim.Holder().program == "ACCTPURG" ? StateCode(claim) : 99;
            }),
            Code(ClaimState::InUse));
  EXPECT_EQ(StatOf(lock).st_ino, held);
}

// The claim is on the file that bears the name: a lock file renamed under a run lets the next
// program make and claim another, and the run makes no change after it; a name that comes to
// name another file between the opening and the locks is opened again.
TEST_F(BooksClaimTest, TheClaimIsOnTheFileThatBearsTheName) {
  const std::string lock = books + "/VELM.LCK";
  BooksClaim first = BooksClaim::ForRun(books, "UNPOST", Briefly());
  ASSERT_EQ(first.State(), ClaimState::Held);
  ASSERT_TRUE(first.BeginChange());
  first.EndChange();
  ASSERT_EQ(::rename(lock.c_str(), (books + "/VELM.OLD").c_str()), 0);
  const BooksClaim second = BooksClaim::ForRun(books, "ACCTPURG", Briefly());
  EXPECT_EQ(second.State(), ClaimState::Held);
  EXPECT_FALSE(first.BeginChange());
  EXPECT_EQ(first.Refusal(), ChangeRefusal::ClaimLost);

  // Renamed and made again between the opening and the locks.
  const std::string other = scratch.File("OTHER");
  std::filesystem::create_directory(other);
  const std::string other_lock = other + "/VELM.LCK";
  const HostCalls& real = RealHostCalls();
  HostCalls calls = real;
  int run_locks = 0;
  calls.lock = [&](int fd, int cmd, struct flock* lk) {
    if (cmd == F_OFD_SETLK && lk->l_type == F_WRLCK && lk->l_start == 0 && run_locks++ == 0) {
      ::rename(other_lock.c_str(), (other + "/VELM.OLD").c_str());
      WriteBytes(other_lock, "");
    }
    return real.lock(fd, cmd, lk);
  };
  BooksClaim moved = BooksClaim::ForRun(other, "UPGVELM", Briefly(), calls);
  EXPECT_EQ(moved.State(), ClaimState::Held);
  EXPECT_EQ(run_locks, 2);
  EXPECT_EQ(BooksClaim::ForRun(other, "UNPOST", Briefly()).State(), ClaimState::InUse);
  EXPECT_TRUE(moved.BeginChange());
}

// Readings that come after a waiting change wait behind it: three loops of overlapping
// readings, which never leave the books unread for a moment, keep no change out.
TEST_F(BooksClaimTest, AWaitingChangeIsServedBeforeTheReadingsThatComeAfterIt) {
  BooksClaim run = BooksClaim::ForRun(books, "UNPOST", Briefly());
  ASSERT_EQ(run.State(), ClaimState::Held);
  std::atomic<bool> stop{false};
  std::atomic<int> readings{0};
  std::vector<std::thread> loops;
  for (int i = 0; i < 3; ++i) {
    loops.emplace_back([&, i] {
      std::this_thread::sleep_for(std::chrono::milliseconds(10 * i));
      while (!stop) {
        BooksClaim reading = BooksClaim::ForReading(books, Briefly(10s));
        if (reading.State() == ClaimState::Held) ++readings;
        std::this_thread::sleep_for(30ms);
      }
    });
  }
  while (readings < 6) std::this_thread::sleep_for(5ms);
  ClaimWait wait = Briefly(3s);
  run.SetChangeWait(wait);
  EXPECT_TRUE(run.BeginChange());
  EXPECT_EQ(run.Refusal(), ChangeRefusal::None);
  const int during = readings;
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(readings, during);  // no reading while the change is marked
  run.EndChange();
  stop = true;
  for (auto& t : loops) t.join();
}

// A change that waits for a reading is told after a while, may be left, and is given up at
// its limit; the mark is then not held, and the wait's end is told once.
TEST_F(BooksClaimTest, AChangeThatWaitsIsToldMayBeLeftAndIsGivenUp) {
  const struct {
    const char* name;
    bool leave;
    ChangeRefusal refusal;
  } cases[] = {{"left", true, ChangeRefusal::Left}, {"given up", false, ChangeRefusal::TimedOut}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BooksClaim run = BooksClaim::ForRun(books, "UNPOST", Briefly());
    ASSERT_EQ(run.State(), ClaimState::Held);
    BooksClaim reading = BooksClaim::ForReading(books, Briefly());
    ASSERT_EQ(reading.State(), ClaimState::Held);
    int told = 0, ended = 0, pauses_after_telling = 0;
    ClaimWait wait{400ms, 100ms, [&](const BooksHolder&) { ++told; }, [&] { ++ended; },
                   [&](std::chrono::milliseconds pause) {
                     std::this_thread::sleep_for(pause);
                     return told > 0 && c.leave && ++pauses_after_telling == 3;
                   }};
    run.SetChangeWait(wait);
    EXPECT_FALSE(run.BeginChange());
    EXPECT_EQ(run.Refusal(), c.refusal);
    EXPECT_EQ(told, 1);
    EXPECT_EQ(ended, 1);
    run.EndChange();
    // Nothing is marked: a second reading goes on at once.
    EXPECT_EQ(BooksClaim::ForReading(books, Briefly(50ms)).State(), ClaimState::Held);
    // So is a claim that waits for the change byte at a run's start.
    reading.Release();
    run.Release();
    reading = BooksClaim::ForReading(books, Briefly());
    told = ended = pauses_after_telling = 0;
    const BooksClaim start = BooksClaim::ForRun(books, "ACCTPURG", wait);
    EXPECT_EQ(start.State(), c.leave ? ClaimState::Left : ClaimState::TimedOut);
  }
}

// The holder's name is only for the notice: a write of it that the host does not take whole
// leaves a file that names no program (never a name that is not the holder's), and the claim
// holds all the same.
TEST_F(BooksClaimTest, AHolderNameTheHostDoesNotTakeNamesNoOneAndTheClaimHolds) {
  const struct {
    const char* name;
    int fail_from;  // the write that fails first, counted from 1
    bool torn;      // that write puts a part of its bytes first
  } cases[] = {{"the name's body", 2, false}, {"the body torn", 2, true}, {"the first letter", 3, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    BooksClaim::ForRun(books, "ACCTPURG", Briefly()).Release();  // an earlier run's name
    const HostCalls& real = RealHostCalls();
    HostCalls calls = real;
    int writes = 0;
    calls.pwrite = [&](int fd, const void* buf, std::size_t count, off_t at) -> ssize_t {
      if (++writes < c.fail_from) return real.pwrite(fd, buf, count, at);
      if (c.torn && writes == c.fail_from && count > 4) return real.pwrite(fd, buf, 4, at);
      errno = ENOSPC;
      return -1;
    };
    const BooksClaim run = BooksClaim::ForRun(books, "UNPOST", Briefly(), calls);
    EXPECT_EQ(run.State(), ClaimState::Held);
    const BooksClaim second = BooksClaim::ForRun(books, "UPGVELM", Briefly());
    EXPECT_EQ(second.State(), ClaimState::InUse);
    EXPECT_EQ(HolderText(second.Holder()), "another program");
  }
}

// An unlock of the change mark that the host does not take leaves the change marked: no
// reading reads as though it were over; the run's next change is marked and its end unlocks.
TEST_F(BooksClaimTest, AnUnlockTheHostDoesNotTakeLeavesTheChangeMarked) {
  const HostCalls& real = RealHostCalls();
  HostCalls calls = real;
  bool refuse_unlock = false;
  calls.lock = [&](int fd, int cmd, struct flock* lk) {
    if (refuse_unlock && lk->l_type == F_UNLCK && lk->l_start == 1 && cmd == F_OFD_SETLK) {
      errno = EIO;
      return -1;
    }
    return real.lock(fd, cmd, lk);
  };
  BooksClaim run = BooksClaim::ForRun(books, "UNPOST", Briefly(), calls);
  ASSERT_EQ(run.State(), ClaimState::Held);
  refuse_unlock = true;
  ASSERT_TRUE(run.BeginChange());
  run.EndChange();
  EXPECT_EQ(BooksClaim::ForReading(books, Briefly(50ms)).State(), ClaimState::TimedOut);
  EXPECT_TRUE(run.BeginChange());
  refuse_unlock = false;
  run.EndChange();
  EXPECT_EQ(BooksClaim::ForReading(books, Briefly(50ms)).State(), ClaimState::Held);
}

}  // namespace
}  // namespace velm::test
