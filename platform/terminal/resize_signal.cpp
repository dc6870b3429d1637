// The SIGWINCH handler and its pipe.
#include "platform/terminal/resize_signal.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velm {
namespace {

// Static because a signal handler is passed no object, so only one ResizeSignal may live at a
// time.
int pipe_fds[2] = {-1, -1};
struct sigaction previous;

extern "C" void OnResize(int) {
  const int saved_errno = errno;
  const char byte = 1;
  ssize_t ignored = ::write(pipe_fds[1], &byte, 1);  // a full pipe already says it
  (void)ignored;
  errno = saved_errno;
}

}  // namespace

ResizeSignal::ResizeSignal() {
  if (::pipe(pipe_fds) == 0) {
    // Non-blocking at both ends: OnResize cannot hang on a full pipe, and Take's loop ends at an
    // empty one.
    for (int fd : pipe_fds) {
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &sa, &previous);
}

ResizeSignal::~ResizeSignal() {
  // Comes before the closing, so that OnResize never writes to a closed or reused descriptor.
  sigaction(SIGWINCH, &previous, nullptr);
  for (int& fd : pipe_fds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

int ResizeSignal::Fd() const { return pipe_fds[0]; }

// Drains the pipe, so three signals since the last call leave three bytes but give one true.
bool ResizeSignal::Take() {
  bool changed = false;
  char buf[64];
  while (::read(pipe_fds[0], buf, sizeof buf) > 0) changed = true;
  return changed;
}

}  // namespace velm
