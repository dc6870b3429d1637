// ACCTPURG: removes customers from the customer master file.
#pragma once

#include "console/kit.h"

namespace velm {

void RunAcctpurg(Kit& kit);

}  // namespace velm
