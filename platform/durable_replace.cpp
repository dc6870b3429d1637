// The durable replace, in the order that keeps the file under its own name at every moment and
// never lets a stop leave a backup that is a second name of the file: the work file made
// complete on disk, an earlier backup set aside, the new backup made under a name of its own and
// then given the backup's name, the replace, the earlier backup given up, the directory flushed.
#include "platform/durable_replace.h"

#include <algorithm>
#include <optional>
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

// True when nothing stands under the name afterwards.
bool RemoveIfThere(DosFiles& files, const std::string& dos_name) {
  if (files.Exists(dos_name).Missing()) return true;
  return files.Delete(dos_name) && files.Exists(dos_name).Missing();
}

// The backup's name with the extension `extension` in place of its own.
std::string WithExtension(std::string_view backup, std::string_view extension) {
  const std::size_t name_at = NamePartAt(backup);
  const std::size_t dot = backup.rfind('.');
  const std::string_view stem =
      dot != std::string_view::npos && dot >= name_at ? backup.substr(0, dot) : backup;
  return std::string(stem) + "." + std::string(extension);
}

// The first two letters of the backup's extension after `mark` ("OLD" -> "$OL").
std::string Marked(std::string_view backup, char mark) {
  const std::size_t name_at = NamePartAt(backup);
  const std::size_t dot = backup.rfind('.');
  const std::string_view ext =
      dot != std::string_view::npos && dot >= name_at ? backup.substr(dot + 1, 2) : "CP";
  return WithExtension(backup, std::string(1, mark) + std::string(ext));
}

class ReplaceSteps {
 public:
  ReplaceSteps(DosFiles& files, const ReplacePlan& plan, ReplaceNote* note)
      : files_(files), plan_(plan), note_(note) {}

  ReplaceResult Run(std::unique_ptr<DosFile> work);

 private:
  // Gives up, before the replace: the work file goes, the file stays as it was.
  ReplaceResult GiveUp(ReplaceResult result, const std::string& name = "", const std::string& reason = "") {
    if (!RemoveIfThere(files_, plan_.work) && note_ != nullptr) note_->work_left = true;
    if (note_ != nullptr && note_->name.empty()) {
      note_->name = name;
      note_->reason = reason;
    }
    return result;
  }
  // Puts the earlier backup back where it was, after a replace that did not take effect.
  void PutBack() {
    if (set_aside_) files_.Rename(aside_, plan_.backup);
  }
  ReplaceResult Settle(bool earlier_given_up) {
    bool synced = files_.SyncDirectory(plan_.file);
    if (!plan_.backup.empty() && !SameDirectory(plan_.file, plan_.backup)) {
      synced = files_.SyncDirectory(plan_.backup) && synced;
    }
    if (!earlier_given_up) {
      if (note_ != nullptr) note_->name = aside_;
      return ReplaceResult::EarlierBackupLeft;
    }
    return synced ? ReplaceResult::Done : ReplaceResult::NamesNotSaved;
  }
  ReplaceResult WithBackup();

  DosFiles& files_;
  const ReplacePlan& plan_;
  ReplaceNote* note_;
  std::string aside_;
  bool set_aside_ = false;
};

ReplaceResult ReplaceSteps::Run(std::unique_ptr<DosFile> work) {
  const bool complete = work && CompleteWorkFile(*work, plan_.expected_length);
  work.reset();
  if (!complete) return GiveUp(ReplaceResult::WorkNotWritten);

  const bool with_backup = plan_.rule != BackupRule::NoBackup && !plan_.backup.empty();
  if (with_backup && plan_.rule == BackupRule::MustBeFree) {
    switch (BackupIsFree(files_, plan_.file, plan_.backup)) {
      case BackupState::Free: break;
      case BackupState::Unreadable:
        return GiveUp(ReplaceResult::BackupUnreadable, plan_.backup, files_.Exists(plan_.backup).reason);
      case BackupState::SameBytes:
      case BackupState::Other: return GiveUp(ReplaceResult::BackupInTheWay, plan_.backup);
    }
  }

  if (files_.Exists(plan_.file).Missing()) {
    // Nothing to keep: the work file takes the name, and never over a file that appeared meanwhile.
    if (!files_.Rename(plan_.work, plan_.file)) return GiveUp(ReplaceResult::NotReplaced);
    return Settle(true);
  }
  if (!with_backup) {
    if (!files_.TakePermissions(plan_.work, plan_.file) || !files_.Replace(plan_.work, plan_.file)) {
      return GiveUp(ReplaceResult::NotReplaced);
    }
    return Settle(true);
  }
  return WithBackup();
}

