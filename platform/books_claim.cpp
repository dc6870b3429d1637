// The claim on a company's books: open-file-description locks on two bytes of VELM.LCK.
#include "platform/books_claim.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <utility>

#include "platform/host_writes.h"
#include "platform/same_host_file.h"

namespace velm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr off_t kRunByte = 0;
constexpr off_t kChangeByte = 1;
constexpr off_t kWriterWaitsByte = 2;
constexpr std::size_t kHolderWidth = 32;  // "UNPOST 4321", spaces, a line end
constexpr auto kPoll = std::chrono::milliseconds(10);
// A program that holds the run but not the change byte is idle; one that holds both is in a
// change or has just claimed (and writes its name at once). Past this, the name it wrote is
// read without waiting for the change to end.
constexpr auto kClaimSettles = std::chrono::milliseconds(200);
// How often a claim opens the lock file again when the name has come to name another file
// between its opening and its locks (removed, renamed, made again by another program).
constexpr int kTries = 8;
constexpr int kOpenFlags = O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;

// A lock the host refuses for what it is, not because another holds it.
bool NoLocksThere(int error) {
  return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}
bool HeldByAnother(int error) { return error == EAGAIN || error == EACCES; }

struct flock ByteLock(short type, off_t at) {
  struct flock lk {};
  lk.l_type = type;
  lk.l_whence = SEEK_SET;
  lk.l_start = at;
  lk.l_len = 1;
  lk.l_pid = 0;  // open-file-description locks want it so
  return lk;
}

