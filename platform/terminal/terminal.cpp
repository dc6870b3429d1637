// The key wait: present, read, decode; the notice for a terminal that is too small.
#include "platform/terminal/terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace velm {

Terminal::Terminal(TextScreen& screen)
    : presenter_(session_.ColourMode()),
      reader_(session_),
      decoder_(reader_, CursesSession::kEscapeDelayMs),
      screen_(screen) {}

InputEvent Terminal::CursesReader::Read(int timeout_ms) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    // What curses has read ahead comes first; it waits for the rest of an escape sequence
    // itself (the escape delay).
    wtimeout(stdscr, 0);
    wint_t ch = 0;
    const int got = wget_wch(stdscr, &ch);
    if (got == KEY_CODE_YES) {
      if (ch == KEY_RESIZE) continue;  // curses' own note of a resize we report below
      return {InputEvent::Kind::CursesKey, static_cast<int>(ch)};
    }
    if (got != ERR) return {InputEvent::Kind::Character, session_.AsTyped(static_cast<int>(ch))};
    if (session_.TakeResize()) return {InputEvent::Kind::CursesKey, KEY_RESIZE};

    int wait_ms = -1;
    if (timeout_ms >= 0) {
      wait_ms =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (wait_ms <= 0) return {InputEvent::Kind::Nothing, 0};
    }
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {session_.ResizeFd(), POLLIN, 0}};
    const int ready = ::poll(fds, 2, wait_ms);
    if (ready == 0) return {InputEvent::Kind::Nothing, 0};
    if (ready < 0 && errno != EINTR) throw std::runtime_error("cannot read the keyboard");
    // Hung up (with SIGHUP ignored, or it would have ended us) and curses found nothing more
    // to read above: no key will ever come.
    if (ready > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL))) {
      throw std::runtime_error("the terminal has gone away");
    }
  }
}

bool Terminal::PresentNow() {
  const bool fits = Presenter::FitOf(LINES, COLS, screen_) != Presenter::Fit::TooSmall;
  if (fits) {
    presenter_.Present(screen_, redraw_ || notice_shown_);
    notice_shown_ = false;
  } else if (redraw_ || !notice_shown_) {
    presenter_.ShowTooSmall();
    notice_shown_ = true;
  }
  redraw_ = false;
  return fits;
}

std::optional<Key> Terminal::KeyWithin(std::chrono::milliseconds within) {
  PresentNow();
  const KeyDecoder::Input input = decoder_.Next(static_cast<int>(within.count()));
  if (input.resized) redraw_ = true;
  if (input.resized || input.key.IsNone()) return std::nullopt;
  return input.key;
}

Key Terminal::WaitForKey() {
  for (;;) {
    const bool fits = PresentNow();
    KeyDecoder::Input input = decoder_.Next();
    if (input.resized) {
      redraw_ = true;
      continue;
    }
    // Ctrl-Z suspends the program wherever it waits, as in any terminal program; it is never
    // a key (what the operator types at the shell meanwhile is the shell's).
    if (input.key == Key('\x1a')) {
      if (session_.Suspend()) redraw_ = true;
      continue;
    }
    // Ctrl-C is the break wherever the program waits: the program ends at it, notice or not.
    if (fits || input.key == Key('\x03')) return input.key;
    // The operator cannot see what a key would act on; only the way out is taken. The programs
    // wait for keys only between file operations, so ending here leaves nothing half-done.
    if (input.key == key::kEsc) throw EndedAtTheNotice();
  }
}

}  // namespace velm
