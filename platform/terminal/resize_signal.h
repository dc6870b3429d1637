// Changes of the terminal's size (SIGWINCH), noticed without a race: the handler only writes a
// byte to a pipe that the key wait polls together with the keyboard, so a change that comes
// just before the wait begins is seen as surely as one that comes during it. Installed before
// curses starts, so curses leaves SIGWINCH to us.
#pragma once

namespace velm {

class ResizeSignal {
 public:
  ResizeSignal();
  ~ResizeSignal();
  ResizeSignal(const ResizeSignal&) = delete;
  ResizeSignal& operator=(const ResizeSignal&) = delete;

  // Readable after a change of size.
  int Fd() const;
  // Whether the size changed since the last call.
  bool Take();
};

}  // namespace velm
