// Texts drawn from a list of rows: each at its place or centred, in order, the cursor behind
// the last; and the half-block frame of the record screens.
#include "console/texts_at.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/run_time_errors.h"

namespace velm {
namespace {

TEST(TextsAt, EachTextAtItsPlaceInOrderTheCursorBehindTheLast) {
  RunTimeErrors errors;
  TextScreen screen(errors);
  const std::string later = "over";
  PrintAt(screen, {{3, 5, "first"}, {4, kCentred, "MIDDLE"}, {3, 7, later}});
  EXPECT_EQ(screen.Text(3, 5, 6), "fiover");
  EXPECT_EQ(screen.Text(4, 37, 6), "MIDDLE");
  EXPECT_EQ(screen.CursorRow(), 3);
  EXPECT_EQ(screen.CursorCol(), 11);

  const std::string_view lines[] = {"one", "two"};
  PrintAt(screen, LinesFrom(10, 20, lines));
  EXPECT_EQ(screen.Text(10, 20, 3), "one");
  EXPECT_EQ(screen.Text(11, 20, 3), "two");
  EXPECT_EQ(errors.Count(), 0);
}

TEST(TextsAt, HalfBlockFrameHasItsCornersWhereTold) {
  RunTimeErrors errors;
  TextScreen screen(errors);
  DrawHalfBlockFrame(screen, 2, 7, 5, 10);
  const std::string lower(4, '\xDC'), upper(4, '\xDF');
  EXPECT_EQ(screen.Text(2, 7, 4), lower);
  EXPECT_EQ(screen.Text(3, 7, 4), "\xDD  \xDE");
  EXPECT_EQ(screen.Text(4, 7, 4), "\xDD  \xDE");
  EXPECT_EQ(screen.Text(5, 7, 4), upper);
  EXPECT_EQ(screen.RowText(6), std::string(TextScreen::kCols, ' '));
  EXPECT_EQ(screen.CursorRow(), 5);
  EXPECT_EQ(screen.CursorCol(), 11);
}

}  // namespace
}  // namespace velm
