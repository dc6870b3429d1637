// Placeholder until the terminal lands: refuses to run.
#include "platform/terminal/terminal_main.h"

#include <cstdio>

namespace velm {

int RunOnTerminal(int, char**, const ProgramInfo& info, const std::function<int(Machine&)>&) {
  std::fprintf(stderr, "%s: the terminal is not available in this build\n", info.name);
  return 2;
}

}  // namespace velm