// One lock request, a signal's interruption retried: 0 or the errno.
int Lock(const HostCalls& host, int fd, int cmd, short type, off_t at) {
  for (;;) {
    struct flock lk = ByteLock(type, at);
    if (host.lock(fd, cmd, &lk) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Whether another opening holds the byte so that a lock of `type` could not be had now.
bool HeldElsewhere(const HostCalls& host, int fd, short type, off_t at) {
  for (;;) {
    struct flock lk = ByteLock(type, at);
    if (host.lock(fd, F_OFD_GETLK, &lk) == 0) return lk.l_type != F_UNLCK;
    if (errno != EINTR) return false;
  }
}

BooksHolder ReadHolder(const HostCalls& host, int fd) {
  char text[kHolderWidth + 1] = {};
  ssize_t got;
  do {
    got = host.pread(fd, text, kHolderWidth, 0);
  } while (got < 0 && errno == EINTR);
  BooksHolder holder;
  if (got <= 0) return holder;
  std::size_t i = 0;
  const auto n = static_cast<std::size_t>(got);
  while (i < n && text[i] > ' ' && text[i] < 127) holder.program += text[i++];
  while (i < n && text[i] == ' ') ++i;
  long pid = 0;
  bool digits = false;
  while (i < n && text[i] >= '0' && text[i] <= '9' && pid < 100000000) {
    pid = pid * 10 + (text[i++] - '0');
    digits = true;
  }
  if (holder.program.empty() || !digits) return {};
  holder.pid = pid;
  return holder;
}

// The holder's line, written so that a write the host does not take whole leaves a file that
// names no program: its first byte is made a blank first and the name's first letter is put
// there last. The claim holds all the same; the notice then speaks of "another program".
void WriteHolder(const HostCalls& host, int fd, std::string_view program) {
  std::string text = std::string(program.substr(0, kHolderWidth / 2)) + " " + std::to_string(::getpid());
  text.resize(kHolderWidth - 1, ' ');
  text += '\n';
  if (PwriteWhole(host, fd, " ", 1, 0) <= 0) return;
  if (PwriteWhole(host, fd, text.data() + 1, text.size() - 1, 1) <= 0) return;
  PwriteWhole(host, fd, text.data(), 1, 0);
}

LockFileFault FaultOf(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return LockFileFault::SymbolicLink;
  if (!S_ISREG(st.st_mode)) return LockFileFault::NotRegular;
  if (st.st_nlink != 1) return LockFileFault::SecondName;
  return LockFileFault::None;
}

// A new lock file's permissions: read and write for its owner; for the group and for others,
// read and write where the folder lets them write, read where it lets them read.
mode_t ModeLike(const struct stat& folder) {
  mode_t mode = S_IRUSR | S_IWUSR;
  if (folder.st_mode & S_IWGRP) mode |= S_IRGRP | S_IWGRP;
  else if (folder.st_mode & S_IRGRP) mode |= S_IRGRP;
  if (folder.st_mode & S_IWOTH) mode |= S_IROTH | S_IWOTH;
  else if (folder.st_mode & S_IROTH) mode |= S_IROTH;
  return mode;
}

std::string LockPath(const std::string& books_dir) {
  if (books_dir.empty()) return kBooksLockName;
  return books_dir.back() == '/' ? books_dir + kBooksLockName : books_dir + "/" + kBooksLockName;
}

}  // namespace

const char* LockFileFaultText(LockFileFault fault) {
  switch (fault) {
    case LockFileFault::None: return "";
    case LockFileFault::NotRegular: return "is not a regular file";
    case LockFileFault::SymbolicLink: return "is a symbolic link";
    case LockFileFault::SecondName: return "is a second name of another file";
    case LockFileFault::Renamed: return "was renamed or removed while it was being locked";
  }
  return "";
}

LockFileFault LockFileFaultAt(const std::string& path, const HostCalls& host) {
  struct stat st;
  if (host.lstat(path.c_str(), &st) != 0) return LockFileFault::None;
  return FaultOf(st);
}

// Builds claims: the steps shared by a run's claim and a reading.
class BooksClaimMaker {
 public:
  BooksClaimMaker(const HostCalls& host, const std::string& books_dir, const ClaimWait& wait)
      : claim(host, LockPath(books_dir)), dir_(books_dir.empty() ? "." : books_dir), wait_(wait),
        start_(Clock::now()) {}
  ~BooksClaimMaker() {
    if (told_ && wait_.on_waited) wait_.on_waited();
  }
  BooksClaimMaker(const BooksClaimMaker&) = delete;
  BooksClaimMaker& operator=(const BooksClaimMaker&) = delete;

  // Opens the lock file, and for a run makes it when it is not there; false (and the claim's
  // state set) when not.
  bool Open(bool for_run) {
    const HostCalls& host = *claim.host_;
    const char* path = claim.path_.c_str();
    for (int tries = 0; tries < kTries;) {
      struct stat named;
      if (host.lstat(path, &named) != 0) {
        const int error = errno;
        if (error != ENOENT) return Done(ClaimState::NotMade, error);
        if (!for_run) return Done(ClaimState::Unclaimed, 0);  // no program ever claimed these books
        const int fd = host.open(path, O_RDWR | O_CREAT | O_EXCL | kOpenFlags, S_IRUSR | S_IWUSR);
        if (fd >= 0) {
          claim.fd_ = fd;
          claim.made_file_ = true;
          SetUpNewFile();
          return true;
        }
        if (errno != EEXIST) return Done(ClaimState::NotMade, errno);
        ++tries;  // another claim made it first
        continue;
      }
      if (const LockFileFault fault = FaultOf(named); fault != LockFileFault::None) return Refuse(fault);
      const int fd = host.open(path, (for_run ? O_RDWR : O_RDONLY) | kOpenFlags, 0);
      if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
          ++tries;
          continue;
        }
        if (error == ELOOP) return Refuse(LockFileFault::SymbolicLink);
        if (!for_run || (error != EACCES && error != EPERM)) return Done(ClaimState::NotMade, error);
        switch (MakeAgain(named, error)) {
          case Again::Retry: ++tries; continue;
          case Again::Busy:
            if (!Wait()) return false;
            continue;
          case Again::Over: return false;
        }
      }
      claim.fd_ = fd;
      struct stat opened;
      if (host.fstat(fd, &opened) != 0) return Done(ClaimState::NotMade, errno);
      if (const LockFileFault fault = FaultOf(opened); fault != LockFileFault::None) return Refuse(fault);
      if (SameHostFile(opened, named)) return true;
      Close();
      ++tries;
    }
    return Refuse(LockFileFault::Renamed);
  }

  bool LockRun(std::string_view program);
  bool LockReading();

  // The host failed a step of the claim: NotMade with its errno. Always false.
  bool Failed(int error) { return Done(ClaimState::NotMade, error); }

  // Another try from the opening on, the name having come to name another file: true while
  // tries are left; else the claim is NotMade (Renamed).
  bool TryAgain() {
    Close();
    if (++name_changes_ < kTries) return true;
    Refuse(LockFileFault::Renamed);
    return false;
  }

  // A lock refused not for another's holding ends the claim; false then.
  bool Refused(int error) {
    if (HeldByAnother(error)) return false;
    Done(NoLocksThere(error) ? ClaimState::NoLocks : ClaimState::NotMade, error);
    return true;
  }

  // One more round of waiting; false (and TimedOut, or Left) when the wait is over.
  bool Wait() {
    const auto waited = Clock::now() - start_;
    if (waited >= wait_.limit) {
      if (claim.fd_ >= 0 && HeldElsewhere(*claim.host_, claim.fd_, F_WRLCK, kRunByte)) {
        claim.holder_ = ReadHolder(*claim.host_, claim.fd_);
      }
      Done(ClaimState::TimedOut, 0);
      return false;
    }
    if (!told_ && waited >= wait_.tell_after) {
      told_ = true;
      // The name in the file is the holder's only while a program holds the run.
      const bool run_held = claim.fd_ >= 0 && HeldElsewhere(*claim.host_, claim.fd_, F_WRLCK, kRunByte);
      if (wait_.on_waiting) wait_.on_waiting(run_held ? ReadHolder(*claim.host_, claim.fd_) : BooksHolder{});
    }
    if (wait_.pause) {
      if (wait_.pause(kPoll)) {
        Done(ClaimState::Left, 0);
        return false;
      }
    } else {
      std::this_thread::sleep_for(kPoll);
    }
    return true;
  }

  // Sets the outcome; a claim that holds nothing lets go of its file. Always false.
  bool Done(ClaimState state, int error) {
    claim.state_ = state;
    claim.error_ = error;
    if (state != ClaimState::Held) Close();
    return false;
  }

  BooksClaim claim;

 private:
  enum class Again { Retry, Busy, Over };

  void Close() {
    if (claim.fd_ >= 0) claim.host_->close(claim.fd_);
    claim.fd_ = -1;
    claim.run_ = claim.change_ = false;
  }

  bool Refuse(LockFileFault fault) {
    claim.fault_ = fault;
    return Done(ClaimState::NotMade, 0);
  }

  // A lock file just made takes what the folder gives: the permissions of ModeLike, and for a
  // program run by root the folder's owner and group, so that the operators who may change
  // the books may claim them after root's run. At best effort: the claim holds anyway, and a
  // file the operators cannot open is made again by the first of them (MakeAgain).
  void SetUpNewFile() {
    const HostCalls& host = *claim.host_;
    struct stat folder;
    if (host.stat(dir_.c_str(), &folder) != 0) return;
    if (::geteuid() == 0) host.fchown(claim.fd_, folder.st_uid, folder.st_gid);
    host.fchmod(claim.fd_, ModeLike(folder));
  }

  // The lock file is there but will not open for writing (made read-only, or by another user):
  // whoever may change the folder removes it, once no one holds it, and the claim makes it
  // again. Over (the claim NotMade, or InUse) when it cannot or may not be removed.
  Again MakeAgain(const struct stat& named, int open_error) {
    const HostCalls& host = *claim.host_;
    const char* path = claim.path_.c_str();
    const int fd = host.open(path, O_RDONLY | kOpenFlags, 0);
    if (fd < 0) {
      Done(ClaimState::NotMade, open_error);  // without a look at its locks it stays
      return Again::Over;
    }
    claim.fd_ = fd;
    struct stat opened;
    if (host.fstat(fd, &opened) != 0 || !SameHostFile(opened, named)) {
      Close();
      return Again::Retry;
    }
    if (HeldElsewhere(host, fd, F_WRLCK, kRunByte)) {
      claim.holder_ = ReadHolder(host, fd);
      Done(ClaimState::InUse, 0);
      return Again::Over;
    }
    if (HeldElsewhere(host, fd, F_WRLCK, kChangeByte) || HeldElsewhere(host, fd, F_WRLCK, kWriterWaitsByte)) {
      Close();
      return Again::Busy;  // a reading under way: removed once it is over
    }
    struct stat now;
    if (host.lstat(path, &now) != 0 || !SameHostFile(now, named)) {
      Close();
      return Again::Retry;
    }
    if (host.unlink(path) != 0 && errno != ENOENT) {
      Done(ClaimState::NotMade, errno);  // the folder's permissions have the last word
      return Again::Over;
    }
    Close();
    return Again::Retry;
  }

  std::string dir_;
  const ClaimWait& wait_;
  Clock::time_point start_;
  bool told_ = false;
  int name_changes_ = 0;
};

