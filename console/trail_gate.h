// The start's look at the audit trail, before a program changes anything: a change that a stop
// left open (its opening entry written, its end not) is settled by the digests of its files and
// its end written. A change found done or not made is simply recorded so; one whose files are
// neither as before nor as after it is recorded so and told. A trail that cannot be read or
// written ends the program, nothing changed, unless the operator started it with VELM_NO_TRAIL=1.
#pragma once

#include <string>

#include "console/kit.h"

namespace velm {

void SettleTheTrail(Kit& kit, const std::string& data_path_prefix, const char* program);

}  // namespace velm
