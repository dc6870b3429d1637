// The gate every program passes first: VELM.SYS loaded, the colours and currency set from it,
// or the package's refusal screen when the file is missing, older than 3.00 or unreadable.
#pragma once

#include <string>

#include "console/kit.h"
#include "datafiles/system_file.h"

namespace velm {

// Sets the colour entries to their own numbers and, for the monochrome display ("M"), entries
// 9, 11, 12 and 14 to black, white, white and bright white; sets MonoFlag to match.
void ApplyDisplayType(Kit& kit, const std::string& display_type);

// Loads VELM.SYS from the current directory and sets the kit's Palette, MonoFlag and
// CurrencySymbol. When the file is missing, older than 3.00 or cannot be read whole it shows
// its refusal screen, waits for a key and ends the program: nothing has been touched then.
SystemFile LoadSystemFile(Kit& kit);

// The line of the refusal screens that says why VELM.SYS could not be read: "VELM.SYS: " and
// the host's reason.
std::string SystemFileReason(const std::string& reason);

}  // namespace velm
