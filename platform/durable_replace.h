// The durable replace: a finished work file takes a data file's place, the old file is kept
// under its backup name, and at no moment is the file missing under its own name. Every program
// that rewrites a file whole (ACCTPURG's master, UPGVELM's conversions, UNPOST's journal) puts
// its work file in place through this one routine and shows the result as its own notice.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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
  // Before the replace: the file and an earlier backup are as they were.
  BackupInTheWay,    // MustBeFree and another file stands under the backup's name
  BackupUnreadable,  // what stands under the backup's name could not be looked at (an I/O error)
  BackupNotFree,     // ReplaceOld and the earlier backup cannot be given up (a folder, a link, a
                     // file the host will not move), or one of the replace's own names is taken
  WorkNotWritten,    // the work file could not be flushed or closed, or has the wrong length
  BackupNotMade,     // the old file could not be given its backup name
  NotReplaced,       // the work file could not take the file's place
  NotMarked,         // (a marked swap) the host would not mark the change: nothing was replaced
  NotRecorded,       // (a marked swap) the audit trail could not be written: nothing was replaced
  // The replace took effect: the new file is in place, the old one under its backup name.
  Done,               // and all of it on disk
  NamesNotSaved,      // but the folder could not be flushed: a power loss may still undo it
  EarlierBackupLeft,  // but the earlier backup could not be removed from AsideBackupName(backup)
};

// Whether the new file stands in the file's place after the result.
bool TookEffect(ReplaceResult result);

// What a replace tells beyond its result: the name that stopped it (the backup, or one of the
// replace's own names) and whether the work file was left behind because it could not be removed.
struct ReplaceNote {
  std::string name;
  std::string reason;  // why that name stopped it, where no run-time error said so
  bool work_left = false;
};

// Flushes, checks and closes the open work file, makes the old file's backup (a hard link, or a
// durable copy where the file system has no links, made under CopyBackupName(backup) and only
// then given the backup's name), gives the work file the old file's permissions, puts it in the
// file's place in one step and flushes the directory. Never a moment without the file under its
// own name, never a link in its place, and after any stop the next start finds every name
// taken up (MendInterruptedReplace).
// With ReplaceOld an earlier backup is first set aside under AsideBackupName(backup), which
// proves it can be given up; it is removed once the new file is in place, and put back when the
// replace does not take effect.
// On any result before the replace the file and an earlier backup are as they were, no new name
// of the file is left behind, and the work file is removed (note->work_left when it could not be).
// With no existing file, the work file simply takes the name (a rename that never replaces)
// and an earlier backup stays.
// The failing steps report to the run-time error trap as well; the result says which step it was.
// The termination signals are held back for the whole replace.
ReplaceResult DurableReplace(DosFiles& files, std::unique_ptr<DosFile> work, const ReplacePlan& plan,
                             ReplaceNote* note = nullptr);

// What stands in the way of the replace's names, looked at without changing anything: one of the
// replace's own names beside the backup taken (AsideBackupName, CopyBackupName), or an earlier
// backup that is not a file (a folder, a link) and so can never be set aside. BackupNotFree, the
// name and why in `note`; nothing where the names are free as far as a look tells, and for a plan
// without a backup. The replace looks the same before it changes anything; a program looks too
// before a long pass, so that a name in the way refuses before the operator's work, not after it.
// (An earlier backup the host will not move shows only when the replace sets it aside.)
std::optional<ReplaceResult> ReplaceNamesInTheWay(DosFiles& files, const ReplacePlan& plan,
                                                  ReplaceNote* note = nullptr);

// What stands under a file's backup name, found without changing anything: nothing, a file that
// holds exactly the file's bytes (or is a second name of it), another (a file of other bytes, a
// folder, a link), or something that could not be looked at (an I/O error, no permission).
enum class BackupState { Free, SameBytes, Other, Unreadable };
BackupState BackupStateOf(DosFiles& files, const std::string& file, const std::string& backup);

// Whether the backup name is free for a replace that must not give up an earlier backup: Free
// when no file stands there, or one that holds exactly the file's bytes. That one is what a
// replace of this very file left when it was stopped between giving the file its backup name and
// putting the work file in its place; it is removed (nothing is lost: the file holds the same
// bytes), for otherwise every later try would stop at it. A backup of other contents is never
// touched (Other), nor one that could not be looked at (Unreadable).
BackupState BackupIsFree(DosFiles& files, const std::string& file, const std::string& backup);

// The replace's own names beside a backup, for whoever lists or takes up what a replace can leave:
//   AsideBackupName: the earlier backup, set aside while the new one is made ("C:\AR\CUSTOMER.OLD"
//     -> "C:\AR\CUSTOMER.$OL");
//   CopyBackupName: the new backup while it is made, a second name of the file or its copy
//     ("C:\AR\CUSTOMER.#OL");
//   TemporaryBackupName: the replaced file waiting for the backup's name, as the replace of earlier
//     versions left it ("C:\AR\CUSTOMER.$$$").
std::string AsideBackupName(std::string_view backup);
std::string CopyBackupName(std::string_view backup);
std::string TemporaryBackupName(std::string_view backup);
std::vector<std::string> SwapNamesOf(std::string_view backup);  // the three, in that order

// What an interrupted replace of `file` may have left beside it, taken up without losing a byte
// of the books: a backup in the making (removed: the file it copies stands), a backup that is a
// second name of the file (removed, so that a change of the file in place never changes its
// backup; the earlier backup set aside takes its name again), an earlier backup set aside (put
// back where the replace did not take effect, removed where it did) and the replaced file of an
// earlier version's replace (given the backup's name). Returns the names it could not take up.
// Only a replace that gives up an earlier backup (ReplaceOld) ever left a replaced file waiting.
std::vector<std::string> MendInterruptedReplace(DosFiles& files, const std::string& file,
                                                const std::string& backup, BackupRule rule);

}  // namespace velm
