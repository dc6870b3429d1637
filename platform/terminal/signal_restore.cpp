// The termination signal handler and the state it reads, which lives in plain statics so that
// the handler touches nothing else.
#include "platform/terminal/signal_restore.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

extern "C" void OnTerminationSignal(int sig) {
  const int saved_errno = errno;
  if (reset_length > 0 && out_fd >= 0) WriteAll(out_fd, reset_bytes, static_cast<std::size_t>(reset_length));
  if (have_modes && tty_fd >= 0) ::tcsetattr(tty_fd, TCSADRAIN, &saved_modes);
  errno = saved_errno;
  ::_exit(128 + sig);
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
