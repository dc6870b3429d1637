// UPGVELM: converts the data files of versions before 3.00 to the 3.00 layouts.
#pragma once

#include "console/kit.h"

namespace velm {

void RunUpgvelm(Kit& kit);

}  // namespace velm
