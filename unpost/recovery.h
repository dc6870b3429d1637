// What UNPOST's start does with a journal it finds: an unposting that was confirmed and may not
// have been finished. The journal goes only once its change is known done (completed now, or
// found complete) or known never begun (a torn journal, a work file that never took its name).
//
// A journal is completed only when it records exactly what an unposting of its transaction
// writes (recomputed here from the old bytes it holds) and the books hold a state that
// unposting could itself have left: the records it had written wholly new, the ones it had not
// reached wholly old, and at most one record, the one it was writing, torn between the two. Any
// other journal, and any other state of the books, is told and left for the operator: nothing is
// written and the journal is set aside under a name of its own. A journal or a record that
// cannot be read decides nothing: the journal stays and the program ends.
#pragma once

#include <string>

#include "platform/dos_files.h"
#include "platform/run_time_errors.h"

namespace velm {

enum class JournalFound {
  None,                  // no journal
  Completed,             // the change it records is now complete and the journal is gone
  AlreadyComplete,       // every record already held its new bytes: the journal is gone
  CompleteJournalStays,  // the change is complete, but the journal could not be removed
  NotCompleted,          // a record could not be written: the journal stays for the next start
  FileUnreadable,        // one of the files could not be read (or is not there): the journal stays
  JournalUnreadable,     // the journal itself could not be read: it stays
  NotItsJournal,         // the journal is not what the unposting of its transaction writes: set aside
  FilesChanged,          // the records are not as the unposting could have left them: set aside
  Planted,               // the journal names files other than the books: set aside
  NotSetAside,           // a journal that must be set aside could not be renamed: it stays
  Torn,                  // a torn journal, which never took effect, was removed
};

struct Recovery {
  JournalFound found = JournalFound::None;
  // A work file of the journal that never took the journal's name: no change followed it.
  bool work_file_found = false;
  bool work_file_removed = false;
  bool torn_removed = false;     // Torn: whether the torn journal is gone
  std::string transaction_file;  // the DOS name of the transaction's file
  long record = 0;               // the transaction's record number
  std::string file;              // the file that could not be read, or the journal's new name
  std::string reason;            // why it could not be read, in the host's words
  bool file_missing = false;     // FileUnreadable: the file is not there at all
};

// Whether the journal must stop the program: it stays, and nothing may be unposted over it.
bool EndsTheStart(JournalFound found);

Recovery RecoverJournal(DosFiles& files, RunTimeErrors& errors, const std::string& data_path_prefix);

}  // namespace velm
