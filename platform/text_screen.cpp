// The text screen model: cursor movement, writing, wrapping, scrolling and clearing.
#include "platform/text_screen.h"

#include <algorithm>

namespace velm {

// Keeps the cells, the cursor counted from 1 and the current colours in step, and moves the
// generation on when something visible changes. Text enters through Print, which copies runs
// straight into the cells and leaves a row's last column to Put; from there Advance, NewLine and,
// on the bottom row, ScrollUp carry the cursor on. Positions and colours out of range are raised
// before any member is changed.
void TextScreen::Locate(int row, int col) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) {
    errors_.Raise(RunTimeErrorKind::ScreenPosition,
                  "screen position " + std::to_string(row) + "," + std::to_string(col));
    return;
  }
  row_ = row;
  col_ = col;
  ++generation_;
}

void TextScreen::SetColours(int foreground, int background, int border) {
  if (foreground < 0 || foreground > 15 || background < 0 || background > 15 || border < 0 || border > 15) {
    errors_.Raise(RunTimeErrorKind::IllegalValue, "colour out of range");
    return;
  }
  fg_ = foreground;
  bg_ = background;
  // New text colours show only in cells written later, so the border alone counts as a change
  // here; the comparison must precede the assignment.
  if (border_ != border) ++generation_;
  border_ = border;
}

void TextScreen::Print(std::string_view text) {
  const Cell colours{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_ & 7)};
  while (!text.empty()) {
    // What fits on the cursor's row up to a bell goes into the cells at once; the last
    // character of a row goes through Put, which moves on to the next row.
    const std::size_t room = static_cast<std::size_t>(kCols - col_);
    // At column 78 room is 2: columns 78 and 79 are filled and the cursor stops at 80. Room is
    // then 0, so the next character falls through to Put, and col_ never passes 80.
    std::size_t n = 0;
    while (n < text.size() && n < room && text[n] != '\a') ++n;
    if (n > 0) {
      Cell* cell = &cells_[static_cast<std::size_t>(Index(row_, col_))];
      for (std::size_t i = 0; i < n; ++i) {
        cell[i] = colours;
        cell[i].ch = static_cast<unsigned char>(text[i]);
      }
      col_ += static_cast<int>(n);
      ++generation_;
      text.remove_prefix(n);
      continue;
    }
    const auto ch = static_cast<unsigned char>(text.front());
    text.remove_prefix(1);
    if (ch == 7) {
      ++bells_;
      ++generation_;
      continue;
    }
    Put(ch);
  }
}

void TextScreen::Put(unsigned char ch) {
  Cell& cell = cells_[Index(row_, col_)];
  cell.ch = ch;
  cell.fg = static_cast<std::uint8_t>(fg_);
  cell.bg = static_cast<std::uint8_t>(bg_ & 7);
  ++generation_;
  Advance();
}

void TextScreen::Advance() {
  if (col_ < kCols) {
    ++col_;
    return;
  }
  NewLine();
}

void TextScreen::NewLine() {
  col_ = 1;
  if (row_ < kRows) {
    ++row_;
  } else {
    ScrollUp();
  }
  ++generation_;
}

void TextScreen::ScrollUp() {
  // Each row lands 80 cells before its source, so copying front to back reads every cell before it
  // is overwritten.
  std::copy(cells_.begin() + kCols, cells_.end(), cells_.begin());
  const Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_ & 7)};
  std::fill(cells_.end() - kCols, cells_.end(), blank);
}

void TextScreen::Clear() {
  const Cell blank{' ', static_cast<std::uint8_t>(fg_), static_cast<std::uint8_t>(bg_ & 7)};
  cells_.fill(blank);
  row_ = 1;
  col_ = 1;
  ++generation_;
}

std::string TextScreen::Text(int row, int col, int length) const {
  std::string out;
  if (row < 1 || row > kRows || col < 1 || col > kCols) return out;
  // Asking for 10 cells from column 78 yields 3; a length of zero yields an empty string.
  for (int c = col; c < col + length && c <= kCols; ++c) out.push_back(static_cast<char>(At(row, c).ch));
  return out;
}

void TextScreen::RestoreFrom(const TextScreen& saved) {
  cells_ = saved.cells_;
  row_ = saved.row_;
  col_ = saved.col_;
  fg_ = saved.fg_;
  bg_ = saved.bg_;
  border_ = saved.border_;
  cursor_visible_ = saved.cursor_visible_;
  // Counted on rather than copied from `saved`, whose older number could match one already
  // presented and hide the change.
  ++generation_;
}

}  // namespace velm
