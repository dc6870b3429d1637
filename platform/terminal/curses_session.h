// The life of the terminal under curses: taking it over (alternate screen, no echo, raw keys
// so that Ctrl-C is a key, ENTER as 13, a short escape delay, the keypad on, colours) and
// giving it back as it was, the program's last screen cleared, on a normal end, an error
// unwinding past it, or a termination signal.
#pragma once

#include <curses.h>

#include <cstddef>
#include <string>

#include "platform/terminal/colours.h"
#include "platform/terminal/resize_signal.h"
#include "platform/terminal/signal_restore.h"

namespace velm {

class CursesSession {
 public:
  // How long curses waits after an ESC for the rest of an escape sequence: short enough that
  // ESC alone reaches the program at once, long enough for a sequence sent in one piece.
  static constexpr int kEscapeDelayMs = 25;

  // Takes over the terminal on standard input and output; throws std::runtime_error when
  // curses cannot start on it (an unknown TERM, say) or it cannot place the cursor (TERM=dumb).
  CursesSession();
  ~CursesSession();
  CursesSession(const CursesSession&) = delete;
  CursesSession& operator=(const CursesSession&) = delete;

  colours::Mode ColourMode() const { return mode_; }
  // Readable when the terminal's size may have changed.
  int ResizeFd() const { return resize_.Fd(); }
  // Whether the size changed since the last call; if so curses has taken the new size.
  bool TakeResize();
  // Gives the terminal back, its screen cleared; later calls do nothing.
  void Restore();
  // Ctrl-Z: gives the terminal back as it was before the program (its own screen, the modes,
  // the cursor) and stops the program's process group, as the shell's suspend key does, until
  // it is continued (fg); then takes the terminal again at its size then, to be drawn whole.
  // False, with nothing done, when the suspend signal is ignored (no shell to come back from).
  bool Suspend();
  // A typed character as the operator typed it. Keys typed before the terminal was taken over
  // went through its line editing, which turned their ENTER into a line feed: while those are
  // read, a line feed is ENTER again. Keys typed later come raw (a line feed is Ctrl-J).
  int AsTyped(int ch);

 private:
  // Works out what the signal handler writes, and the bytes that clear the screen.
  void PrepareSignalReset();

  std::string clear_;  // clears the screen and puts the cursor at its start
  std::size_t typed_ahead_ = 0;  // bytes of keys typed before the take-over, still to be read
  SignalRestore signals_;
  ResizeSignal resize_;
  SCREEN* screen_ = nullptr;
  colours::Mode mode_ = colours::Mode::Monochrome;
};

}  // namespace velm
