// UPGVELM's main line. Its system file conversion and menu are still to come; for now it
// installs the error trap and ends.
#include "upgvelm/upgvelm.h"

namespace velm {

void RunUpgvelm(Kit& kit) {
  kit.ErrorTrap();
  kit.Screen.Clear();
}

}  // namespace velm
