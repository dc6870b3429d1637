// UNPOST's record screen: the frame with its labels, the transaction's values, and the record
// number field in which the operator keeps or retypes the record number.
#pragma once

#include "console/kit.h"
#include "unpost/unpost_run.h"

namespace velm {

// The empty record screen with the last-record line; the cursor stays behind that line.
void DrawUnpostScreen(Kit& kit, const UnpostRun& run);
// Reads record CurrentRecord into the current transaction and shows its values.
void ShowTransaction(Kit& kit, UnpostRun& run);
// Lets the operator keep or retype CurrentRecord (at most four digits); sets CurrentRecord,
// or EscFlag with CurrentRecord unchanged.
void RecordNumberField(Kit& kit, UnpostRun& run);

}  // namespace velm
