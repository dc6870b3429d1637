// The marked swap, and its entries in the audit trail.
#include "console/marked_swap.h"

#include <sys/stat.h>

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
  const std::optional<std::string> data_lock = kit.files.HostPath(record.data_path_prefix + kBooksLockName);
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

// The known digest where the file is provably the one it was taken of (`same_inode_only`: the
// inode and size, for the work file the program itself wrote and flushed); otherwise the file
// read whole.
FileDigest DigestFor(DosFiles& files, const std::string& dos_name, const std::optional<KnownDigest>& known,
                     bool same_inode_only) {
  if (known && known->stamp.taken && known->digest.Read()) {
    const FileStamp now = StampOf(files, dos_name);
    const bool same = same_inode_only ? now.taken && now.device == known->stamp.device &&
                                            now.inode == known->stamp.inode
                                      : now == known->stamp;
    if (same && now.size == known->digest.size) return known->digest;
  }
  return DigestOfFile(files, dos_name);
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
  touch.after = DigestFor(kit.files, plan.work, record.after_known, true);
  if (!touch.after.Read()) return ReplaceResult::WorkNotWritten;
  touch.before = DigestFor(kit.files, plan.file, record.before_known, false);
  std::vector<TrailState> also;
  if (!plan.backup.empty() && touch.before.Read()) {
    also.push_back({NameInFolder(plan.backup, record.data_path_prefix, record.package_folder),
                    record.package_folder, touch.before});
  }
  const TrailWriter writer = TrailWriter::For(record.program);
  std::optional<TrailChange> trail;
  if (touch.before.state != FileDigest::State::Unreadable) {
    trail.emplace(kit.files, TrailPrefix(kit, record), writer, record.change, record.what, std::vector{touch},
                  also);
  }
  if (!(trail ? trail->MayGoOn() : NoTrailWanted())) return ReplaceResult::NotRecorded;
  tried = true;
  const ReplaceResult result = DurableReplace(kit.files, std::move(work), plan, &said);
  if (trail) trail->Close(TookEffect(result) ? TrailOutcome::Done : TrailOutcome::NotMade);
  return result;
}

}  // namespace

FileStamp StampOf(DosFiles& files, const std::string& dos_name) {
  FileStamp s;
  const std::optional<std::string> host = files.HostPath(dos_name);
  struct stat st{};
  if (!host || ::stat(host->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return s;
  constexpr std::int64_t kNs = 1000000000;
  s.taken = true;
  s.device = static_cast<std::uint64_t>(st.st_dev);
  s.inode = static_cast<std::uint64_t>(st.st_ino);
  s.size = static_cast<std::int64_t>(st.st_size);
  s.written_ns = static_cast<std::int64_t>(st.st_mtim.tv_sec) * kNs + st.st_mtim.tv_nsec;
  s.changed_ns = static_cast<std::int64_t>(st.st_ctim.tv_sec) * kNs + st.st_ctim.tv_nsec;
  return s;
}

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
    const bool removed = kit.files.Exists(plan.work).Missing() ||
                         (kit.files.Delete(plan.work) && kit.files.Exists(plan.work).Missing());
    said.work_left = !removed;
  }
  if (said.reason.empty()) said.reason = kit.ErrReason();
  if (note != nullptr) *note = said;
  pending.Settle();
  return result;
}

}  // namespace velm
