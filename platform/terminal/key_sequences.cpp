// The alternative key sequences and their registration.
#include "platform/terminal/key_sequences.h"

#include <curses.h>

#include <cstdlib>

namespace velm {
namespace {

const KeySequence kSequences[] = {
    // Cursor keys in normal and application mode.
    {"\x1b[A", KEY_UP}, {"\x1b[B", KEY_DOWN}, {"\x1b[C", KEY_RIGHT}, {"\x1b[D", KEY_LEFT},
    {"\x1bOA", KEY_UP}, {"\x1bOB", KEY_DOWN}, {"\x1bOC", KEY_RIGHT}, {"\x1bOD", KEY_LEFT},
    // Home and End: xterm (both modes), VT220 / Linux console / screen, rxvt.
    {"\x1b[H", KEY_HOME}, {"\x1bOH", KEY_HOME}, {"\x1b[1~", KEY_HOME}, {"\x1b[7~", KEY_HOME},
    {"\x1b[F", KEY_END}, {"\x1bOF", KEY_END}, {"\x1b[4~", KEY_END}, {"\x1b[8~", KEY_END},
    // The editing block.
    {"\x1b[2~", KEY_IC}, {"\x1b[3~", KEY_DC}, {"\x1b[5~", KEY_PPAGE}, {"\x1b[6~", KEY_NPAGE},
    // F1 to F4 (xterm), F1 to F5 (old xterm and PuTTY), F1 to F5 (Linux console), F5 to F12.
    {"\x1bOP", KEY_F(1)}, {"\x1bOQ", KEY_F(2)}, {"\x1bOR", KEY_F(3)}, {"\x1bOS", KEY_F(4)},
    {"\x1b[11~", KEY_F(1)}, {"\x1b[12~", KEY_F(2)}, {"\x1b[13~", KEY_F(3)}, {"\x1b[14~", KEY_F(4)},
    {"\x1b[[A", KEY_F(1)}, {"\x1b[[B", KEY_F(2)}, {"\x1b[[C", KEY_F(3)}, {"\x1b[[D", KEY_F(4)},
    {"\x1b[[E", KEY_F(5)}, {"\x1b[15~", KEY_F(5)}, {"\x1b[17~", KEY_F(6)}, {"\x1b[18~", KEY_F(7)},
    {"\x1b[19~", KEY_F(8)}, {"\x1b[20~", KEY_F(9)}, {"\x1b[21~", KEY_F(10)}, {"\x1b[23~", KEY_F(11)},
    {"\x1b[24~", KEY_F(12)},
    // Shift-TAB.
    {"\x1b[Z", KEY_BTAB},
};

}  // namespace

std::span<const KeySequence> AlternativeKeySequences() { return kSequences; }

void RegisterAlternativeKeySequences() {
  // A terminal description may name a single control character as a key (the Linux console
  // calls Ctrl-Z its suspend key, BACKSPACE is ^? or ^H): those reach the program as the
  // characters they are.
  constexpr int kLastKeyCode = KEY_MAX + 1024;  // the extended names follow KEY_MAX
  for (int code = KEY_MIN; code <= kLastKeyCode; ++code) {
    for (int n = 0;;) {
      char* bound = keybound(code, n);
      if (bound == nullptr) break;
      const bool single = bound[0] != '\0' && bound[1] == '\0';
      // Unbinding moves the code's next binding to number n.
      if (!single || define_key(bound, 0) == ERR) ++n;
      std::free(bound);
    }
  }
  for (const KeySequence& s : kSequences) define_key(s.bytes, s.curses_key);
}

}  // namespace velm
