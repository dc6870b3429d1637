// The 16 PC colours on a curses terminal: which curses colours and colour pair a cell's
// foreground and background become, and whether bold stands in for the bright half.
//
// Curses numbers its colours in the ANSI order (1 red, 4 blue), the PC in its own (1 blue,
// 4 red). A terminal of 16 colours or more shows the bright colours 8-15 directly; one of 8
// shows a bright foreground as its dark colour in bold, which the Linux console and most
// emulators draw bright. Pair 0 is white on black (curses is told so), so the 64 foreground and
// background combinations of an 8-colour terminal fit the 64 pairs of TERM=linux.
#pragma once

namespace velm::colours {

enum class Mode {
  Sixteen,        // bright colours directly: needs 16 colours and kSixteenPairs pairs
  EightWithBold,  // bright foregrounds through bold: needs 8 colours and kEightPairs pairs
  Monochrome,     // no colour: the package's monochrome rule in bold and reverse (colours.cpp)
};

inline constexpr int kSixteenPairs = 16 * 8 + 8;  // 16 on 8 for cells, 8 bright border colours
inline constexpr int kEightPairs = 8 * 8;

Mode ChooseMode(bool has_colours, int colours, int pairs);

// The curses (ANSI) colour of a PC colour 0-15, in a mode's range (bright colours only in
// Sixteen).
short CursesColour(int pc_colour, Mode mode);

struct Style {
  short pair = 0;
  bool bold = false;
  bool reverse = false;
};

// A cell of PC foreground 0-15 on background 0-7.
Style CellStyle(int fg, int bg, Mode mode);
// The blank cells around the 80 x 25 area in the border colour 0-15.
Style BorderStyle(int border, Mode mode);

struct PairColours {
  short fg, bg;
};
// What each pair 1 .. PairCount(mode) - 1 must be initialised to (pair 0 is white on black).
int PairCount(Mode mode);
PairColours ColoursOfPair(int pair, Mode mode);

}  // namespace velm::colours
