// ACCTPURG's main line.
#include "acctpurg/acctpurg.h"

#include "datafiles/system_file.h"

namespace velm {

void RunAcctpurg(Kit& kit) {
  kit.ErrorTrap();
  const SystemFile sys = LoadSystemFile(kit);
  (void)sys;
  kit.Screen.Clear();
}

}  // namespace velm
