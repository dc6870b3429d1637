// The way out on a termination signal (SIGTERM, SIGHUP, SIGINT, SIGQUIT): the handler removes
// the work files that were never put in place (platform/pending_work_file.h), writes
// bytes prepared in advance that put the terminal back (clear the screen, leave the alternate
// screen, show the cursor, plain attributes), restores the terminal modes saved at the start
// and ends the process by the signal's own default action, so that a parent sees which signal
// ended it. A terminal that does not take the bytes (stopped output, a stalled connection) is
// given a quarter of a second and never waited on beyond it. Everything the handler does is
// async-signal-safe; it neither allocates nor calls curses. While a data file is being changed
// the signals are held back (platform/signal_deferral.h) and this handler runs when the change
// is complete.
#pragma once

#include <termios.h>

#include <string_view>

namespace velm {

class SignalRestore {
 public:
  // Installs the handler for those of the four signals that are not ignored. `tty_fd` is the
  // terminal whose modes are put back (-1: none), `out_fd` where the reset bytes go.
  SignalRestore(int tty_fd, int out_fd);
  // Puts back the handlers that were there before.
  ~SignalRestore();
  SignalRestore(const SignalRestore&) = delete;
  SignalRestore& operator=(const SignalRestore&) = delete;

  // The terminal modes to put back (taken before curses changes them).
  void SaveModes(const termios& modes);
  // The bytes that restore the screen; replaces earlier ones (at most kMaxResetBytes).
  void SetResetBytes(std::string_view bytes);
  // After the terminal was restored the normal way: the handler only ends the process (by the
  // signal).
  void Disarm();

  static constexpr std::size_t kMaxResetBytes = 512;
};

}  // namespace velm
