// The marked swap, and its entries in the audit trail.
#include "console/marked_swap.h"

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "datafiles/audit_trail.h"

namespace velm {
namespace {

// The folder whose trail records the swap: the data folder, or for a file beside the programs
// the folder the books were claimed in when no data folder is there.
std::string TrailPrefix(Kit& kit, const SwapRecord& record) {
  if (!record.package_folder || kit.books_claim.LockPath().empty()) return record.data_path_prefix;
  const std::optional<std::string> data_lock = kit.Files.HostPath(record.data_path_prefix + kBooksLockName);
  std::error_code ec;
  if (data_lock && std::filesystem::equivalent(*data_lock, kit.books_claim.LockPath(), ec)) {
    return record.data_path_prefix;
  }
  return "";
}

std::string NameInFolder(const std::string& dos_name, const std::string& prefix, bool package_folder) {
  return package_folder || dos_name.compare(0, prefix.size(), prefix) != 0 ? dos_name
                                                                           : dos_name.substr(prefix.size());
}

// Under the mark: the digests, the opening entry, the replace and the end.
ReplaceResult RecordedReplace(Kit& kit, std::unique_ptr<DosFile>& work, const ReplacePlan& plan,
                              const SwapRecord& record, ReplaceNote& said, bool& tried) {
  TrailTouch touch;
  touch.file = NameInFolder(plan.file, record.data_path_prefix, record.package_folder);
  touch.package_folder = record.package_folder;
  // The work file as it will stand under the file's name: one that cannot be flushed or read
  // back is one the replace would not take either.
  if (!work || !work->Flush()) return ReplaceResult::WorkNotWritten;
  touch.after = DigestOfFile(kit.Files, plan.work);
  if (!touch.after.Read()) return ReplaceResult::WorkNotWritten;
  touch.before = DigestOfFile(kit.Files, plan.file);
  std::vector<TrailState> also;
  if (!plan.backup.empty() && touch.before.Read()) {
    also.push_back({NameInFolder(plan.backup, record.data_path_prefix, record.package_folder),
                    record.package_folder, touch.before});
  }
  const TrailWriter writer = TrailWriter::For(record.program);
  std::optional<TrailChange> trail;
  if (touch.before.state != FileDigest::State::Unreadable) {
    trail.emplace(kit.Files, TrailPrefix(kit, record), writer, record.change, record.what, std::vector{touch},
                  also);
  }
  if (!(trail ? trail->MayGoOn() : NoTrailWanted())) return ReplaceResult::NotRecorded;
  tried = true;
  const ReplaceResult result = DurableReplace(kit.Files, std::move(work), plan, &said);
  if (trail) trail->Close(TookEffect(result) ? TrailOutcome::Done : TrailOutcome::NotMade);
  return result;
}

}  // namespace

ReplaceResult MarkedSwap(Kit& kit, PendingWorkFile& pending, std::unique_ptr<DosFile> work,
                         const ReplacePlan& plan, const SwapRecord& record, ReplaceNote* note) {
  ReplaceResult result = ReplaceResult::NotMarked;
  ReplaceNote said;
  bool tried = false;  // the durable replace was tried: it has settled the work file itself
  kit.ErrFlag = kFalse;
  {
    // The replace removes the work file itself when it cannot put it in place; a swap that
    // cannot be marked, or recorded, is not made.
    const BooksChange change(kit.books_claim);
    if (change.Marked()) result = RecordedReplace(kit, work, plan, record, said, tried);
  }
  if (!tried) {
    if (work) work->Close();
    work.reset();
    const bool removed = kit.Files.Exists(plan.work).Missing() ||
                         (kit.Files.Delete(plan.work) && kit.Files.Exists(plan.work).Missing());
    said.work_left = !removed;
  }
  if (said.reason.empty()) said.reason = kit.ErrReason();
  if (note != nullptr) *note = said;
  pending.Settle();
  return result;
}

}  // namespace velm
