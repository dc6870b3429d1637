// UPGVELM: converts the data files of versions before 3.00 to the 3.00 layouts.
#pragma once

#include "console/chooser.h"
#include "console/kit.h"

namespace velm {

// UPGVELM's chooser: on a cleared screen, no cursor, "ESC to EXIT" below the prompt.
inline constexpr ProgramDifferences kUpgvelmChooser{true, false, "ESC to EXIT", 8, 5, 9, 9};

void RunUpgvelm(Kit& kit);

}  // namespace velm
