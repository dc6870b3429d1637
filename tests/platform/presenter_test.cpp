// How much of the 80 x 25 screen a terminal shows: all of it, rows 1 to 24 on a terminal of 24
// rows while row 25 is blank, or the notice.
#include "platform/terminal/presenter.h"

#include <gtest/gtest.h>

#include "platform/run_time_errors.h"
#include "platform/text_screen.h"

namespace velm {
namespace {

using Fit = Presenter::Fit;

TEST(PresenterFit, TwentyFourRowsDoWhileRow25IsBlank) {
  enum class Row25 { Blank, BlankInColour, ZeroAndFF, Text };
  const struct {
    int lines, cols;
    Row25 row25;
    Fit fit;
  } cases[] = {
      {25, 80, Row25::Text, Fit::Whole},          {30, 100, Row25::Text, Fit::Whole},
      {24, 80, Row25::Blank, Fit::AllButRow25},   {24, 120, Row25::BlankInColour, Fit::AllButRow25},
      {24, 80, Row25::ZeroAndFF, Fit::AllButRow25}, {24, 80, Row25::Text, Fit::TooSmall},
      {23, 80, Row25::Blank, Fit::TooSmall},      {25, 79, Row25::Blank, Fit::TooSmall},
      {24, 79, Row25::Blank, Fit::TooSmall},
  };
  for (const auto& c : cases) {
    RunTimeErrors errors;
    TextScreen screen(errors);
    screen.SetColours(14, 1, 1);
    screen.Clear();
    screen.Locate(24, 1);
    screen.Print("row 24 is shown");
    screen.Locate(25, 1);
    if (c.row25 == Row25::BlankInColour) {
      screen.SetColours(0, 7, 1);
      screen.Print("      ");
    }
    if (c.row25 == Row25::ZeroAndFF) screen.Print(std::string("\0\xff", 2));
    if (c.row25 == Row25::Text) {
      screen.Locate(25, 79);
      screen.Print("x");  // a single character near the far end is enough
    }
    EXPECT_EQ(Presenter::FitOf(c.lines, c.cols, screen), c.fit)
        << c.lines << " x " << c.cols << " row 25 kind " << static_cast<int>(c.row25);
  }
}

}  // namespace
}  // namespace velm