ReplaceResult ReplaceSteps::WithBackup() {
  const std::string copy = CopyBackupName(plan_.backup);
  aside_ = AsideBackupName(plan_.backup);
  if (const std::optional<ReplaceResult> in_the_way = ReplaceNamesInTheWay(files_, plan_, note_)) {
    return GiveUp(*in_the_way);
  }
  const Existence earlier = files_.Exists(plan_.backup);
  if (!earlier.Missing()) {
    // Set aside now, the earlier backup shows that it can be given up: a file the host will not
    // move (or a folder or a link put there since the look) stops the replace here, before
    // anything has changed.
    if (earlier.not_a_file || !files_.Rename(plan_.backup, aside_)) {
      return GiveUp(ReplaceResult::BackupNotFree, plan_.backup, earlier.reason);
    }
    set_aside_ = true;
  }
  // The backup is made under a name of its own and takes the backup's name only once it is
  // whole: a copy cut short by a stop never stands as the backup.
  if (!files_.Link(plan_.file, copy)) {
    PutBack();
    return GiveUp(ReplaceResult::BackupNotMade);
  }
  if (!files_.Rename(copy, plan_.backup)) {
    files_.Delete(copy);
    PutBack();
    return GiveUp(ReplaceResult::BackupNotMade);
  }
  if (!files_.TakePermissions(plan_.work, plan_.file) || !files_.Replace(plan_.work, plan_.file)) {
    // The backup is a second name of the file that stays in place: an in-place change of the
    // file would change it too, so it must not stay as a backup.
    files_.Delete(plan_.backup);
    PutBack();
    return GiveUp(ReplaceResult::NotReplaced);
  }
  return Settle(!set_aside_ || RemoveIfThere(files_, aside_));
}

// Whether two files hold the same bytes, read in blocks through the layer; nothing when either
// cannot be read.
std::optional<bool> SameContent(DosFiles& files, const std::string& a, const std::string& b) {
  if (files.OneFile(a, b)) return true;
  auto fa = files.Open(a, OpenMode::RandomReadOnly);
  auto fb = fa ? files.Open(b, OpenMode::RandomReadOnly) : nullptr;
  if (!fa || !fb) return std::nullopt;
  std::optional<bool> same = true;
  const std::int64_t length = fa->Length();
  const std::int64_t other = fb->Length();
  if (length < 0 || other < 0) same = std::nullopt;
  if (same && other != length) same = false;
  constexpr std::size_t kBlock = 64 * 1024;
  std::vector<unsigned char> ba(kBlock), bb(kBlock);
  for (long n = 1; same.value_or(false) &&
                   static_cast<std::int64_t>(n - 1) * static_cast<std::int64_t>(kBlock) < length;
       ++n) {
    const std::size_t got = fa->ReadRecord(n, ba);
    const std::size_t other_got = fb->ReadRecord(n, bb);
    if (got == 0 || other_got == 0) {
      same = std::nullopt;
    } else {
      same = other_got == got &&
             std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(got), bb.begin());
    }
  }
  fa->Close();
  fb->Close();
  return same;
}

}  // namespace

bool TookEffect(ReplaceResult result) {
  return result == ReplaceResult::Done || result == ReplaceResult::NamesNotSaved ||
         result == ReplaceResult::EarlierBackupLeft;
}

std::optional<ReplaceResult> ReplaceNamesInTheWay(DosFiles& files, const ReplacePlan& plan,
                                                  ReplaceNote* note) {
  if (plan.rule == BackupRule::NoBackup || plan.backup.empty()) return std::nullopt;
  const auto in_the_way = [&](const std::string& name, const std::string& reason) {
    if (note != nullptr) {
      note->name = name;
      note->reason = reason;
    }
    return ReplaceResult::BackupNotFree;
  };
  // The replace's own names are free: a start takes up what an interrupted replace left there.
  for (const std::string& own : {CopyBackupName(plan.backup), AsideBackupName(plan.backup)}) {
    const Existence taken = files.Exists(own);
    if (!taken.Missing()) return in_the_way(own, taken.reason);
  }
  const Existence earlier = files.Exists(plan.backup);
  if (earlier.not_a_file) return in_the_way(plan.backup, earlier.reason);
  return std::nullopt;
}

