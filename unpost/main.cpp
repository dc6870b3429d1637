// UNPOST on the real terminal.
#include "unpost/unpost.h"
#include "console/runner.h"
#include "platform/terminal/terminal_main.h"

// Hands the terminal runner the program's texts and a callback that runs RunUnpost on the machine;
// the runner's result becomes the exit status.
int main(int argc, char** argv) {
  const velm::ProgramInfo info{"UNPOST", "takes a posted transaction back out of the books",
                              "An unposting under way is finished first."};
  return velm::RunOnTerminal(argc, argv, info,
                             [](velm::Machine& m) { return velm::RunProgram(m, velm::RunUnpost); });
}
