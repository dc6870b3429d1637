// The one way a program puts a rebuilt file in its place: the change marked on the books (so a
// tool reads the file before it or after it, never between its names), the durable replace, and
// the work file settled whatever came of it. ACCTPURG's new master and each of UPGVELM's
// converted files go through it; so every change of the books by a swap is made, and can be
// recorded, in this one place.
#pragma once

#include <memory>

#include "console/kit.h"
#include "platform/durable_replace.h"
#include "platform/pending_work_file.h"

namespace velm {

// Closes the open work file and puts it in the file's place as the plan says, under the mark of
// a change in progress. When the host would not mark the change (NotMarked) nothing is replaced:
// the work file is removed and the file and its backup stay as they were. On every result the
// work file is settled: in the file's place, or removed (or told to the trap when that failed).
// `note` (when given) takes the replace's note, its reason the run-time error's where the
// replace gave none.
ReplaceResult MarkedSwap(Kit& kit, PendingWorkFile& pending, std::unique_ptr<DosFile> work,
                         const ReplacePlan& plan, ReplaceNote* note = nullptr);

}  // namespace velm
