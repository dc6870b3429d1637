// UNPOST's writing of its journal (datafiles/unpost_journal.h): the journal made durable under
// its own name before the first write, the records written in order, each file opened, written,
// flushed and closed in turn, and the journal removed last.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "datafiles/unpost_journal.h"
#include "platform/dos_files.h"

namespace velm {

// Writes the journal and makes it durable under its own name; false (and no journal, no work
// file) when it could not be.
bool WriteJournal(DosFiles& files, const std::string& data_path_prefix, const Journal& journal);
// Removes the journal that stands under its name and flushes its folder; true once it is gone
// (also when only the flush failed), false when it is still there or may be.
bool RemoveJournal(DosFiles& files, const std::string& data_path_prefix);

// Gives the records of entries [first, last) their new (or old) bytes, in order, each file
// opened for just its write and flushed; the index of the first entry that failed, or nothing.
// A file that is not there is not created: its entry fails.
std::optional<std::size_t> WriteRecords(DosFiles& files, const Journal& journal, std::size_t first,
                                        std::size_t last, bool new_bytes);

}  // namespace velm
