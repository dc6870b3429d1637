// Texts at places on the screen, drawn in one call from a list of rows {row, column, text}, and
// the half-block frame the programs draw their record screens in.
#pragma once

#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

#include "platform/text_screen.h"

namespace velm {

// The column that centres the text on its row.
inline constexpr int kCentred = 0;

struct TextAt {
  int row;
  int col;  // or kCentred
  std::string_view text;
};

// Prints each text from its place, in the order given and in the current colours; the cursor
// ends after the last one.
void PrintAt(TextScreen& screen, std::span<const TextAt> texts);
void PrintAt(TextScreen& screen, std::initializer_list<TextAt> texts);

// The lines on the rows from `first_row` down, each from `col` (or centred).
template <class Lines>
std::vector<TextAt> LinesFrom(int first_row, int col, const Lines& lines) {
  std::vector<TextAt> texts;
  int row = first_row;
  for (std::string_view line : lines) texts.push_back({row++, col, line});
  return texts;
}

// A frame of half blocks, its corners at (top, left) and (bottom, right), in the current
// colours; the cursor ends after its bottom line.
void DrawHalfBlockFrame(TextScreen& screen, int top, int left, int bottom, int right);

}  // namespace velm
