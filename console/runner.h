// Runs a program's main line on a machine to its end, wherever inside it the program ends.
#pragma once

#include "console/kit.h"

namespace velm {

using MainLine = void (*)(Kit&);

// Makes a fresh kit on the machine, runs the main line and returns the program's exit code.
int RunProgram(Machine& machine, MainLine main_line);

}  // namespace velm
