// UNPOST's durable writing and removal of its journal and the writing of its records.
#include "unpost/journal.h"

#include <memory>
#include <span>

#include "platform/durable_replace.h"
#include "platform/pending_work_file.h"

namespace velm {
bool WriteJournal(DosFiles& files, const std::string& data_path_prefix, const Journal& journal) {
  const std::string work_name = JournalWorkName(data_path_prefix);
  // A work file left behind would keep its longer length under the new bytes.
  if (!files.Exists(work_name).Missing() && !files.Delete(work_name)) return false;
  // Until the journal takes its name, no way out but a kill leaves the work file behind.
  PendingWorkFile pending(files, work_name);
  auto work = files.Open(work_name, OpenMode::New);
  if (!work) return false;
  // The fixed part first, on disk before the rest: whatever becomes of the rest, it names the
  // records and their bytes before the change.
  const RecordBytes head = EncodeJournalHead(journal);
  const RecordBytes bytes = EncodeJournal(journal);
  if (!work->WriteRecord(1, head) || !work->Flush() || !work->WriteRecord(1, bytes)) {
    work->Close();
    work.reset();
    files.Delete(work_name);
    return false;
  }
  ReplacePlan plan;
  plan.file = JournalFileName(data_path_prefix);
  plan.work = work_name;
  plan.rule = BackupRule::NoBackup;
  plan.expected_length = static_cast<std::int64_t>(bytes.size());
  const ReplaceResult result = DurableReplace(files, std::move(work), plan);
  pending.Settle();  // in place, or removed by the replace
  if (result == ReplaceResult::Done) return true;
  // The journal may stand under its name without being known to be on disk: no change may
  // follow it, and a start must not find it.
  if (result == ReplaceResult::NamesNotSaved) RemoveJournal(files, data_path_prefix);
  return false;
}

bool RemoveJournal(DosFiles& files, const std::string& data_path_prefix) {
  const std::string name = JournalFileName(data_path_prefix);
  // A folder that could not be flushed after the delete leaves the journal gone all the same;
  // should a power loss bring it back, the next start finds its change complete (or never
  // begun) and removes it again.
  if (files.Delete(name)) {
    files.SyncDirectory(name);
    return true;
  }
  return files.Exists(name).Missing();
}

std::optional<std::size_t> WriteRecords(DosFiles& files, const Journal& journal, std::size_t first,
                                        std::size_t last, bool new_bytes) {
  for (std::size_t i = first; i < last && i < journal.entries.size(); ++i) {
    const JournalEntry& e = journal.entries[i];
    // Opening for random access would create a file that went missing.
    if (!files.Exists(e.file).There()) return i;
    auto file = files.Open(e.file, OpenMode::Random);
    if (!file) return i;
    const bool written = file->WriteRecord(e.record_number, new_bytes ? e.new_bytes : e.old_bytes);
    const bool flushed = written && file->Flush();
    const bool closed = file->Close();
    if (!written || !flushed || !closed) return i;
  }
  return std::nullopt;
}

}  // namespace velm
