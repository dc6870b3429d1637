// Which layout a data file is in: what its first records tell where a content test tells the
// layouts apart, else what UPGVELM's step takes it for (datafiles/layout_rules.h); and whether
// the two disagree, where running UPGVELM's step would garble the file or leave it old.
#pragma once

#include <cstdint>
#include <string>

#include "datafiles/layout_rules.h"
#include "platform/dos_files.h"

namespace velm::books {

enum class Layout {
  Current,  // the 3.00 layout
  Old,      // the layout of the versions before 3.00
  Unclear,  // nothing to tell it by: empty, or as many records fit either layout
};

// The record length of a kind of file in a layout (Unclear counts as 3.00).
std::size_t RecordLength(FileKind kind, Layout layout);

struct LayoutDecision {
  Layout layout;    // the layout to read the file in: its records' where they tell, else UPGVELM's
  Layout upgvelm;   // the layout UPGVELM's step takes it for (Unclear: it asks the operator, or finds
                    // nothing to convert)
  bool conflict;    // its records tell one layout and UPGVELM would take it for the other
  bool upgvelm_refuses = false;  // its size says old, but its whole records are plainly 3.00 ones:
                                 // UPGVELM's step refuses it and converts nothing
};

// Decides the layout of an open file of `length` bytes (reading only its first records).
LayoutDecision DecideLayout(FileKind kind, DosFile& file, std::int64_t length);

// "the 3.00 layout", "the layout before 3.00".
std::string LayoutName(Layout layout);
// "3.00", "before 3.00", "unclear, read as 3.00": a file's layout as an export records it.
const char* ExportedLayoutText(Layout layout);

}  // namespace velm::books