// Takes the run's bytes on the opened lock file: true when the name came to name another file
// meanwhile and the claim is to be made again from the opening; false when it is decided.
bool BooksClaimMaker::LockRun(std::string_view program) {
  BooksClaim& c = claim;
  const HostCalls& host = *c.host_;
  // When the run byte was first seen held in a row (a plain pair: an optional time here makes
  // GCC's optimiser warn of a read before the write, which a Release build takes as an error).
  bool run_held = false;
  Clock::time_point run_seen_held{};
  bool writer_waits = false;  // holds byte 2: readings that start from now on wait behind it
  for (;;) {
    if (!writer_waits) {
      const int waits = Lock(host, c.fd_, F_OFD_SETLK, F_WRLCK, kWriterWaitsByte);
      writer_waits = waits == 0;
      if (!writer_waits && Refused(waits)) return false;
    }
    // The change byte first: whoever then finds the run held finds its holder's name written.
    const int change = writer_waits ? Lock(host, c.fd_, F_OFD_SETLK, F_WRLCK, kChangeByte) : EAGAIN;
    if (change == 0) {
      const int run = Lock(host, c.fd_, F_OFD_SETLK, F_WRLCK, kRunByte);
      if (run == 0) {
        Lock(host, c.fd_, F_OFD_SETLK, F_UNLCK, kWriterWaitsByte);
        // Locked: the claim is the file's only while the name still names it.
        if (const int named = c.NamesOurFile(); named != 0) return named < 0 ? TryAgain() : Failed(named);
        WriteHolder(host, c.fd_, program);
        // An unlock the host does not take leaves the books marked, as EndChange leaves them.
        c.change_ = Lock(host, c.fd_, F_OFD_SETLK, F_UNLCK, kChangeByte) != 0;
        c.run_ = true;
        Done(ClaimState::Held, 0);
        return false;
      }
      if (!HeldByAnother(run)) {
        Refused(run);
        return false;
      }
      c.holder_ = ReadHolder(host, c.fd_);
      Done(ClaimState::InUse, 0);
      return false;
    }
    if (Refused(change)) return false;
    // Byte 2 or the change byte is held: a tool reads, a program changes the books or claims
    // them, or waits to.
    if (HeldElsewhere(host, c.fd_, F_WRLCK, kRunByte)) {
      const auto now = Clock::now();
      if (!run_held) run_seen_held = now;
      run_held = true;
      if (now - run_seen_held >= kClaimSettles) {
        c.holder_ = ReadHolder(host, c.fd_);
        Done(ClaimState::InUse, 0);
        return false;
      }
    } else {
      run_held = false;
    }
    if (!Wait()) return false;
  }
}

