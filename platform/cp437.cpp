// The code page 437 table and its fallbacks.
#include "platform/cp437.h"

#include <array>

namespace velm::cp437 {
namespace {

// 0-31 are the PC's symbols (0 shows blank), 32-126 ASCII, then 127-255.
constexpr std::array<char32_t, 32> kLow = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

constexpr std::array<char32_t, 129> kHigh = {
    U'\u2302',
    // 128
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 144
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 160
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 176
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 192
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 208
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 224
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 240
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

// Characters people type for a glyph of the code page that has another name in Unicode.
struct Alias {
  char32_t ch;
  unsigned char byte;
};
constexpr Alias kAliases[] = {
    {U'\u03B2', 225}, {U'\u03BC', 230}, {U'\u2126', 234}, {U'\u2211', 228}, {U'\u2208', 238}};

// Fallbacks for everything outside 32-126, as {alternate-set letter, ASCII}. The letters are
// all of the VT100's line-drawing set (95-126), the one the terminal's alternate set stands
// for: the block and the arrows curses also names ('0', '+', ',', '-', '.') are not in it, and
// a terminal that keeps to it (tmux on a terminal without them, most emulators when TERM says
// linux) shows the letter itself, so those take their ASCII stand-in.
constexpr std::array<Fallback, 32> kLowFallback = {{
    {0, ' '},   {0, 'o'},   {0, 'o'},   {0, 'v'},   {'`', '+'}, {0, '+'},   {0, '+'},   {'~', 'o'},
    {0, '#'},   {0, 'o'},   {0, '#'},   {0, 'o'},   {0, 'o'},   {0, 'd'},   {0, 'd'},   {0, '*'},
    {0, '>'},   {0, '<'},   {0, '|'},   {0, '!'},   {0, 'P'},   {0, 'S'},   {0, '_'},   {0, '|'},
    {0, '^'},   {0, 'v'},   {0, '>'},   {0, '<'},   {'m', 'L'}, {0, '-'},   {0, '^'},   {0, 'v'}}};

constexpr std::array<Fallback, 129> kHighFallback = {{
    {0, '^'},
    // 128
    {0, 'C'}, {0, 'u'}, {0, 'e'}, {0, 'a'}, {0, 'a'}, {0, 'a'}, {0, 'a'}, {0, 'c'},
    {0, 'e'}, {0, 'e'}, {0, 'e'}, {0, 'i'}, {0, 'i'}, {0, 'i'}, {0, 'A'}, {0, 'A'},
    // 144
    {0, 'E'}, {0, 'a'}, {0, 'A'}, {0, 'o'}, {0, 'o'}, {0, 'o'}, {0, 'u'}, {0, 'u'},
    {0, 'y'}, {0, 'O'}, {0, 'U'}, {0, 'c'}, {'}', 'L'}, {0, 'Y'}, {0, 'P'}, {0, 'f'},
    // 160
    {0, 'a'}, {0, 'i'}, {0, 'o'}, {0, 'u'}, {0, 'n'}, {0, 'N'}, {0, 'a'}, {0, 'o'},
    {0, '?'}, {0, '-'}, {0, '-'}, {0, '/'}, {0, '/'}, {0, '!'}, {0, '<'}, {0, '>'},
    // 176: shades, then the line-drawing set
    {'a', ':'}, {'a', ':'}, {'a', '#'}, {'x', '|'}, {'u', '+'}, {'u', '+'}, {'u', '+'}, {'k', '+'},
    {'k', '+'}, {'u', '+'}, {'x', '|'}, {'k', '+'}, {'j', '+'}, {'j', '+'}, {'j', '+'}, {'k', '+'},
    // 192
    {'m', '+'}, {'v', '+'}, {'w', '+'}, {'t', '+'}, {'q', '-'}, {'n', '+'}, {'t', '+'}, {'t', '+'},
    {'m', '+'}, {'l', '+'}, {'v', '+'}, {'w', '+'}, {'t', '+'}, {'q', '='}, {'n', '+'}, {'v', '+'},
    // 208: the rest of the lines, then the full and half blocks
    {'v', '+'}, {'w', '+'}, {'w', '+'}, {'m', '+'}, {'m', '+'}, {'l', '+'}, {'l', '+'}, {'n', '+'},
    {'n', '+'}, {'j', '+'}, {'l', '+'}, {0, '#'},   {0, '#'},   {0, '#'},   {0, '#'},   {0, '#'},
    // 224
    {0, 'a'}, {0, 'B'}, {0, 'G'}, {'{', 'p'}, {0, 'S'}, {0, 's'}, {0, 'u'}, {0, 't'},
    {0, 'O'}, {0, 'O'}, {0, 'O'}, {0, 'd'}, {0, '8'}, {0, 'o'}, {0, 'e'}, {0, 'n'},
    // 240
    {0, '='}, {'g', '#'}, {'z', '>'}, {'y', '<'}, {0, '('}, {0, ')'}, {0, '/'}, {0, '~'},
    {'f', '\''}, {'~', '.'}, {0, '.'}, {0, 'v'}, {0, 'n'}, {0, '2'}, {0, '#'}, {0, ' '}}};

}  // namespace

char32_t ToUnicode(unsigned char byte) {
  if (byte < 32) return kLow[byte];
  if (byte < 127) return byte;
  return kHigh[byte - 127u];
}

std::optional<unsigned char> FromUnicode(char32_t ch) {
  if (ch < 127) return static_cast<unsigned char>(ch);
  for (unsigned b = 127; b <= 255; ++b) {
    if (kHigh[b - 127] == ch) return static_cast<unsigned char>(b);
  }
  for (const Alias& a : kAliases) {
    if (a.ch == ch) return a.byte;
  }
  return std::nullopt;
}

Fallback FallbackFor(unsigned char byte) {
  if (byte < 32) return kLowFallback[byte];
  if (byte < 127) return {0, static_cast<char>(byte)};
  return kHighFallback[byte - 127u];
}

}  // namespace velm::cp437
