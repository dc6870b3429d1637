// UNPOST: takes a posted transaction back out of the books.
#pragma once

#include "console/chooser.h"
#include "console/kit.h"

namespace velm {

// UNPOST's chooser: on the screen as it stands, its cursor on, "ESC To EXIT" at the bottom.
inline constexpr ProgramDifferences kUnpostChooser{false, true, "ESC To EXIT", 24, 30, 14, 7};

void RunUnpost(Kit& kit);

}  // namespace velm