// Takes a reading's byte; as LockRun.
bool BooksClaimMaker::LockReading() {
  BooksClaim& c = claim;
  const HostCalls& host = *c.host_;
  for (;;) {
    // Behind any program that waits to change the books: it holds byte 2 until its change is
    // marked. Taken for the moment of the change byte's lock only.
    const int behind = Lock(host, c.fd_, F_OFD_SETLK, F_RDLCK, kWriterWaitsByte);
    if (behind == 0) {
      const int change = Lock(host, c.fd_, F_OFD_SETLK, F_RDLCK, kChangeByte);
      Lock(host, c.fd_, F_OFD_SETLK, F_UNLCK, kWriterWaitsByte);
      if (change == 0) {
        if (const int named = c.NamesOurFile(); named != 0) return named < 0 ? TryAgain() : Failed(named);
        c.change_ = true;
        if (HeldElsewhere(host, c.fd_, F_WRLCK, kRunByte)) {
          c.run_under_way_ = true;
          c.holder_ = ReadHolder(host, c.fd_);
        }
        Done(ClaimState::Held, 0);
        return false;
      }
      if (Refused(change)) return false;
    } else if (Refused(behind)) {
      return false;
    }
    if (!Wait()) return false;
  }
}

BooksClaim BooksClaim::ForRun(const std::string& books_dir, std::string_view program, const ClaimWait& wait,
                              const HostCalls& host) {
  BooksClaimMaker make(host, books_dir, wait);
  while (make.Open(true) && make.LockRun(program)) {
  }
  return std::move(make.claim);
}

BooksClaim BooksClaim::ForReading(const std::string& books_dir, const ClaimWait& wait,
                                  const HostCalls& host) {
  BooksClaimMaker make(host, books_dir, wait);
  while (make.Open(false) && make.LockReading()) {
  }
  return std::move(make.claim);
}

BooksClaim BooksClaim::NotTried(ClaimState state, int error) {
  BooksClaim claim;
  claim.state_ = state;
  claim.error_ = error;
  return claim;
}

BooksClaim::~BooksClaim() { Release(); }

BooksClaim::BooksClaim(BooksClaim&& other) noexcept { *this = std::move(other); }

