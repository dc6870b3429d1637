// Escape sequences that terminals send for the cursor, editing and function keys beside the
// ones their terminal description names: inside tmux or screen, on the Linux console, and from
// PuTTY and the xterm family in their several modes. Registered with curses so that each
// arrives as one key whatever TERM says.
#pragma once

#include <span>

namespace velm {

struct KeySequence {
  const char* bytes;
  int curses_key;
};

std::span<const KeySequence> AlternativeKeySequences();

// Tells curses about all of them (after the terminal is set up, with the keypad on).
void RegisterAlternativeKeySequences();

}  // namespace velm
