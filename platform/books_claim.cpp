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

namespace velm {
namespace {

using Clock = std::chrono::steady_clock;

constexpr off_t kRunByte = 0;
constexpr off_t kChangeByte = 1;
constexpr std::size_t kHolderWidth = 32;  // "UNPOST 4321", spaces, a line end
constexpr auto kPoll = std::chrono::milliseconds(10);
// A program that holds the run but not the change byte is idle; one that holds both is in a
// change or has just claimed (and writes its name at once). Past this, the name it wrote is
// read without waiting for the change to end.
constexpr auto kClaimSettles = std::chrono::milliseconds(200);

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

void WriteHolder(const HostCalls& host, int fd, std::string_view program) {
  std::string text = std::string(program.substr(0, kHolderWidth / 2)) + " " + std::to_string(::getpid());
  text.resize(kHolderWidth - 1, ' ');
  text += '\n';
  std::size_t put = 0;
  while (put < text.size()) {
    const ssize_t w = host.pwrite(fd, text.data() + put, text.size() - put, static_cast<off_t>(put));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;  // the claim holds all the same; the notice then names no program
    put += static_cast<std::size_t>(w);
  }
}

std::string LockPath(const std::string& books_dir) {
  if (books_dir.empty()) return kBooksLockName;
  return books_dir.back() == '/' ? books_dir + kBooksLockName : books_dir + "/" + kBooksLockName;
}

}  // namespace

// Builds claims: the steps shared by a run's claim and a reading.
class BooksClaimMaker {
 public:
  BooksClaimMaker(const HostCalls& host, const std::string& books_dir, const ClaimWait& wait)
      : claim(host, LockPath(books_dir)), dir_(books_dir.empty() ? "." : books_dir), wait_(wait),
        start_(Clock::now()) {}

  // Opens the lock file, and for a run makes it; false (and the claim's state set) when not.
  bool Open(bool for_run) {
    const int access = for_run ? O_RDWR | O_CREAT : O_RDONLY;
    const int flags = access | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK;
    const int fd = claim.host_->open(claim.path_.c_str(), flags, 0666);
    if (fd < 0) {
      const int error = errno;
      if (!for_run && error == ENOENT) return Done(ClaimState::Unclaimed, 0);
      return Done(ClaimState::NotMade, error);
    }
    claim.fd_ = fd;
    struct stat st;
    if (claim.host_->fstat(fd, &st) != 0) return Done(ClaimState::NotMade, errno);
    if (!S_ISREG(st.st_mode)) return Done(ClaimState::NotMade, ENXIO);
    if (for_run) ShareLikeTheFolder(st);
    return true;
  }

  // Whoever may write in the folder may claim the books: the lock file this user owns gets the
  // read and write permissions the folder has (one made under a umask of 022 in a folder the
  // operators' group shares would shut the others out). At best effort: the claim holds anyway.
  void ShareLikeTheFolder(const struct stat& file) {
    struct stat folder;
    if (file.st_uid != ::geteuid() || claim.host_->stat(dir_.c_str(), &folder) != 0) return;
    const mode_t wanted = folder.st_mode & 0666;
    if ((file.st_mode & 07777) != wanted) claim.host_->fchmod(claim.fd_, wanted);
  }

  // A lock refused not for another's holding ends the claim; false then.
  bool Refused(int error) {
    if (HeldByAnother(error)) return false;
    Done(NoLocksThere(error) ? ClaimState::NoLocks : ClaimState::NotMade, error);
    return true;
  }

  // One more round of waiting; false (and TimedOut) when the wait is over.
  bool Wait() {
    const auto waited = Clock::now() - start_;
    if (waited >= wait_.limit) {
      claim.holder_ = ReadHolder(*claim.host_, claim.fd_);
      Done(ClaimState::TimedOut, 0);
      return false;
    }
    if (!told_ && waited >= wait_.tell_after) {
      told_ = true;
      if (wait_.on_waiting) wait_.on_waiting(ReadHolder(*claim.host_, claim.fd_));
    }
    std::this_thread::sleep_for(kPoll);
    return true;
  }

