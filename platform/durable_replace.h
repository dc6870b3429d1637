// The durable replace: a finished work file takes a data file's place, the old file is kept
// under its backup name, and at no moment is the file missing under its own name. Every program
// that rewrites a file whole (ACCTPURG's master, UPGVELM's conversions, UNPOST's journal) puts
// its work file in place through this one routine and shows the result as its own notice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"

namespace velm {

enum class BackupRule {
  ReplaceOld,  // an earlier backup is given up, but only once the new file is in place
  MustBeFree,  // an existing backup refuses the replace (BackupInTheWay)
  NoBackup,    // the old file is simply replaced
};

struct ReplacePlan {
  std::string file;    // the file's own DOS name, e.g. prefix + "CUSTOMER.MAS"
  std::string work;    // the finished work file's DOS name
  std::string backup;  // the backup's DOS name; empty with NoBackup
  BackupRule rule = BackupRule::ReplaceOld;
  std::int64_t expected_length = -1;  // the complete work file's length in bytes; -1: not checked
};

enum class ReplaceResult {
  Done,            // the work file is the file, the old file (if any) is the backup, all on disk
  BackupInTheWay,  // MustBeFree and the backup exists
  WorkNotWritten,  // the work file could not be flushed or closed, or has the wrong length
  BackupNotMade,   // the old file could not be given its backup name
  NotReplaced,     // the work file could not take the file's place
  NamesNotSaved,   // the new file is in place, but the names around it may not be on disk (or
                   // the earlier backup could not be given up: the old file then stands under
                   // TemporaryBackupName(backup) beside it)
  NotMarked,       // (a marked swap) the host would not mark the change: nothing was replaced
  NotRecorded,     // (a marked swap) the audit trail could not be written: nothing was replaced
};

// Flushes, checks and closes the open work file, keeps the old file under its backup name (a
// hard link, or a durable copy where the file system has no links), puts the work file in the
// file's place in one step and flushes the directory. Never a moment without the file under its
// own name.
// On any result before the replace (BackupInTheWay, WorkNotWritten, BackupNotMade, NotReplaced)
// the file and an earlier backup are as they were, no new name of the file is left behind
// (unless removing it fails too, which the trap is told), and the work file is removed.
// With no existing file, the work file simply takes the name (a rename that never replaces)
// and an earlier backup stays.
// The failing steps report to the run-time error trap as well; the result says which step it was.
// The termination signals are held back for the whole replace.
ReplaceResult DurableReplace(DosFiles& files, std::unique_ptr<DosFile> work, const ReplacePlan& plan);

// What stands under a file's backup name, found without changing anything: nothing, a file that
// holds exactly the file's bytes, or any other (one that cannot be read counts as other).
enum class BackupState { Free, SameBytes, Other };
BackupState BackupStateOf(DosFiles& files, const std::string& file, const std::string& backup);

// Whether the backup name is free for a replace that must not give up an earlier backup: no
// file stands there, or one that holds exactly the file's bytes. That one is what a replace of
// this very file left when it was stopped between giving the file its backup name and putting
// the work file in its place; it is removed (nothing is lost: the file holds the same bytes),
// for otherwise every later try would stop at it. A backup of other contents is never touched.
bool BackupIsFree(DosFiles& files, const std::string& file, const std::string& backup);

// The name under which the old file waits for an earlier backup to be given up: the backup's
// name with the extension $$$ ("C:\AR\CUSTOMER.OLD" -> "C:\AR\CUSTOMER.$$$"). One left behind by
// an interrupted replace is removed by the next one.
std::string TemporaryBackupName(std::string_view backup);

// The name a copy of the file is made under, where the host has no hard links, before it takes
// the backup's name: the backup's name with "$" and the first two letters of its extension
// ("C:\AR\CUSTOMER.OLD" -> "C:\AR\CUSTOMER.$OL").
std::string CopyBackupName(std::string_view backup);

// The names the replace itself may give a file beside `backup`, for whoever lists what a replace
// can leave: TemporaryBackupName(backup) and CopyBackupName(backup).
std::vector<std::string> SwapNamesOf(std::string_view backup);

}  // namespace velm
