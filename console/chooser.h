// The transaction data file chooser that UNPOST and UPGVELM share: the prompt for a base name,
// its clean-up, the directory screen of the data directory's .TRN files and the not-found
// message. The two programs' copies differ only in the few rows and texts of their
// ProgramDifferences.
#pragma once

#include <string>
#include <vector>

#include "console/kit.h"

namespace velm {

// Where the two programs' choosers differ.
struct ProgramDifferences {
  bool clears_screen;  // normal colours and a cleared screen before the first prompt and after a not-found
                       // message
  bool cursor_on;            // the text cursor is switched on at the prompt
  const char* exit_hint;
  int exit_hint_row, exit_hint_col;
  int heading_border_entry;  // the Palette entry of the border while the directory heading is written
  int not_found_row;
};

struct ChosenTransactionFile {
  bool escaped = false;             // the operator left with ESC; the names are empty
  std::string TransactionBaseName;  // 1 to 8 characters, capitals, no space or full stop
  std::string TransactionFileName;  // prefix + base + ".TRN", a file that passed the existence test
};

// Asks for the file until the operator names one that exists or presses ESC. ENTER on an
// empty field lists the data directory's transaction files below the prompt, four to a row
// from row 11 down to the row above an exit hint at the bottom; a listing longer than that is
// shown a page at a time, its last row saying which page of how many and how many files, and
// each further ENTER on an empty field shows the next page (after the last, the first).
ChosenTransactionFile ChooseTransactionFile(Kit& kit, const std::string& data_path_prefix,
                                            const ProgramDifferences& program);

// The base names the directory screen shows, in order: the .TRN files of the directory the
// prefix names whose base names the operator could type and the file layer could tell apart
// (1 to 8 printable characters a DOS name may hold, no space or full stop; the same name in two
// spellings of case is left out), upper-cased, in name order. A prefix that does not end in a
// separator or a drive ("AR" in front of "JAN.TRN") names the files of its directory that start
// with its last part, shown without it.
std::vector<std::string> TransactionFileNames(DosFiles& files, const std::string& data_path_prefix);

}  // namespace velm
