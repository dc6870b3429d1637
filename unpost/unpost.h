// UNPOST: takes a posted transaction back out of the books.
#pragma once

#include "console/kit.h"

namespace velm {

void RunUnpost(Kit& kit);

}  // namespace velm
