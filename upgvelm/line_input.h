// The line input of UPGVELM's menu and questions: what is typed is echoed at the cursor in the
// colours in force, BACKSPACE takes back the last character, ENTER ends the line and moves the
// cursor to the start of the next row.
#pragma once

#include "console/kit.h"

namespace velm {

// Reads a line into InputText. The line stays on its row: typing stops at column 79. ESC backs
// out: the typed text is wiped from the screen, InputText is empty and EscFlag is true (false
// after ENTER). Keys without a character, TAB and characters above 126 are ignored.
void ReadLine(Kit& kit);

}  // namespace velm
