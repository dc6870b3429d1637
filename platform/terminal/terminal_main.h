// The start of a real program run: its command line, the terminal around the run, and the
// host's files. Everything a program's main() needs, so that each main() is a few lines.
#pragma once

#include <functional>

#include "platform/machine.h"

namespace velm {

struct ProgramInfo {
  const char* name;     // "ACCTPURG"
  const char* purpose;  // one line for --help
  const char* at_break = "A change of the files under way is finished first.";  // what Ctrl-C leaves
  const char* more_options = "";  // lines for --help on the options a program takes beside these
};

// Handles --help and --version (neither touches the terminal or a file) and refuses any other
// argument; checks that standard input and output are a terminal; then runs `run` on a machine
// made of the real terminal and the host's files in the current directory, and restores the
// terminal on every way out. Returns the exit code: the program's own, or 2 for an argument it
// does not take, 3 when standard input or output is not a terminal, 4 when the operator ended
// it with ESC at the notice that the terminal is too small, 70 when the terminal
// cannot be used or an error escaped the program (each told in one line on standard error). A
// termination signal ends the process by that signal once the terminal is restored.
int RunOnTerminal(int argc, char** argv, const ProgramInfo& info, const std::function<int(Machine&)>& run);

}  // namespace velm