BooksClaim& BooksClaim::operator=(BooksClaim&& other) noexcept {
  if (this == &other) return *this;
  Release();
  host_ = other.host_;
  path_ = std::move(other.path_);
  fd_ = std::exchange(other.fd_, -1);
  made_file_ = std::exchange(other.made_file_, false);
  fault_ = std::exchange(other.fault_, LockFileFault::None);
  refusal_ = std::exchange(other.refusal_, ChangeRefusal::None);
  change_wait_ = std::move(other.change_wait_);
  run_ = std::exchange(other.run_, false);
  change_ = std::exchange(other.change_, false);
  run_under_way_ = std::exchange(other.run_under_way_, false);
  state_ = std::exchange(other.state_, ClaimState::Unclaimed);
  holder_ = std::move(other.holder_);
  error_ = std::exchange(other.error_, 0);
  return *this;
}

int BooksClaim::NamesOurFile() const {
  struct stat named, ours;
  if (host_->fstat(fd_, &ours) != 0) return errno;
  if (host_->lstat(path_.c_str(), &named) != 0) return errno == ENOENT ? -1 : errno;
  return SameHostFile(named, ours) ? 0 : -1;
}

bool BooksClaim::BeginChange() {
  refusal_ = ChangeRefusal::None;
  if (fd_ < 0 || !run_) return true;  // nothing to mark
  // The claim is checked before each change: a lock file renamed or removed under the run is
  // one another program may have made again and claimed.
  const ClaimWait& wait = change_wait_;
  if (const int named = NamesOurFile(); named != 0) {
    if (named > 0) error_ = named;
    refusal_ = named > 0 ? ChangeRefusal::HostFailed : ChangeRefusal::ClaimLost;
    if (wait.on_change_refused) wait.on_change_refused(refusal_);
    return false;
  }
  if (change_) return true;  // marked already
  const auto start = Clock::now();
  bool told = false;
  bool writer_waits = false;
  for (;;) {
    // Byte 2 first, so that readings that come after this one wait behind the change.
    const int waits = writer_waits ? 0 : Lock(*host_, fd_, F_OFD_SETLK, F_WRLCK, kWriterWaitsByte);
    writer_waits = waits == 0;
    const int error = writer_waits ? Lock(*host_, fd_, F_OFD_SETLK, F_WRLCK, kChangeByte) : waits;
    if (error == 0) {
      change_ = true;
      break;
    }
    if (!HeldByAnother(error)) {
      error_ = error;
      refusal_ = ChangeRefusal::HostFailed;
      break;
    }
    const auto waited = Clock::now() - start;
    if (waited >= wait.limit) {
      refusal_ = ChangeRefusal::TimedOut;
      break;
    }
    if (!told && waited >= wait.tell_after) {
      told = true;
      if (wait.on_waiting) wait.on_waiting(BooksHolder{});
    }
    if (wait.pause) {
      if (wait.pause(kPoll)) {
        refusal_ = ChangeRefusal::Left;
        break;
      }
    } else {
      std::this_thread::sleep_for(kPoll);
    }
  }
  if (writer_waits) Lock(*host_, fd_, F_OFD_SETLK, F_UNLCK, kWriterWaitsByte);
  if (told && wait.on_waited) wait.on_waited();
  if (!change_ && wait.on_change_refused) wait.on_change_refused(refusal_);
  return change_;
}

void BooksClaim::EndChange() {
  if (fd_ < 0 || !run_ || !change_) return;
  // An unlock the host does not take leaves the change marked: readings wait for the run's end.
  if (Lock(*host_, fd_, F_OFD_SETLK, F_UNLCK, kChangeByte) == 0) change_ = false;
}

std::string BooksClaim::Reason() const {
  if (fault_ != LockFileFault::None) return LockFileFaultText(fault_);
  return error_ != 0 ? std::strerror(error_) : "";
}

void BooksClaim::Release() {
  if (fd_ >= 0) host_->close(fd_);  // the locks go with the opening
  fd_ = -1;
  run_ = change_ = run_under_way_ = false;
  state_ = ClaimState::Unclaimed;
}

bool NoClaimWanted() {
  const char* v = std::getenv("VELM_NO_CLAIM");
  return v != nullptr && std::strcmp(v, "1") == 0;
}

std::string HolderText(const BooksHolder& holder) {
  if (holder.program.empty()) return "another program";
  return holder.program + " (process " + std::to_string(holder.pid) + ")";
}

}  // namespace velm
