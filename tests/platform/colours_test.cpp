// The PC colours on 8- and 16-colour terminals: every foreground on every background must show
// as itself, in a pair of its own, within the pairs the terminal has.
#include "platform/terminal/colours.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>

namespace velm::colours {
namespace {

// The curses (ANSI) number of each PC colour 0-7: 0 black, 4 blue, 2 green, 6 cyan, 1 red,
// 5 magenta, 3 brown (yellow), 7 white.
constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};

TEST(Colours, ModeFollowsWhatTheTerminalHas) {
  const struct {
    bool has;
    int colours, pairs;
    Mode mode;
  } cases[] = {{true, 256, 65536, Mode::Sixteen},     {true, 16, 256, Mode::Sixteen},
               {true, 8, 64, Mode::EightWithBold},    {true, 16, 64, Mode::EightWithBold},
               {true, 8, 32, Mode::Monochrome},       {false, 0, 0, Mode::Monochrome}};
  for (const auto& c : cases)
    EXPECT_EQ(ChooseMode(c.has, c.colours, c.pairs), c.mode) << c.colours << " " << c.pairs;
}

TEST(Colours, EveryCombinationShowsItselfInAPairOfItsOwn) {
  for (Mode mode : {Mode::Sixteen, Mode::EightWithBold}) {
    std::map<int, std::pair<int, int>> owner;  // pair -> the colours shown through it
    for (int fg = 0; fg < 16; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        const Style s = CellStyle(fg, bg, mode);
        ASSERT_GE(s.pair, 0);
        ASSERT_LT(s.pair, PairCount(mode));
        EXPECT_FALSE(s.reverse);
        const PairColours pc = ColoursOfPair(s.pair, mode);
        // What the terminal shows: the pair's colours, bold making an 8-colour terminal's
        // foreground bright.
        const int shown_fg = pc.fg + (s.bold ? 8 : 0);
        const int want_fg = kAnsi[fg & 7] + (fg >= 8 ? 8 : 0);
        EXPECT_EQ(shown_fg, want_fg) << "fg " << fg << " bg " << bg;
        EXPECT_EQ(pc.bg, kAnsi[bg]) << "fg " << fg << " bg " << bg;
        EXPECT_EQ(s.bold, mode == Mode::EightWithBold && fg >= 8);
        // A pair shared (by fg 1 and 9 on an 8-colour terminal) must mean the same colours.
        const std::pair<int, int> colours{pc.fg, pc.bg};
        const auto [it, fresh] = owner.emplace(s.pair, colours);
        if (!fresh) {
          EXPECT_EQ(it->second, colours) << "pair " << s.pair;
        }
      }
    }
    EXPECT_EQ(owner.size(), mode == Mode::Sixteen ? 128u : 64u);
  }
}

TEST(Colours, PairZeroIsWhiteOnBlack) {
  // Curses is told that pair 0 is white on black; the 64 pairs of TERM=linux depend on it.
  for (Mode mode : {Mode::Sixteen, Mode::EightWithBold}) {
    EXPECT_EQ(CellStyle(7, 0, mode).pair, 0);
    EXPECT_EQ(ColoursOfPair(0, mode).fg, 7);
    EXPECT_EQ(ColoursOfPair(0, mode).bg, 0);
  }
  EXPECT_EQ(PairCount(Mode::EightWithBold), 64);
}

TEST(Colours, BorderShowsItsColour) {
  const struct {
    Mode mode;
    int border, bg;
  } cases[] = {{Mode::Sixteen, 1, 4},       {Mode::Sixteen, 9, 12},      {Mode::Sixteen, 14, 11},
               {Mode::EightWithBold, 1, 4}, {Mode::EightWithBold, 9, 4}, {Mode::EightWithBold, 0, 0}};
  for (const auto& c : cases) {
    const Style s = BorderStyle(c.border, c.mode);
    ASSERT_LT(s.pair, PairCount(c.mode));
    EXPECT_EQ(ColoursOfPair(s.pair, c.mode).bg, c.bg) << c.border;
  }
}

TEST(Colours, WithoutColourTheMonochromeRuleTellsTheRolesApart) {
  const struct {
    const char* role;
    int fg, bg;
    bool bold, reverse;
  } cases[] = {
      // The kit's roles on a colour setting, and a frame.
      {"normal text: yellow on blue", 14, 1, true, false},
      {"field filler: light cyan on blue", 11, 1, false, false},
      {"entered text: bright white on blue", 15, 1, true, false},
      {"highlighted default: bright white on cyan", 15, 3, true, true},
      {"frame: light red on blue", 12, 1, false, false},
      // On a monochrome setting the palette has done it already.
      {"bright white on black", 15, 0, true, false},
      {"white on black", 7, 0, false, false},
      {"black on white", 0, 7, false, true},
  };
  for (const auto& c : cases) {
    const Style s = CellStyle(c.fg, c.bg, Mode::Monochrome);
    EXPECT_EQ(s.pair, 0) << c.role;
    EXPECT_EQ(s.bold, c.bold) << c.role;
    EXPECT_EQ(s.reverse, c.reverse) << c.role;
  }
  // The blue border of every screen is plain black around a larger terminal.
  EXPECT_FALSE(BorderStyle(9, Mode::Monochrome).reverse);
}

}  // namespace
}  // namespace velm::colours
