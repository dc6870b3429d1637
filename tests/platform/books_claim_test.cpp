// The claim on the books: a run held by one claim at a time, however the folder is named; a
// reading that waits only for a change in progress; and the host's failures (no locks, a lock
// file that cannot be made, an interrupted call) told for what they are.
#include "platform/books_claim.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <thread>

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
  // This umask takes the write bit from group and others, so a file merely created with 0664 would
  // end up 0644. The modes expected below therefore cannot come from the creating call alone. The
  // umask belongs to the whole process, hence the restoring at the end.
  const mode_t umask_before = ::umask(022);
  const struct {
    // The file's mode is the folder's without the execute bits: 0775 & 0666 is 0664.
    mode_t folder, file;
  } cases[] = {{0770, 0660}, {0775, 0664}, {0777, 0666}, {0755, 0644}, {0700, 0600}};
  for (const auto& c : cases) {
    // The trace prints the mode in decimal, so 0770 shows as 504.
    SCOPED_TRACE(c.folder);
    // Makes the claim create the file anew under this folder's mode; on the first turn there is
    // nothing to remove, which is no error.
    std::filesystem::remove(books + "/VELM.LCK");
    ::chmod(books.c_str(), c.folder);
    BooksClaim made = BooksClaim::ForRun(books, "UNPOST", Briefly());
    EXPECT_EQ(made.State(), ClaimState::Held);
    struct stat st;
    ASSERT_EQ(::stat((books + "/VELM.LCK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.file);
    // One left by an earlier run with other permissions is put right by the next claim.
    made.Release();
    ::chmod((books + "/VELM.LCK").c_str(), 0600);
    EXPECT_EQ(BooksClaim::ForRun(books, "UNPOST", Briefly()).State(), ClaimState::Held);
    ASSERT_EQ(::stat((books + "/VELM.LCK").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.file);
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

// A failing lock call does not settle the state by itself: ENOLCK, EOPNOTSUPP and EINVAL mean that
// locks are not to be had here, while EIO is a failure of the claim.
INSTANTIATE_TEST_SUITE_P(
    Host, BooksClaimFaults,
    ::testing::Values(HostFault{"NoLockManager", ENOLCK, 0, ClaimState::NoLocks, ClaimState::NoLocks},
                      HostFault{"NoLocksOnTheDisk", EOPNOTSUPP, 0, ClaimState::NoLocks, ClaimState::NoLocks},
                      HostFault{"KernelWithoutOfdLocks", EINVAL, 0, ClaimState::NoLocks, ClaimState::NoLocks},
                      HostFault{"LockIoError", EIO, 0, ClaimState::NotMade, ClaimState::NotMade},
                      HostFault{"FolderNotWritable", 0, EACCES, ClaimState::NotMade, ClaimState::NotMade},
                      HostFault{"ReadOnlyFileSystem", 0, EROFS, ClaimState::NotMade, ClaimState::NotMade}),
    [](const ::testing::TestParamInfo<HostFault>& fault) { return std::string(fault.param.name); });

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
