// UTF-8: where a character starts and how long it is, at the edges of each length, and the
// bytes of a character read back as one character of their length.
#include "platform/utf8.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

TEST(Utf8, CharacterLengthsAtTheEdgesOfEachForm) {
  const struct {
    std::string_view bytes;
    std::size_t length;
  } cases[] = {
      {"A", 1},
      {"\x7F", 1},
      {"\xC2\x80", 2},  // the first two-byte character
      {"\xDF\xBF", 2},
      {"\xC0\xAF", 0},  // overlong two-byte forms
      {"\xC1\xBF", 0},
      {"\xE0\xA0\x80", 3},  // U+0800
      {"\xE0\x9F\xBF", 0},  // overlong three-byte form
      {"\xED\x9F\xBF", 3},  // U+D7FF
      {"\xED\xA0\x80", 0},  // a surrogate
      {"\xEF\xBF\xBF", 3},
      {"\xF0\x90\x80\x80", 4},  // U+10000
      {"\xF0\x8F\xBF\xBF", 0},  // overlong four-byte form
      {"\xF4\x8F\xBF\xBF", 4},  // U+10FFFF
      {"\xF4\x90\x80\x80", 0},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", 0},
      {"\x80", 0},          // a continuation byte on its own
      {"\xE2\x82", 0},      // the text ends inside the character
      {"\xE2\x41\x82", 0},  // a character broken by an ASCII byte
      {"\xFF", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8CharAt(c.bytes, 0), c.length) << testing::PrintToString(c.bytes);
}

TEST(Utf8, EveryCharacterReadsBackAsOneOfItsLength) {
  for (char32_t c : {U'\0', U'A', U'\x7F', U'\x80', U'\u00E9', U'\u07FF', U'\u0800', U'\u2591', U'\uD7FF',
                     U'\uE000', U'\uFFFF', U'\U00010000', U'\U0010FFFF'}) {
    std::string bytes;
    AppendUtf8(bytes, c);
    const std::size_t expected = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    EXPECT_EQ(bytes.size(), expected) << static_cast<unsigned>(c);
    EXPECT_EQ(Utf8CharAt(bytes, 0), expected) << static_cast<unsigned>(c);
  }
}

}  // namespace
}  // namespace velm
