// The PC colour to curses colour and pair mapping.
#include "platform/terminal/colours.h"

#include <array>
#include <utility>

namespace velm::colours {
namespace {

// PC 0 black, 1 blue, 2 green, 3 cyan, 4 red, 5 magenta, 6 brown, 7 white as ANSI numbers.
constexpr std::array<short, 8> kAnsiOf = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int kWhiteOnBlack = 7;  // the index fg 7 on bg 0 has before it trades places with pair 0

// Cells: index bg * width + fg, with white on black and index 0 exchanged.
int CellPair(int fg, int bg, int width) {
  const int index = bg * width + fg;
  if (index == kWhiteOnBlack) return 0;
  if (index == 0) return kWhiteOnBlack;
  return index;
}

// Without colour, the screen shows as the package's monochrome palette would have it: yellow
// becomes bright white, light cyan and light red become white, light blue (the backdrop of every
// screen) becomes black. So a foreground is bright when the palette leaves it bright, and a
// background other than black or blue stands out in reverse, as the cyan of a highlighted
// default would be white: the question in bright, its default in reverse, the filler plain.
bool MonochromeBright(int fg) { return fg == 10 || fg == 13 || fg == 14 || fg == 15; }
bool MonochromeLit(int bg) { return bg != 0 && bg != 1; }

}  // namespace

Mode ChooseMode(bool has_colours, int colours, int pairs) {
  if (!has_colours) return Mode::Monochrome;
  if (colours >= 16 && pairs >= kSixteenPairs) return Mode::Sixteen;
  if (colours >= 8 && pairs >= kEightPairs) return Mode::EightWithBold;
  return Mode::Monochrome;
}

short CursesColour(int pc_colour, Mode mode) {
  const short base = kAnsiOf[static_cast<std::size_t>(pc_colour & 7)];
  if (mode == Mode::Sixteen && pc_colour >= 8) return static_cast<short>(base + 8);
  return base;
}

Style CellStyle(int fg, int bg, Mode mode) {
  fg &= 15;
  bg &= 7;
  switch (mode) {
    case Mode::Sixteen:
      return {static_cast<short>(CellPair(fg, bg, 16)), false, false};
    case Mode::EightWithBold:
      return {static_cast<short>(CellPair(fg & 7, bg, 8)), fg >= 8, false};
    case Mode::Monochrome:
      break;
  }
  return {0, MonochromeBright(fg), MonochromeLit(bg)};
}

Style BorderStyle(int border, Mode mode) {
  border &= 15;
  if (mode == Mode::Sixteen && border >= 8) return {static_cast<short>(16 * 8 + (border - 8)), false, false};
  return CellStyle(7, border & 7, mode);
}

int PairCount(Mode mode) {
  switch (mode) {
    case Mode::Sixteen: return kSixteenPairs;
    case Mode::EightWithBold: return kEightPairs;
    case Mode::Monochrome: break;
  }
  return 1;
}

PairColours ColoursOfPair(int pair, Mode mode) {
  if (mode == Mode::Monochrome) return {7, 0};
  const int width = mode == Mode::Sixteen ? 16 : 8;
  if (mode == Mode::Sixteen && pair >= 16 * 8) {
    return {0, CursesColour(8 + (pair - 16 * 8), mode)};
  }
  int index = pair;
  if (index == 0) index = kWhiteOnBlack;
  else if (index == kWhiteOnBlack) index = 0;
  return {CursesColour(index % width, mode), CursesColour(index / width, mode)};
}

}  // namespace velm::colours
