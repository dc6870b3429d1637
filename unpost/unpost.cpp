// UNPOST's main line.
#include "unpost/unpost.h"

#include "datafiles/system_file.h"

namespace velm {

void RunUnpost(Kit& kit) {
  kit.ErrorTrap();
  const SystemFile sys = LoadSystemFile(kit);
  (void)sys;
  kit.Screen.Clear();
}

}  // namespace velm
