// The undo of the last purge, decided by the audit trail and the files' digests.
#include "acctpurg/undo.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "console/kit.h"
#include "console/marked_swap.h"
#include "datafiles/audit_trail.h"
#include "datafiles/customer_file.h"
#include "datafiles/system_file.h"
#include "datafiles/unpost_journal.h"
#include "datafiles/work_names.h"
#include "platform/pending_work_file.h"

namespace velm {
namespace {

constexpr int kDone = 0;
constexpr int kRefused = 1;

std::string Minute(const std::string& when) {
  return when.size() >= 16 ? when.substr(0, 10) + " " + when.substr(11, 5) : when;
}

std::string Trimmed(const std::string& visible) {
  const std::size_t end = visible.find_last_not_of(' ');
  return end == std::string::npos ? "" : visible.substr(0, end + 1);
}

std::string Money(double x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

// Copies CUSTOMER.OLD into the work file, whole and flushed; the open work file, or nothing.
std::unique_ptr<DosFile> CopyOfOld(DosFiles& files, const std::string& old_name, const std::string& work_name,
                                   std::int64_t size) {
  if (!files.Exists(work_name).Missing() && !files.Delete(work_name)) return nullptr;
  auto old = files.Open(old_name, OpenMode::RandomReadOnly);
  if (!old) return nullptr;
  auto work = files.Open(work_name, OpenMode::Random);
  if (!work) {
    old->Close();
    return nullptr;
  }
  const bool whole_records = size % static_cast<std::int64_t>(kCustomerRecordLength) == 0;
  const std::size_t length = whole_records ? kCustomerRecordLength : 1;
  const long count = static_cast<long>(size / static_cast<std::int64_t>(length));
  const bool copied = count == 0 || work->CopyRecords(*old, 1, 1, count, length);
  const bool closed = old->Close();
  if (!copied || !closed || !work->Flush()) {
    work->Close();
    return nullptr;
  }
  return work;
}

}  // namespace

int UndoLastPurge(DosFiles& files, BooksClaims& claims, RunTimeErrors& errors, bool yes,
                  const UndoLines& lines) {
  const auto refuse = [&](const std::string& why) {
    lines.say("acctpurg: " + why + ". Nothing has been changed.");
    return kRefused;
  };
  const ReadSystemFileResult system = ReadSystemFile(files);
  if (system.state != SystemFileState::Current)
    return refuse("VELM.SYS could not be read as a 3.00 system file");
  const std::string prefix = system.sys.DataPathPrefix;

  // The books are claimed for the undo as for a purge, and an unposting left half done comes first.
  TextScreen screen(errors);
  ScriptedKeys no_keys;
  Machine machine{errors, screen, no_keys, files, claims};
  Kit kit(machine);
  if (!NoClaimWanted()) {
    kit.books_claim = claims.ClaimBooks(prefix, "ACCTPURG", ClaimWait{});
    if (!kit.books_claim.MayGoOn()) {
      return refuse(kit.books_claim.State() == ClaimState::InUse
                        ? "the books are in use by " + HolderText(kit.books_claim.Holder())
                        : "the books could not be claimed");
    }
  }
  if (!files.Exists(JournalFileName(prefix)).Missing()) {
    return refuse("an unposting was interrupted (" + JournalFileName(prefix) +
                  "): start UNPOST to complete it first");
  }
  const TrailSettled settled = SettleOpenChange(files, prefix, TrailWriter::For("ACCTPURG"));
  if (settled.result == TrailSettled::Result::NotRead || settled.result == TrailSettled::Result::NotWritten) {
    return refuse("the audit trail " + TrailFileName(prefix) + " could not be " +
                  (settled.result == TrailSettled::Result::NotRead ? "read" : "written"));
  }

  const TrailRead trail = ReadTrail(files, TrailFileName(prefix));
  if (trail.state == TrailRead::State::Missing) {
    return refuse("there is no audit trail (" + TrailFileName(prefix) +
                  "): nothing tells what the last purge replaced");
  }
  if (trail.state != TrailRead::State::Read)
    return refuse("the audit trail " + TrailFileName(prefix) + " could not be read");
  if (const ChainVerdict chain = VerifyChain(trail); chain.broken) {
    return refuse("the audit trail's chain breaks: " + chain.broken->what);
  }
  const PurgeToUndo purge = LastPurgeToUndo(trail);
  if (purge.begin == nullptr) return refuse(purge.refusal);
  const TrailLine& begin = *purge.begin;
  const std::string of = "The Purge Of " + Minute(begin["when"].Str());
  const std::optional<TrailTouch> master_touch =
      begin["files"].Items().empty() ? std::nullopt : TouchOfJson(begin["files"].Items().front());
  if (!master_touch) return refuse(of + " does not record the master");

  const WorkNames names = NamesOf(Rebuilt::UndonePurge, prefix);
  const std::string old_name = NamesOf(Rebuilt::PurgedMaster, prefix).backup;
  const FileDigest old_now = DigestOfFile(files, old_name);
  const FileDigest master_now = DigestOfFile(files, names.file);
  if (!old_now.SameAs(master_touch->before)) {
    return refuse(old_name + " Is Not The Master " + of + " Replaced: it has been changed or replaced since");
  }
  if (!master_now.SameAs(master_touch->after)) {
    return refuse("The Master Is Not The One " + of +
                  " Wrote: it has been changed since, outside these programs");
  }

  // What comes back, and who removed it when.
  const TrailJson& removed = begin["what"]["removed"];
  lines.say(of + " by " + begin["login"].Str() + " on " + begin["host"].Str() + " removed " +
            std::to_string(removed.Items().size()) + " customer" + (removed.Items().size() == 1 ? "" : "s") +
            ":");
  for (const TrailJson& c : removed.Items()) {
    lines.say("  record " + std::to_string(c["record"].Int()) + "  " + Trimmed(c["id"].Str()) + "  " +
              Trimmed(c["name"].Str()) + "  Total Account " + Money(c["total_account"].Num()));
  }
  lines.say(old_name + " (" +
            std::to_string(old_now.size / static_cast<std::int64_t>(kCustomerRecordLength)) +
            " customers) becomes " + names.file + " again; the master it replaces (" +
            std::to_string(master_now.size / static_cast<std::int64_t>(kCustomerRecordLength)) +
            " customers) is kept as " + names.backup + ".");
  if (!yes) {
    lines.say("Bring them back (Y or N): ");
    const std::string answer = lines.answer();
    if (answer != "y" && answer != "Y") {
      lines.say("Nothing has been changed.");
      return kDone;
    }
  }

  PendingWorkFile pending(files, names.work);
  std::unique_ptr<DosFile> work = CopyOfOld(files, old_name, names.work, old_now.size);
  if (!work || !DigestOfFile(files, names.work).SameAs(master_touch->before)) {
    if (work) work->Close();
    work.reset();
    if (!files.Exists(names.work).Missing()) files.Delete(names.work);
    pending.Settle();
    return refuse("the copy of " + old_name + " could not be written whole");
  }
  ReplacePlan plan;
  plan.file = names.file;
  plan.work = names.work;
  plan.backup = names.backup;
  plan.rule = BackupRule::ReplaceOld;
  plan.expected_length = old_now.size;
  SwapRecord record{prefix, "ACCTPURG", "undo-purge", TrailJson::Object()};
  record.what.Put("purge", TrailJson::Text(begin.digest));
  record.what.Put("purge_when", begin["when"]);
  record.what.Put("restored", removed);
  record.what.Put("backup", TrailJson::Text(VisibleDos(names.backup.substr(prefix.size()))));
  const ReplaceResult result = MarkedSwap(kit, pending, std::move(work), plan, record);
  if (result == ReplaceResult::NotRecorded) return refuse("the undo could not be written to the audit trail");
  if (!TookEffect(result)) return refuse(names.file + " could not be replaced");
  lines.say("The customers " + of + " removed are back in " + names.file +
            "; the master it wrote is kept as " + names.backup + ".");
  if (result != ReplaceResult::Done) {
    lines.say(
        "acctpurg: the disk did not confirm the new names: a power loss now could undo it; check the disk.");
  }
  return kDone;
}

}  // namespace velm