  // Sets the outcome; a claim that holds nothing lets go of its file. Always false.
  bool Done(ClaimState state, int error) {
    claim.state_ = state;
    claim.error_ = error;
    if (state != ClaimState::Held && claim.fd_ >= 0) {
      claim.host_->close(claim.fd_);
      claim.fd_ = -1;
      claim.run_ = claim.change_ = false;
    }
    return false;
  }

  BooksClaim claim;

 private:
  std::string dir_;
  const ClaimWait& wait_;
  Clock::time_point start_;
  bool told_ = false;
};

BooksClaim BooksClaim::ForRun(const std::string& books_dir, std::string_view program, const ClaimWait& wait,
                              const HostCalls& host) {
  BooksClaimMaker make(host, books_dir, wait);
  BooksClaim& c = make.claim;
  if (!make.Open(true)) return std::move(c);
  // When the run byte was first seen held in a row (a plain pair: an optional time here makes
  // GCC's optimiser warn of a read before the write, which a Release build takes as an error).
  bool run_held = false;
  Clock::time_point run_seen_held{};
  for (;;) {
    // The change byte first: whoever then finds the run held finds its holder's name written.
    const int change = Lock(host, c.fd_, F_OFD_SETLK, F_WRLCK, kChangeByte);
    if (change == 0) {
      const int run = Lock(host, c.fd_, F_OFD_SETLK, F_WRLCK, kRunByte);
      if (run == 0) {
        WriteHolder(host, c.fd_, program);
        Lock(host, c.fd_, F_OFD_SETLK, F_UNLCK, kChangeByte);
        c.run_ = true;
        make.Done(ClaimState::Held, 0);
        return std::move(c);
      }
      if (!HeldByAnother(run)) {
        make.Refused(run);
        return std::move(c);
      }
      c.holder_ = ReadHolder(host, c.fd_);
      make.Done(ClaimState::InUse, 0);
      return std::move(c);
    }
    if (make.Refused(change)) return std::move(c);
    // The change byte is held: a tool reads, a program changes the books or claims them.
    if (HeldElsewhere(host, c.fd_, F_WRLCK, kRunByte)) {
      const auto now = Clock::now();
      if (!run_held) run_seen_held = now;
      run_held = true;
      if (now - run_seen_held >= kClaimSettles) {
        c.holder_ = ReadHolder(host, c.fd_);
        make.Done(ClaimState::InUse, 0);
        return std::move(c);
      }
    } else {
      run_held = false;
    }
    if (!make.Wait()) return std::move(c);
  }
}

BooksClaim BooksClaim::ForReading(const std::string& books_dir, const ClaimWait& wait,
                                  const HostCalls& host) {
  BooksClaimMaker make(host, books_dir, wait);
  BooksClaim& c = make.claim;
  if (!make.Open(false)) return std::move(c);
  for (;;) {
    const int change = Lock(host, c.fd_, F_OFD_SETLK, F_RDLCK, kChangeByte);
    if (change == 0) {
      c.change_ = true;
      if (HeldElsewhere(host, c.fd_, F_WRLCK, kRunByte)) {
        c.run_under_way_ = true;
        c.holder_ = ReadHolder(host, c.fd_);
      }
      make.Done(ClaimState::Held, 0);
      return std::move(c);
    }
    if (make.Refused(change)) return std::move(c);
    if (!make.Wait()) return std::move(c);
  }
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
  run_ = std::exchange(other.run_, false);
  change_ = std::exchange(other.change_, false);
  run_under_way_ = std::exchange(other.run_under_way_, false);
  state_ = std::exchange(other.state_, ClaimState::Unclaimed);
  holder_ = std::move(other.holder_);
  error_ = std::exchange(other.error_, 0);
  return *this;
}

bool BooksClaim::BeginChange() {
  if (fd_ < 0 || !run_ || change_) return true;  // nothing to mark, or marked already
  // Blocks until the readings in progress end; a reading is short and waits for no one.
  const int error = Lock(*host_, fd_, F_OFD_SETLKW, F_WRLCK, kChangeByte);
  change_ = error == 0;
  return change_;
}

void BooksClaim::EndChange() {
  if (fd_ < 0 || !run_ || !change_) return;
  Lock(*host_, fd_, F_OFD_SETLK, F_UNLCK, kChangeByte);
  change_ = false;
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
