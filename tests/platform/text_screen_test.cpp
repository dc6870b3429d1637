// The text screen model: positions, writing, wrapping, scrolling, clearing and the bell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/text_screen.h"

namespace velm {
namespace {

// Columns 78, 79 and 80 take a, b and c, so d lands in row 4, column 1 and leaves the cursor in
// column 2. The background keeps only the low three bits of 9, which is 1, but the border keeps 9.
TEST(TextScreen, PrintWritesInTheCurrentColoursAndWrapsAtColumn80) {
  RunTimeErrors errors;
  TextScreen s(errors);
  s.SetColours(14, 9, 9);
  s.Locate(3, 78);
  s.Print("abcd");
  EXPECT_EQ(s.Text(3, 78, 3), "abc");
  EXPECT_EQ(s.At(4, 1).ch, 'd');
  EXPECT_EQ(s.At(4, 1).fg, 14);
  EXPECT_EQ(s.At(4, 1).bg, 1);  // light blue shows as blue
  EXPECT_EQ(s.CursorRow(), 4);
  EXPECT_EQ(s.CursorCol(), 2);
  EXPECT_EQ(s.Border(), 9);
}

// Long texts with bells in them, printed at once, across row ends and off the last row: cell
// for cell what printing one character after the other on a plain grid gives.
TEST(TextScreen, PrintingAtOnceIsPrintingCharacterByCharacter) {
  RunTimeErrors errors;
  TextScreen s(errors);
  // A second, deliberately simple model of the screen, filled without calling TextScreen, to
  // compare against.
  std::vector<std::vector<char>> grid(TextScreen::kRows, std::vector<char>(TextScreen::kCols, ' '));
  // Six cells remain in row 23. The text has 7 bells and 243 visible characters: 6, then 80, then
  // 80 fill rows 23 to 25, the screen scrolls once, and the last 77 leave the cursor in row 25,
  // column 78.
  int row = 23, col = 75, bells = 0;
  s.Locate(row, col);
  std::string text;
  // The visible characters run from code 33 to 122, so none is a space that could pass for an
  // unwritten cell.
  for (int i = 0; i < 250; ++i) text.push_back(i % 37 == 5 ? '\a' : static_cast<char>('!' + i % 90));
  s.Print(text);
  for (const char c : text) {
    if (c == '\a') {
      ++bells;
      continue;
    }
    grid[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)] = c;
    // The wrap comes as soon as column 80 is filled, not with the next character, so a full last
    // row scrolls at once.
    if (++col > TextScreen::kCols) {
      col = 1;
      if (++row > TextScreen::kRows) {
        grid.erase(grid.begin());
        grid.emplace_back(TextScreen::kCols, ' ');
        row = TextScreen::kRows;
      }
    }
  }
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    const auto& line = grid[static_cast<std::size_t>(r - 1)];
    EXPECT_EQ(s.RowText(r), std::string(line.begin(), line.end())) << "row " << r;
  }
  EXPECT_EQ(s.CursorRow(), row);
  EXPECT_EQ(s.CursorCol(), col);
  EXPECT_EQ(s.TakeBells(), bells);
}

// The text itself fits in row 25; the line end is what pushes it up to row 24 and "top" off the
// screen.
TEST(TextScreen, LineEndOnTheLastRowScrolls) {
  RunTimeErrors errors;
  TextScreen s(errors);
  s.Locate(1, 1);
  s.Print("top");
  s.Locate(25, 1);
  s.PrintLine("bottom");
  EXPECT_EQ(s.Text(1, 1, 3), "   ");
  EXPECT_EQ(s.Text(24, 1, 6), "bottom");
  EXPECT_EQ(s.CursorRow(), 25);
  EXPECT_EQ(s.CursorCol(), 1);
}

TEST(TextScreen, BellMovesNothingAndPositionsOffTheScreenAreRunTimeErrors) {
  RunTimeErrors errors;
  int trapped = 0;
  // This handler returns, so Locate carries on after the error and must still leave the cursor
  // alone.
  errors.Install([&](const RunTimeError& e) {
    EXPECT_EQ(e.kind, RunTimeErrorKind::ScreenPosition);
    ++trapped;
  });
  TextScreen s(errors);
  s.Locate(2, 22);
  s.Print("\a");
  EXPECT_EQ(s.CursorCol(), 22);
  EXPECT_EQ(s.TakeBells(), 1);
  // Taking the bells also resets the count, so a second call finds none.
  EXPECT_EQ(s.TakeBells(), 0);
  // Each pair is one step outside rows 1 to 25 or columns 1 to 80.
  for (auto [r, c] : {std::pair{0, 1}, {26, 1}, {1, 0}, {1, 81}}) s.Locate(r, c);
  EXPECT_EQ(trapped, 4);
  EXPECT_EQ(s.CursorRow(), 2);
  EXPECT_EQ(s.CursorCol(), 22);
}

TEST(TextScreen, ClearFillsInTheCurrentColoursAndHomesTheCursor) {
  RunTimeErrors errors;
  TextScreen s(errors);
  s.Locate(5, 5);
  s.Print("x");
  // Set after the "x" was printed, so a cell that Clear missed would show its old colours.
  s.SetColours(15, 0, 0);
  s.Clear();
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c) ASSERT_EQ(s.At(r, c), (Cell{' ', 15, 0}));
  EXPECT_EQ(s.CursorRow(), 1);
  EXPECT_EQ(s.CursorCol(), 1);
}

}  // namespace
}  // namespace velm
