// What the system file's refusal screens show: their lines by row, each from column 20,
// and where the cursor rests while the program waits for the key; and the check of a refusal
// given as a notice of console/notice.h.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "support/virtual_machine.h"

namespace velm::test {

struct RefusalScreenText {
  std::map<int, std::string> rows;
  int cursor_row, cursor_col;
};

inline const RefusalScreenText kMissingSystemFileScreen{{{7, "A SYSTEM file has not been found!!"},
                                                         {8, "Go to the Utility Menu to create"},
                                                         {9, "a SYSTEM file."},
                                                         {11, "Key to CONTINUE ..."}},
                                                        12,
                                                        1};

inline const RefusalScreenText kOldSystemFileScreen{{{7, "The  SYSTEM file found is for versions"},
                                                     {8, "of VELM before 3.00 and will not work."},
                                                     {9, "You must convert your system file and"},
                                                     {10, "all your data files with UPGVELM.EXE "},
                                                     {11, "before you can proceed."},
                                                     {13, "Hit any key to CONTINUE ..."}},
                                                    13,
                                                    47};

// VELM.SYS there but not read: the host's reason on row 8 (the failing layer's is an I/O error).
inline const RefusalScreenText kUnreadableSystemFileScreen{{{7, "The SYSTEM file could not be read!!"},
                                                            {8, "VELM.SYS: Input/output error."},
                                                            {9, "Nothing has been changed."},
                                                            {10, "Check the disk, then try again."},
                                                            {12, "Key to CONTINUE ..."}},
                                                           13,
                                                           1};

// A notice from row 7: each line from the column that centres the first, in 14 on 1, and "Key to
// CONTINUE ..." under them; nothing else on the screen.
inline ::testing::AssertionResult NoticeScreenIs(const TextScreen& s, const std::vector<std::string>& lines) {
  const int col = Kit::CentreColumn(static_cast<int>(lines.front().size()));
  std::vector<Placed> all;
  for (const std::string& line : lines) all.push_back({7 + static_cast<int>(all.size()), col, line});
  all.push_back({7 + static_cast<int>(all.size()), col, "Key to CONTINUE ..."});
  for (const Placed& p : all) {
    if (auto r = CellsAre(s, p.row, p.col, p.text, 14, 1); !r) return r << "\n" << Dump(s);
  }
  if (Dump(s) != LaidOut(all)) return ::testing::AssertionFailure() << "the screen is\n" << Dump(s);
  return ::testing::AssertionSuccess();
}

}  // namespace velm::test
