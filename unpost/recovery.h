// What UNPOST's start does with a journal it finds: an unposting that was confirmed and may not
// have been finished. The journal goes only once its change is known done (completed now, or
// found complete) or known never begun (a work file that never took the journal's name, or a
// journal whose records all still hold their old bytes).
//
// A journal is completed only when it records exactly what an unposting of its transaction
// writes (recomputed here from the old bytes it holds) and the books hold a state that
// unposting could itself have left: the records it had written wholly new, the ones it had not
// reached wholly old, and at most one record, the one it was writing, torn between the two. A
// damaged journal (one that does not decode whole) is judged by its fixed part: the records it
// names and the digests of their bytes before and after. Its unposting never began when every
// record still holds its old bytes, and it is removed; it is completed when the records still
// to be written hold their old bytes (or the one being written is torn and the journal still
// holds it) and the unposting of the transaction, worked out afresh from them, gives the new
// bytes the digests vouch for. Any other journal, and any other state of the books, is told and
// left for the operator: nothing is written and the journal is set aside under a name of its
// own. A journal or a record that cannot be read decides nothing: the journal stays and the
// program ends.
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
  NeverBegan,            // a damaged journal whose records all hold their old bytes was removed
  NeverBeganJournalStays,  // the same, but the journal could not be removed
  Damaged,               // a damaged journal that does not show enough to complete it: set aside
};

struct Recovery {
  JournalFound found = JournalFound::None;
  // A work file of the journal that never took the journal's name: no change followed it.
  bool work_file_found = false;
  bool work_file_removed = false;
  std::string work_file_reason;  // something under the work file's name could not be looked at
  bool damaged = false;          // the journal did not decode whole: judged by its fixed part
  std::string transaction_file;  // the DOS name of the transaction's file (empty: none is known)
  long record = 0;               // the transaction's record number
  std::string file;              // the file that could not be read, or the journal's new name
  std::string reason;            // why it could not be read, in the host's words
  bool file_missing = false;     // FileUnreadable: the file is not there at all
};

// Whether the journal must stop the program: it stays, and nothing may be unposted over it.
bool EndsTheStart(JournalFound found);

Recovery RecoverJournal(DosFiles& files, RunTimeErrors& errors, const std::string& data_path_prefix);

}  // namespace velm
