// What the system file's refusal screens show: their lines by row, each from column 20,
// and where the cursor rests while the program waits for the key.
#pragma once

#include <map>
#include <string>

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

}  // namespace velm::test
