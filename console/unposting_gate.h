// The gate of the programs that change the books beside UNPOST: an unposting that was
// interrupted (its journal UNPOST.JNL in the data folder) is UNPOST's to complete, so ACCTPURG
// and UPGVELM change nothing while it is there.
#pragma once

#include <string>

#include "console/kit.h"

namespace velm {

// Ends the program, nothing written, when the data folder `data_path_prefix` names holds UNPOST's
// journal ("An Unposting Of Record 3 Of DATA\JAN.TRN Was Interrupted!!!" / "Start UNPOST To
// Complete It. Nothing Has Been Changed.") or when it cannot be told whether it holds one.
void RefuseOverInterruptedUnposting(Kit& kit, const std::string& data_path_prefix);

}  // namespace velm
