#include "console/runner.h"

namespace velm {

int RunProgram(Machine& machine, MainLine main_line) {
  Kit kit(machine);
  try {
    main_line(kit);
  } catch (const ProgramEnd& end) {
    return end.exit_code;
  }
  return 0;
}

}  // namespace velm
