// UNPOST's main line.
#include "unpost/unpost.h"

#include "console/system_gate.h"

namespace velm {

void RunUnpost(Kit& kit) {
  kit.ErrorTrap();
  const SystemFile sys = LoadSystemFile(kit);
  (void)sys;
  kit.Screen.Clear();
}

}  // namespace velm
