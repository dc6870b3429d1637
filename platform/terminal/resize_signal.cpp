// The SIGWINCH handler and its pipe.
#include "platform/terminal/resize_signal.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

namespace velm {
namespace {

// The handler receives no object pointer, so its state sits at file scope, which allows one live
// ResizeSignal at a time.
int pipe_fds[2] = {-1, -1};
struct sigaction previous;

extern "C" void OnResize(int) {
  // The write may change errno while the interrupted code has yet to read its own.
  const int saved_errno = errno;
  const char byte = 1;
  ssize_t ignored = ::write(pipe_fds[1], &byte, 1);  // a full pipe already says it
  (void)ignored;
  errno = saved_errno;
}

void ClosePipe() {
  for (int& fd : pipe_fds) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

[[noreturn]] void Refuse(int error) {
  throw std::runtime_error(std::string("cannot watch the terminal's size: ") + std::strerror(error));
}

}  // namespace

ResizeSignal::ResizeSignal(MakePipe make_pipe) {
  if (make_pipe == nullptr) make_pipe = ::pipe2;
  int fds[2] = {-1, -1};
  if (make_pipe(fds, O_NONBLOCK | O_CLOEXEC) != 0) Refuse(errno);
  // Stored before the handler is installed, so even an immediate signal finds the write end.
  pipe_fds[0] = fds[0];
  pipe_fds[1] = fds[1];
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnResize;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  if (sigaction(SIGWINCH, &sa, &previous) != 0) {
    // Kept because close may overwrite errno before the message is built.
    const int error = errno;
    ClosePipe();
    Refuse(error);
  }
}

ResizeSignal::~ResizeSignal() {
  // The old action returns first, so no signal reaches OnResize once the pipe is closed.
  sigaction(SIGWINCH, &previous, nullptr);
  ClosePipe();
}

int ResizeSignal::Fd() const { return pipe_fds[0]; }

bool ResizeSignal::Take() {
  bool changed = false;
  char buf[64];
  // Read only what is there: the pipe never holds up the key wait.
  pollfd ready = {pipe_fds[0], POLLIN, 0};
  // Empties the pipe, merging queued changes: 100 waiting bytes take two reads and give one true.
  while (::poll(&ready, 1, 0) > 0 && (ready.revents & POLLIN) && ::read(pipe_fds[0], buf, sizeof buf) > 0) {
    changed = true;
  }
  return changed;
}

}  // namespace velm
