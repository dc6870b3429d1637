// The termination signal handler and the state it reads, which lives in plain statics so that
// the handler touches nothing else.
#include "platform/terminal/signal_restore.h"

#include <poll.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/pending_work_file.h"

namespace velm {
namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

int tty_fd = -1;
int out_fd = -1;
termios saved_modes;
volatile sig_atomic_t have_modes = 0;
char reset_bytes[SignalRestore::kMaxResetBytes];
volatile sig_atomic_t reset_length = 0;
struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];

// How long the handler gives a terminal to take the reset bytes.
constexpr int kRestoreBudgetMs = 250;

int MsSince(const timespec& start) {
  timespec now;
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<int>((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

// Writes what the terminal takes within the budget, and never blocks: a byte goes out only when
// poll says there is room for it, so a terminal that stopped reading (flow control, a stalled
// connection) or went away only shortens the reset.
void WriteWithin(int fd, const char* p, std::size_t n) {
  timespec start;
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  while (n > 0) {
    const int left = kRestoreBudgetMs - MsSince(start);
    if (left <= 0) return;
    pollfd out{fd, POLLOUT, 0};
    const int ready = ::poll(&out, 1, left);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || !(out.revents & POLLOUT)) return;
    const ssize_t w = ::write(fd, p, 1);
    if (w < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (w <= 0) return;
    ++p;
    --n;
  }
}

// Ends the process by `sig` itself, so that its parent sees what ended it.
[[noreturn]] void EndBy(int sig) {
  struct sigaction dfl;
  std::memset(&dfl, 0, sizeof dfl);
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);  // held while the handler runs: pending until unblocked below
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
  ::_exit(128 + sig);  // not reached: the default action of each of the signals ends the process
}

extern "C" void OnTerminationSignal(int sig) {
  // A signal that came while a file was being changed waited for the change to be complete, so
  // what is left to undo is only a work file that was never put in place.
  RemovePendingWorkFiles();
  if (reset_length > 0 && out_fd >= 0)
    WriteWithin(out_fd, reset_bytes, static_cast<std::size_t>(reset_length));
  // At once: waiting for the output to drain could wait for ever on a stalled terminal.
  if (have_modes && tty_fd >= 0) ::tcsetattr(tty_fd, TCSANOW, &saved_modes);
  EndBy(sig);
}

// Changes of the handler's state happen with the signals blocked, so it never sees half.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kSignals) sigaddset(&set, s);
    pthread_sigmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

SignalRestore::SignalRestore(int tty, int out) {
  SignalsHeld held;
  tty_fd = tty;
  out_fd = out;
  have_modes = 0;
  reset_length = 0;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnTerminationSignal;
  sigemptyset(&sa.sa_mask);
  for (int s : kSignals) sigaddset(&sa.sa_mask, s);  // one restore at a time
  sa.sa_flags = 0;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) {
    sigaction(kSignals[i], nullptr, &previous[i]);
    // A signal ignored from the start (nohup, a background job) stays ignored.
    if (previous[i].sa_handler != SIG_IGN) sigaction(kSignals[i], &sa, nullptr);
  }
}

SignalRestore::~SignalRestore() {
  SignalsHeld held;
  for (std::size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &previous[i], nullptr);
  reset_length = 0;
  have_modes = 0;
}

void SignalRestore::SaveModes(const termios& modes) {
  SignalsHeld held;
  saved_modes = modes;
  have_modes = 1;
}

void SignalRestore::SetResetBytes(std::string_view bytes) {
  SignalsHeld held;
  const std::size_t n = std::min(bytes.size(), kMaxResetBytes);
  std::memcpy(reset_bytes, bytes.data(), n);
  reset_length = static_cast<sig_atomic_t>(n);
}

void SignalRestore::Disarm() {
  SignalsHeld held;
  reset_length = 0;
  have_modes = 0;
}

}  // namespace velm
