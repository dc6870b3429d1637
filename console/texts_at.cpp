// Texts at places on the screen, and the half-block frame.
#include "console/texts_at.h"

#include <string>

#include "console/kit.h"

namespace velm {

void PrintAt(TextScreen& screen, std::span<const TextAt> texts) {
  for (const TextAt& t : texts) {
    // Each centred text is placed by its own length, so rows of different lengths start in
    // different columns.
    screen.Locate(t.row, t.col == kCentred ? Kit::CentreColumn(static_cast<int>(t.text.size())) : t.col);
    screen.Print(t.text);
  }
}

void PrintAt(TextScreen& screen, std::initializer_list<TextAt> texts) {
  PrintAt(screen, std::span<const TextAt>(texts.begin(), texts.size()));
}

void DrawHalfBlockFrame(TextScreen& screen, int top, int left, int bottom, int right) {
  constexpr char kLowerHalf = '\xDC', kLeftHalf = '\xDD', kRightHalf = '\xDE', kUpperHalf = '\xDF';
  // Both edge columns count: left 10 and right 20 give 11 characters. The right column must not
  // lie before the left.
  const auto width = static_cast<std::size_t>(right - left + 1);
  const std::string lower(width, kLowerHalf), upper(width, kUpperHalf);
  const std::string left_side(1, kLeftHalf), right_side(1, kRightHalf);
  PrintAt(screen, {{top, left, lower}});
  // The corners belong to the top and bottom rows, so for rows 5 to 8 the sides fill only 6 and 7.
  for (int row = top + 1; row < bottom; ++row) {
    PrintAt(screen, {{row, left, left_side}, {row, right, right_side}});
  }
  PrintAt(screen, {{bottom, left, upper}});
}

}  // namespace velm
