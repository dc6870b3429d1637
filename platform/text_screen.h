// The 80 x 25 text screen of the PC, as a plain value: cells of a code page 437 character with a
// foreground (0-15) and a background (0-7, the set value AND 7), the border colour, the cursor,
// the current colours and the bell. Programs and tests read and write only this; the terminal
// presents it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/run_time_errors.h"

namespace velm {

struct Cell {
  unsigned char ch = ' ';
  std::uint8_t fg = 7;
  std::uint8_t bg = 0;
  bool operator==(const Cell&) const = default;
};

class TextScreen {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;

  explicit TextScreen(RunTimeErrors& errors) : errors_(errors) {}

  // LOCATE: rows and columns from 1. A position outside the screen is a run-time error and
  // leaves the cursor where it was.
  void Locate(int row, int col);
  // COLOR foreground, background, border. Values outside 0-15 are a run-time error.
  void SetColours(int foreground, int background, int border);
  // PRINT without a line end: each byte is put at the cursor in the current colours. Byte 7
  // rings the bell and moves nothing. Writing past column 80 goes on at column 1 of the next
  // row; a line end or wrap on the last row scrolls the screen up by one.
  void Print(std::string_view text);
  // A line end: the cursor goes to column 1 of the next row (scrolling on the last row).
  void NewLine();
  void PrintLine(std::string_view text) { Print(text); NewLine(); }
  // Puts back what `saved` (a copy taken earlier) held: cells, cursor, colours; bells stay.
  void RestoreFrom(const TextScreen& saved);
  // CLS: every cell blank in the current colours, cursor at row 1, column 1.
  void Clear();
  // SCREEN 0: the 80 x 25 colour text mode. The screen is always in it; selecting it again
  // changes nothing.
  void TextMode() { ++text_mode_calls_; }
  void SetCursorVisible(bool visible) {
    if (cursor_visible_ != visible) ++generation_;
    cursor_visible_ = visible;
  }

  int CursorRow() const { return row_; }
  int CursorCol() const { return col_; }
  bool CursorVisible() const { return cursor_visible_; }
  int Foreground() const { return fg_; }
  int Background() const { return bg_; }
  int Border() const { return border_; }

  // The cell at a row and column from 1 (both must be on the screen).
  const Cell& At(int row, int col) const { return cells_[Index(row, col)]; }
  // The characters of `length` cells from (row, col) on, as bytes; stops at the row's end.
  std::string Text(int row, int col, int length) const;
  std::string RowText(int row) const { return Text(row, 1, kCols); }

  // Bells rung since the terminal last took them.
  int TakeBells() { int b = bells_; bells_ = 0; return b; }
  int PendingBells() const { return bells_; }
  // Grows on every change of cells, cursor, colours of the border, or bell: the terminal
  // presents only when it moved.
  std::uint64_t Generation() const { return generation_; }

 private:
  static int Index(int row, int col) { return (row - 1) * kCols + (col - 1); }
  void Put(unsigned char ch);
  void Advance();
  void ScrollUp();

  RunTimeErrors& errors_;
  std::array<Cell, kRows * kCols> cells_{};
  int row_ = 1, col_ = 1;
  int fg_ = 7, bg_ = 0, border_ = 0;
  bool cursor_visible_ = true;
  int bells_ = 0;
  int text_mode_calls_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace velm
