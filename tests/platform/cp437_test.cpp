// Code page 437: the glyphs the programs draw with, the way back from typed characters, and
// what a terminal without the glyphs shows.
#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace velm::cp437 {
namespace {

TEST(Cp437, GlyphsOfTheBytesTheProgramsDrawWith) {
  const std::pair<int, char32_t> cases[] = {
      {176, U'\u2591'}, {177, U'\u2592'}, {178, U'\u2593'}, {219, U'\u2588'}, {220, U'\u2584'},
      {221, U'\u258C'}, {222, U'\u2590'}, {223, U'\u2580'}, {1, U'\u263A'},   {7, U'\u2022'},
      {31, U'\u25BC'},  {0, U' '},        {'A', U'A'},      {'~', U'~'},      {127, U'\u2302'},
      {128, U'\u00C7'}, {130, U'\u00E9'}, {158, U'\u20A7'}, {179, U'\u2502'}, {196, U'\u2500'},
      {201, U'\u2554'}, {225, U'\u00DF'}, {254, U'\u25A0'}, {255, U'\u00A0'}};
  for (auto [byte, ch] : cases) EXPECT_EQ(ToUnicode(static_cast<unsigned char>(byte)), ch) << byte;
}

TEST(Cp437, EveryByteHasItsOwnGlyph) {
  // 0 shows blank like the space; nothing else may share a glyph (a slip in the table would).
  std::set<char32_t> seen;
  for (int b = 1; b < 256; ++b)
    EXPECT_TRUE(seen.insert(ToUnicode(static_cast<unsigned char>(b))).second) << b;
}

TEST(Cp437, TypedCharactersComeBackAsTheirBytes) {
  for (int b = 32; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    EXPECT_EQ(FromUnicode(ToUnicode(byte)), byte) << b;
  }
  EXPECT_EQ(FromUnicode(U'\r'), 13);
  EXPECT_EQ(FromUnicode(U'\u263A'), std::nullopt);  // the symbols of 0-31 are not typed
  EXPECT_EQ(FromUnicode(U'\u00C0'), std::nullopt);  // not in the code page
  EXPECT_EQ(FromUnicode(U'\u4E2D'), std::nullopt);
}

TEST(Cp437, FallbacksAreTheClosestPlainCharacters) {
  const struct {
    int byte;
    char acs, ascii;
  } cases[] = {{176, 'a', ':'}, {178, 'a', '#'}, {179, 'x', '|'},  {196, 'q', '-'},
               {201, 'l', '+'}, {217, 'j', '+'}, {219, 0, '#'},    {220, 0, '#'},
               {223, 0, '#'},   {16, 0, '>'},    {25, 0, 'v'},     {130, 0, 'e'},
               {248, 'f', '\''}, {'A', 0, 'A'}};
  for (const auto& c : cases) {
    const Fallback f = FallbackFor(static_cast<unsigned char>(c.byte));
    EXPECT_EQ(f.acs, c.acs) << c.byte;
    EXPECT_EQ(f.ascii, c.ascii) << c.byte;
  }
  for (int b = 0; b < 256; ++b) {
    const Fallback f = FallbackFor(static_cast<unsigned char>(b));
    EXPECT_TRUE(f.ascii >= 32 && f.ascii <= 126) << b;
    // Only the VT100's line-drawing set: a terminal that keeps to it shows any other letter as
    // itself (a frame of 0s).
    if (f.acs != 0) {
      EXPECT_TRUE(f.acs >= '_' && f.acs <= '~') << b;
    }
  }
}

}  // namespace
}  // namespace velm::cp437
