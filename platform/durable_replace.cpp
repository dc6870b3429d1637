// The durable replace, in the order that keeps the file under its own name at every moment:
// the work file made complete on disk, the old file's backup name made, the replace, the earlier
// backup given up, the directory flushed.
#include "platform/durable_replace.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/dos_names.h"
#include "platform/signal_deferral.h"

namespace velm {
namespace {

bool SameDirectory(std::string_view a, std::string_view b) {
  return SameDosName(FolderPart(a), FolderPart(b));
}

// Makes the work file complete on disk: flushed, of the expected length, closed. Every step is
// taken (the file is closed even when the flush failed) and every result counts.
bool CompleteWorkFile(DosFile& work, std::int64_t expected_length) {
  const bool flushed = work.Flush();
  const bool complete = flushed && (expected_length < 0 || work.Length() == expected_length);
  const bool closed = work.Close();
  return flushed && complete && closed;
}

void RemoveIfThere(DosFiles& files, const std::string& dos_name) {
  if (!files.Exists(dos_name).Missing()) files.Delete(dos_name);
}

// Gives up, before the replace: the work file goes, the file stays as it was.
ReplaceResult GiveUp(DosFiles& files, const ReplacePlan& plan, ReplaceResult result) {
  RemoveIfThere(files, plan.work);
  return result;
}

ReplaceResult SyncNames(DosFiles& files, const ReplacePlan& plan, bool names_ok) {
  bool synced = files.SyncDirectory(plan.file);
  if (!plan.backup.empty() && !SameDirectory(plan.file, plan.backup))
    synced = files.SyncDirectory(plan.backup) && synced;
  return names_ok && synced ? ReplaceResult::Done : ReplaceResult::NamesNotSaved;
}

// Whether two files hold the same bytes, read in blocks through the layer; false when either
// cannot be read.
bool SameContent(DosFiles& files, const std::string& a, const std::string& b) {
  auto fa = files.Open(a, OpenMode::RandomReadOnly);
  auto fb = fa ? files.Open(b, OpenMode::RandomReadOnly) : nullptr;
  bool same = fa && fb;
  const std::int64_t length = same ? fa->Length() : -1;
  same = same && length >= 0 && fb->Length() == length;
  constexpr std::size_t kBlock = 64 * 1024;
  std::vector<unsigned char> ba(kBlock), bb(kBlock);
  for (long n = 1; same && static_cast<std::int64_t>(n - 1) * static_cast<std::int64_t>(kBlock) < length;
       ++n) {
    const std::size_t got = fa->ReadRecord(n, ba);
    same = fb->ReadRecord(n, bb) == got && got > 0 &&
           std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(got), bb.begin());
  }
  if (fa) fa->Close();
  if (fb) fb->Close();
  return same;
}

}  // namespace

BackupState BackupStateOf(DosFiles& files, const std::string& file, const std::string& backup) {
  if (files.Exists(backup).Missing()) return BackupState::Free;
  const bool same = files.Exists(file).There() && SameContent(files, file, backup);
  return same ? BackupState::SameBytes : BackupState::Other;
}

bool BackupIsFree(DosFiles& files, const std::string& file, const std::string& backup) {
  switch (BackupStateOf(files, file, backup)) {
    case BackupState::Free: return true;
    case BackupState::SameBytes: return files.Delete(backup) && files.Exists(backup).Missing();
    case BackupState::Other: return false;
  }
  return false;
}

std::string TemporaryBackupName(std::string_view backup) {
  const std::size_t name_at = NamePartAt(backup);
  const std::size_t dot = backup.rfind('.');
  const std::string_view stem =
      dot != std::string_view::npos && dot >= name_at ? backup.substr(0, dot) : backup;
  return std::string(stem) + ".$$$";
}

std::string CopyBackupName(std::string_view backup) {
  const std::size_t name_at = NamePartAt(backup);
  const std::size_t dot = backup.rfind('.');
  if (dot == std::string_view::npos || dot < name_at) return std::string(backup) + ".$CP";
  return std::string(backup.substr(0, dot)) + ".$" + std::string(backup.substr(dot + 1, 2));
}

std::vector<std::string> SwapNamesOf(std::string_view backup) {
  return {TemporaryBackupName(backup), CopyBackupName(backup)};
}

ReplaceResult DurableReplace(DosFiles& files, std::unique_ptr<DosFile> work, const ReplacePlan& plan) {
  // A termination signal waits for the whole replace: the process ends with the new file in
  // place or the old one as it was, never between the two names.
  const SignalDeferral hold;
  const bool complete = work && CompleteWorkFile(*work, plan.expected_length);
  work.reset();
  if (!complete) return GiveUp(files, plan, ReplaceResult::WorkNotWritten);

  const bool with_backup = plan.rule != BackupRule::NoBackup && !plan.backup.empty();
  if (with_backup && plan.rule == BackupRule::MustBeFree && !BackupIsFree(files, plan.file, plan.backup)) {
    return GiveUp(files, plan, ReplaceResult::BackupInTheWay);
  }
  const bool backup_there = with_backup && !files.Exists(plan.backup).Missing();

  if (files.Exists(plan.file).Missing()) {
    // Nothing to keep: the work file takes the name, and never over a file that appeared meanwhile.
    if (!files.Rename(plan.work, plan.file)) return GiveUp(files, plan, ReplaceResult::NotReplaced);
    return SyncNames(files, plan, true);
  }

  if (!with_backup) {
    if (!files.Replace(plan.work, plan.file)) return GiveUp(files, plan, ReplaceResult::NotReplaced);
    return SyncNames(files, plan, true);
  }

  // The old file's new name: the backup itself, or, while an earlier backup stands, a
  // temporary name that takes the backup's place only once the new file is in place.
  const std::string kept = backup_there ? TemporaryBackupName(plan.backup) : plan.backup;
  if (backup_there) {
    RemoveIfThere(files, kept);  // left by a replace that was interrupted
    if (!files.Exists(kept).Missing()) return GiveUp(files, plan, ReplaceResult::BackupNotMade);
  }
  if (!files.Link(plan.file, kept)) return GiveUp(files, plan, ReplaceResult::BackupNotMade);
  if (!files.Replace(plan.work, plan.file)) {
    // The new name is a second name of the file that stays in place: an in-place change of
    // the file would change it too, so it must not stay as a backup.
    files.Delete(kept);
    return GiveUp(files, plan, ReplaceResult::NotReplaced);
  }
  const bool given_up = !backup_there || files.Replace(kept, plan.backup);
  return SyncNames(files, plan, given_up);
}

}  // namespace velm
