// The gate of the programs that read a data file in the 3.00 layout (UNPOST, ACCTPURG): a file
// the shared layout rule takes for one of the versions before 3.00 is not read as a 3.00 one,
// and one it cannot tell is not guessed at; either way the operator is told what was found and
// nothing is written.
#pragma once

#include <cstdint>
#include <string>

#include "console/kit.h"
#include "datafiles/layout_rules.h"

namespace velm {

// What the rule finds of the open file of `length` bytes; its records are read only where the
// size leaves it to them.
LayoutProgramsFind LayoutOfFile(FileKind kind, DosFile& file, std::int64_t length);

// Ends the program, nothing written, unless `found` is the 3.00 layout: "DATA\CUSTOMER.MAS Is
// Not In The 3.00 Layout: Run UPGVELM First." for an old file; "The Layout Of DATA\JAN.TRN Cannot
// Be Told From Its Records: ..." for one the rule cannot tell; records that could not be read
// are told with `reason`, the host's words.
void RequireCurrentLayout(Kit& kit, const std::string& dos_name, LayoutProgramsFind found,
                          const std::string& reason);
// Both, for a file it opens for the look and closes before it tells anything.
void RequireCurrentLayout(Kit& kit, FileKind kind, const std::string& dos_name);

}  // namespace velm
