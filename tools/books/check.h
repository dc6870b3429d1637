// velm-check: looks at a company's books before UNPOST, UPGVELM or ACCTPURG is run on them and
// says what in the files would make a program refuse, stop or go wrong. It only ever opens
// files for reading: nothing is created, written, renamed or deleted.
#pragma once

#include <string>

#include "platform/books_claim.h"
#include "platform/dos_files.h"
#include "platform/run_time_errors.h"
#include "tools/books/findings.h"

namespace velm::books {

// Checks the company whose VELM.SYS stands in the current directory of `files`, with `claims`
// the claims on its books (for the claim's own file). The errors the file layer raises are
// looked at through `errors` (its handler is left as it is).
// `under_way` names the program whose run held the books when they were claimed for reading:
// its own work files are then told as the run's, not as leftovers of an interrupted one.
Report CheckCompany(DosFiles& files, BooksClaims& claims, RunTimeErrors& errors,
                    const BooksHolder* under_way = nullptr);

// The audit trail of the company whose VELM.SYS stands in the current directory of `files`, as a
// person reads it (or as JSON Lines): `out` gets the history, `complaint` what keeps it from
// being whole (a chain that breaks, a trail that cannot be read). 0 when the trail is whole or
// there is none, 1 when its chain breaks, 2 when it cannot be read (or no data path is known).
int CompanyHistory(DosFiles& files, bool json, std::string& out, std::string& complaint);

}  // namespace velm::books
