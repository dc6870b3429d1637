// Code page 437, the PC's character set, in Unicode: the glyph of every byte 0-255 (the
// control range 0-31 and 127 show their symbols, as the PC's display did), the way back from
// a typed Unicode character, and the plain character to fall back to on a terminal that cannot
// show the glyph.
#pragma once

#include <optional>

namespace velm::cp437 {

// The Unicode character the PC displays for `byte`.
char32_t ToUnicode(unsigned char byte);

// The byte of a typed character: ASCII as it is, and the characters of 127-255. The symbols
// of 0-31 are not typed characters and give nothing, as does anything outside the code page.
std::optional<unsigned char> FromUnicode(char32_t ch);

// What to show for `byte` where its glyph is not available: a line-drawing character of the
// terminal's alternate set (the VT100 letter curses names it by, e.g. 'a' for the checker
// board, always one of the VT100's own line-drawing set) when one comes close, else a plain
// ASCII character.
struct Fallback {
  char acs;    // 0 when there is none
  char ascii;  // always set; also what curses shows when the terminal lacks `acs`
};
Fallback FallbackFor(unsigned char byte);

}  // namespace velm::cp437