BackupState BackupStateOf(DosFiles& files, const std::string& file, const std::string& backup) {
  const Existence found = files.Exists(backup);
  if (found.Missing()) return BackupState::Free;
  if (found.not_a_file) return BackupState::Other;
  if (found.Unreadable()) return BackupState::Unreadable;
  const Existence of = files.Exists(file);
  if (!of.There()) return of.Missing() || of.not_a_file ? BackupState::Other : BackupState::Unreadable;
  const std::optional<bool> same = SameContent(files, file, backup);
  if (!same) return BackupState::Unreadable;
  return *same ? BackupState::SameBytes : BackupState::Other;
}

BackupState BackupIsFree(DosFiles& files, const std::string& file, const std::string& backup) {
  const BackupState state = BackupStateOf(files, file, backup);
  if (state != BackupState::SameBytes) return state;
  return files.Delete(backup) && files.Exists(backup).Missing() ? BackupState::Free : BackupState::Other;
}

std::string AsideBackupName(std::string_view backup) { return Marked(backup, '$'); }
std::string CopyBackupName(std::string_view backup) { return Marked(backup, '#'); }
std::string TemporaryBackupName(std::string_view backup) { return WithExtension(backup, "$$$"); }

std::vector<std::string> SwapNamesOf(std::string_view backup) {
  return {AsideBackupName(backup), CopyBackupName(backup), TemporaryBackupName(backup)};
}

ReplaceResult DurableReplace(DosFiles& files, std::unique_ptr<DosFile> work, const ReplacePlan& plan,
                             ReplaceNote* note) {
  // A termination signal waits for the whole replace: the process ends with the new file in
  // place or the old one as it was, never between the two names.
  const SignalDeferral hold;
  return ReplaceSteps(files, plan, note).Run(std::move(work));
}

std::vector<std::string> MendInterruptedReplace(DosFiles& files, const std::string& file,
                                                const std::string& backup, BackupRule rule) {
  const SignalDeferral hold;
  std::vector<std::string> left;
  // Only what is plainly there is taken up: a name that cannot be looked at (its folder not
  // listed, an I/O error) decides nothing here, and the program's own look at its files tells it.
  const auto there = [&](const std::string& name) {
    const Existence found = files.Exists(name);
    return found.There() || found.not_a_file;
  };
  const auto remove = [&](const std::string& name) {
    if (there(name) && !(files.Delete(name) && !there(name))) left.push_back(name);
  };
  const std::string copy = CopyBackupName(backup);
  const std::string aside = AsideBackupName(backup);
  const std::string waiting = TemporaryBackupName(backup);
  // A backup in the making: a second name of the file, or a copy of it, maybe cut short.
  remove(copy);
  // An earlier version's replace, stopped after the replace: the replaced file waits for the
  // backup's name; stopped before it, the name is a second name of the file.
  if (rule == BackupRule::ReplaceOld && there(waiting)) {
    if (files.OneFile(waiting, file)) {
      remove(waiting);
    } else if (!files.Exists(waiting).not_a_file) {
      if (!(there(backup) ? files.Replace(waiting, backup) : files.Rename(waiting, backup))) {
        left.push_back(waiting);
      }
    }
  }
  // A backup that is a second name of the file, or (a copy, where the host has no links) holds
  // the file's bytes while an earlier backup waits set aside: the replace did not take effect.
  const bool aside_there = there(aside);
  if (there(backup) && (files.OneFile(backup, file) ||
                        (aside_there && BackupStateOf(files, file, backup) == BackupState::SameBytes))) {
    remove(backup);
  }
  if (aside_there && !files.Exists(aside).not_a_file) {
    if (there(backup)) {
      remove(aside);  // the replace took effect: the earlier backup was to be given up
    } else if (!files.Rename(aside, backup)) {
      left.push_back(aside);
    }
  }
  return left;
}

}  // namespace velm
