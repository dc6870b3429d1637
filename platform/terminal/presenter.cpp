// Drawing the text screen with curses.
#include "platform/terminal/presenter.h"

#include <langinfo.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

#include "platform/cp437.h"

namespace velm {
namespace {

// Whether the terminal can show `ch` in one cell under the current locale.
bool Showable(char32_t ch, bool utf8) {
  const auto wc = static_cast<wchar_t>(ch);
  if (wcwidth(wc) != 1) return false;
  if (utf8) return true;
  char buf[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(buf, wc, &state) != static_cast<std::size_t>(-1);
}

}  // namespace

Presenter::Presenter(colours::Mode mode) : mode_(mode) {
  const bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    const char32_t ch = cp437::ToUnicode(byte);
    if (Showable(ch, utf8)) {
      glyphs_[byte] = {static_cast<wchar_t>(ch), A_NORMAL};
      continue;
    }
    const cp437::Fallback fb = cp437::FallbackFor(byte);
    if (fb.acs != 0) {
      // Curses puts its own ASCII stand-in in the table when the terminal has no line set.
      const chtype acs = NCURSES_ACS(fb.acs);
      glyphs_[byte] = {static_cast<wchar_t>(acs & A_CHARTEXT), static_cast<attr_t>(acs & A_ATTRIBUTES)};
    } else {
      glyphs_[byte] = {static_cast<wchar_t>(fb.ascii), A_NORMAL};
    }
  }
}

Presenter::Fit Presenter::FitOf(int lines, int cols, const TextScreen& screen) {
  if (cols < TextScreen::kCols || lines < TextScreen::kRows - 1) return Fit::TooSmall;
  if (lines >= TextScreen::kRows) return Fit::Whole;
  for (int c = 1; c <= TextScreen::kCols; ++c) {
    const unsigned char ch = screen.At(TextScreen::kRows, c).ch;
    if (ch != ' ' && ch != 0 && ch != 255) return Fit::TooSmall;  // 0 and 255 show blank too
  }
  return Fit::AllButRow25;
}

void Presenter::PutCell(int row, int col, const Glyph& glyph, const colours::Style& style) {
  attr_t attr = glyph.attr;
  if (style.bold) attr |= A_BOLD;
  if (style.reverse) attr |= A_REVERSE;
  const wchar_t text[2] = {glyph.ch, L'\0'};
  cchar_t cc;
  setcchar(&cc, text, attr, style.pair, nullptr);
  // The bottom right cell of the terminal reports an error (the cursor cannot move on), but
  // the cell is drawn.
  mvwadd_wch(stdscr, row, col, &cc);
}

void Presenter::Present(TextScreen& screen, bool force) {
  const int rows = std::min(LINES, TextScreen::kRows);
  // A cursor on a row the terminal does not show is not shown.
  const bool cursor_visible = screen.CursorVisible() && screen.CursorRow() <= rows;
  if (!force && presented_generation_ == screen.Generation() && cursor_shown_ == cursor_visible) return;

  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= TextScreen::kCols; ++c) {
      const Cell& cell = screen.At(r, c);
      PutCell(r - 1, c - 1, glyphs_[cell.ch], colours::CellStyle(cell.fg, cell.bg, mode_));
    }
  }
  const colours::Style border = colours::BorderStyle(screen.Border(), mode_);
  const Glyph blank{L' ', A_NORMAL};
  for (int r = 0; r < LINES; ++r) {
    for (int c = r < rows ? TextScreen::kCols : 0; c < COLS; ++c) PutCell(r, c, blank, border);
  }

  // curs_set goes out at once: hide the cursor before the drawing, show it after, so that it
  // never shows anywhere but where the program put it.
  const bool show = cursor_shown_ != cursor_visible && cursor_visible;
  if (cursor_shown_ != cursor_visible && !cursor_visible) curs_set(0);
  cursor_shown_ = cursor_visible;
  wmove(stdscr, std::min(screen.CursorRow(), rows) - 1, screen.CursorCol() - 1);
  wnoutrefresh(stdscr);
  doupdate();
  if (show) curs_set(1);
  for (int bells = screen.TakeBells(); bells > 0; --bells) beep();
  presented_generation_ = screen.Generation();
}

void Presenter::ShowTooSmall() {
  const std::string notice = "This program needs a terminal of at least " +
                             std::to_string(TextScreen::kCols) + " x " + std::to_string(TextScreen::kRows) +
                             " (now " + std::to_string(COLS) + " x " + std::to_string(LINES) +
                             "). Please enlarge the window, or press ESC or Ctrl-C " + "to end the program.";
  werase(stdscr);
  // Word-wrapped to the width there is.
  int row = 0;
  std::size_t pos = 0;
  const auto width = static_cast<std::size_t>(COLS > 0 ? COLS : 1);
  while (pos < notice.size() && row < LINES) {
    std::size_t len = std::min(width, notice.size() - pos);
    if (pos + len < notice.size()) {
      const std::size_t space = notice.rfind(' ', pos + len);
      if (space != std::string::npos && space > pos) len = space - pos;
    }
    mvwaddnstr(stdscr, row++, 0, notice.c_str() + pos, static_cast<int>(len));
    pos += len;
    while (pos < notice.size() && notice[pos] == ' ') ++pos;
  }
  curs_set(0);
  cursor_shown_ = false;
  wnoutrefresh(stdscr);
  doupdate();
  presented_generation_.reset();
}

}  // namespace velm
