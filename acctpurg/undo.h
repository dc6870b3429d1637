// acctpurg --undo: the last purge taken back. CUSTOMER.OLD becomes the master again only when
// the audit trail's last entry of ACCTPURG is a purge that was made, no later entry touches the
// master, CUSTOMER.OLD is byte for byte the master that purge replaced and the master is still
// the one it wrote (both by their digests). The operator is shown what comes back (each
// customer, its balance, when and by whom it was removed) and asked, unless `yes`; the master
// undone is kept as CUSTOMER.UND, and the undo is written in the trail as a change of its own.
// Anything else is refused with its reason, and nothing is changed. It works on lines of text,
// not on the screen, so that a script can run it.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "platform/books_claim.h"
#include "platform/dos_files.h"
#include "platform/run_time_errors.h"

namespace velm {

struct UndoLines {
  std::function<void(std::string_view)> say;  // a line (or a question, without its line end)
  std::function<std::string()> answer;        // the operator's line; empty at the end of input
};

// 0 when the purge was undone (or the operator said no: nothing changed), 1 when it was
// refused or could not be made.
int UndoLastPurge(DosFiles& files, BooksClaims& claims, RunTimeErrors& errors, bool yes,
                  const UndoLines& lines);

}  // namespace velm
