// The key wait: present, read, decode; the notice for a terminal that is too small.
#include "platform/terminal/terminal.h"

namespace velm {

Terminal::Terminal(TextScreen& screen)
    : presenter_(session_.ColourMode()), decoder_(reader_, CursesSession::kEscapeDelayMs), screen_(screen) {}

InputEvent Terminal::CursesReader::Read(int timeout_ms) {
  wtimeout(stdscr, timeout_ms);
  wint_t ch = 0;
  const int got = wget_wch(stdscr, &ch);
  if (got == ERR) return {InputEvent::Kind::Nothing, 0};
  if (got == KEY_CODE_YES) return {InputEvent::Kind::CursesKey, static_cast<int>(ch)};
  return {InputEvent::Kind::Character, static_cast<int>(ch)};
}

std::string Terminal::WaitForKey() {
  for (;;) {
    const bool fits = Presenter::TerminalFits();
    if (fits) {
      presenter_.Present(screen_, redraw_);
      redraw_ = false;
    } else if (redraw_) {
      presenter_.ShowTooSmall();
      redraw_ = false;
    }
    KeyDecoder::Input input = decoder_.Next();
    if (input.resized) {
      session_.PrepareSignalReset();
      redraw_ = true;
      continue;
    }
    if (fits) return std::move(input.key);
  }
}

}  // namespace velm
