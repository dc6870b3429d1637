// The gate of a program's run on a company's books: the books claimed for the whole run before
// the first write, or the operator told why they cannot be and the program ended, nothing
// written. VELM_NO_CLAIM=1 goes on without a claim (for a folder that takes no locks, where the
// operator knows no one else uses the books).
#pragma once

#include <string>

#include "console/kit.h"

namespace velm {

// Claims the books in the folder `data_path_prefix` names for `program` ("UNPOST") into
// kit.books_claim; or shows the notice ("The Books Are In Use By UNPOST (Process 4321)." /
// "Nothing Has Been Changed.") and ends the program with exit code 1. A data folder that is not
// there holds no books to claim: the program goes on to tell of the files it does not find.
void ClaimBooksForRun(Kit& kit, const std::string& data_path_prefix, const char* program);

// UPGVELM's claim: the books of the data folder the system file names; where it names no
// folder the host has (a drive without a mapping, a folder not there), the system file is all
// UPGVELM can change, and the folder that holds it (the current directory) is claimed.
void ClaimBooksOrSystemFolder(Kit& kit, const std::string& data_path_prefix, const char* program);

}  // namespace velm
