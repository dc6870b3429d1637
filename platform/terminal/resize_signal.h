// Changes of the terminal's size (SIGWINCH), noticed without a race: the handler only writes a
// byte to a pipe that the key wait polls together with the keyboard, so a change that comes
// just before the wait begins is seen as surely as one that comes during it. Installed before
// curses starts, so curses leaves SIGWINCH to us.
#pragma once

namespace velm {

class ResizeSignal {
 public:
  // pipe2(2) as the host offers it; a test passes one that fails.
  using MakePipe = int (*)(int fds[2], int flags);

  // Makes the pipe (both ends non-blocking and closed on exec, in one call) and installs the
  // handler. Throws std::runtime_error with the host's reason when either cannot be done: a
  // pipe that blocks would stop the key wait for good, with keys and Ctrl-C unread.
  explicit ResizeSignal(MakePipe make_pipe = nullptr);
  ~ResizeSignal();
  ResizeSignal(const ResizeSignal&) = delete;
  ResizeSignal& operator=(const ResizeSignal&) = delete;

  // Readable after a change of size.
  int Fd() const;
  // Whether the size changed since the last call.
  bool Take();
};

}  // namespace velm
