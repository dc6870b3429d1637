// The undo of the last purge, decided by the audit trail and the files' digests.
#include "acctpurg/undo.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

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

// What the undo has found of the last purge and of the files it would swap.
struct Undo {
  std::string prefix;
  TrailRead trail;
  const TrailLine* begin = nullptr;  // the purge's opening entry, in `trail`
  std::optional<TrailTouch> master_touch;
  std::string minute;    // when the purge began, to the minute
  std::string of;        // "The Purge Of <its minute>", as the refusals name it
  WorkNames names;       // the master, the undo's work file and the backup of the master undone
  std::string old_name;  // CUSTOMER.OLD, which becomes the master again
  FileDigest old_now, master_now;
};

// The books claimed for the undo as for a purge, an unposting left half done first, and the
// trail settled; why not, or nothing.
std::optional<std::string> NotReadyToUndo(Kit& kit, DosFiles& files, const std::string& prefix) {
  if (!NoClaimWanted()) {
    kit.books_claim = kit.claims.ClaimBooks(prefix, "ACCTPURG", ClaimWait{});
    if (!kit.books_claim.MayGoOn()) {
      return kit.books_claim.State() == ClaimState::InUse
                 ? "the books are in use by " + HolderText(kit.books_claim.Holder())
                 : "the books could not be claimed";
    }
  }
  if (!files.Exists(JournalFileName(prefix)).Missing()) {
    return "an unposting was interrupted (" + JournalFileName(prefix) +
           "): start UNPOST to complete it first";
  }
  // What a swap stopped half way left (a backup in the making) is taken up first, as at a start.
  if (const std::vector<std::string> left = MendInterruptedSwaps(files, prefix); !left.empty()) {
    return left.front() + ", left by a swap that was stopped, could not be taken up";
  }
  const TrailSettled settled = SettleOpenChange(files, prefix, TrailWriter::For("ACCTPURG"));
  if (settled.result == TrailSettled::Result::NotRead || settled.result == TrailSettled::Result::NotWritten) {
    return "the audit trail " + TrailFileName(prefix) + " could not be " +
           (settled.result == TrailSettled::Result::NotRead ? "read" : "written");
  }
  return std::nullopt;
}

// The last purge, from a trail read whole whose chain holds, with what it did to the master;
// why it cannot be undone, or nothing.
std::optional<std::string> FindLastPurge(DosFiles& files, Undo& u) {
  u.trail = ReadTrail(files, TrailFileName(u.prefix));
  if (u.trail.state == TrailRead::State::Missing) {
    return "there is no audit trail (" + TrailFileName(u.prefix) +
           "): nothing tells what the last purge replaced";
  }
  if (u.trail.state != TrailRead::State::Read) {
    return "the audit trail " + TrailFileName(u.prefix) + " could not be read";
  }
  if (const ChainVerdict chain = VerifyChain(u.trail); chain.broken) {
    return "the audit trail's chain breaks: " + chain.broken->what;
  }
  const PurgeToUndo purge = LastPurgeToUndo(u.trail);
  if (purge.begin == nullptr) return purge.refusal;
  u.begin = purge.begin;
  const TrailLine& begin = *u.begin;
  u.minute = Minute(begin["when"].Str());
  u.of = "The Purge Of " + u.minute;
  if (!begin["files"].Items().empty()) u.master_touch = TouchOfJson(begin["files"].Items().front());
  if (!u.master_touch) return u.of + " does not record the master";
  return std::nullopt;
}

// CUSTOMER.OLD must be byte for byte the master the purge replaced, and the master still the
// one it wrote; why not, or nothing.
std::optional<std::string> FilesNotAsThePurgeLeftThem(DosFiles& files, Undo& u) {
  u.names = NamesOf(Rebuilt::UndonePurge, u.prefix);
  u.old_name = NamesOf(Rebuilt::PurgedMaster, u.prefix).backup;
  u.old_now = DigestOfFile(files, u.old_name);
  u.master_now = DigestOfFile(files, u.names.file);
  if (!u.old_now.SameAs(u.master_touch->before)) {
    return u.old_name + " Is Not The Master " + u.of + " Replaced: it has been changed or replaced since";
  }
  if (!u.master_now.SameAs(u.master_touch->after)) {
    return "The Master Is Not The One " + u.of + " Wrote: it has been changed since, outside these programs";
  }
  return std::nullopt;
}

// What comes back, and who removed it when; then the question, unless `yes`. True when the
// undo is to be made.
bool BringThemBack(const Undo& u, bool yes, const UndoLines& lines) {
  const TrailLine& begin = *u.begin;
  const TrailJson& removed = begin["what"]["removed"];
  lines.say(u.of + " by " + begin["login"].Str() + " on " + begin["host"].Str() + " removed " +
            std::to_string(removed.Items().size()) + " customer" + (removed.Items().size() == 1 ? "" : "s") +
            ":");
  for (const TrailJson& c : removed.Items()) {
    lines.say("  record " + std::to_string(c["record"].Int()) + "  " + Trimmed(c["id"].Str()) + "  " +
              Trimmed(c["name"].Str()) + "  Total Account " + Money(c["total_account"].Num()));
  }
  const auto customers = [](const FileDigest& d) {
    return std::to_string(d.size / static_cast<std::int64_t>(kCustomerRecordLength)) + " customers";
  };
  lines.say(u.old_name + " (" + customers(u.old_now) + ") becomes " + u.names.file +
            " again; the master it replaces (" + customers(u.master_now) + ") is kept as " + u.names.backup +
            ".");
  if (yes) return true;
  lines.say("Bring them back (Y or N): ");
  const std::string answer = lines.answer();
  return answer == "y" || answer == "Y";
}

// The swap of the copy of CUSTOMER.OLD into the master's place, and its entry in the trail.
ReplaceResult SwapInTheCopy(Kit& kit, const Undo& u, PendingWorkFile& pending,
                            std::unique_ptr<DosFile> work) {
  ReplacePlan plan;
  plan.file = u.names.file;
  plan.work = u.names.work;
  plan.backup = u.names.backup;
  plan.rule = BackupRule::ReplaceOld;
  plan.expected_length = u.old_now.size;
  const TrailLine& begin = *u.begin;
  SwapRecord record{u.prefix, "ACCTPURG", "undo-purge", TrailJson::Object()};
  record.what.Put("purge", TrailJson::Text(begin.digest));
  record.what.Put("purge_when", begin["when"]);
  record.what.Put("restored", begin["what"]["removed"]);
  record.what.Put("backup", TrailJson::Text(VisibleDos(u.names.backup.substr(u.prefix.size()))));
  return MarkedSwap(kit, pending, std::move(work), plan, record);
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
  Undo u;
  u.prefix = system.sys.DataPathPrefix;

  // The kit holds the claim for the whole undo.
  TextScreen screen(errors);
  ScriptedKeys no_keys;
  Machine machine{errors, screen, no_keys, files, claims};
  Kit kit(machine);
  if (const auto why = NotReadyToUndo(kit, files, u.prefix)) return refuse(*why);
  if (const auto why = FindLastPurge(files, u)) return refuse(*why);
  if (const auto why = FilesNotAsThePurgeLeftThem(files, u)) return refuse(*why);
  if (!BringThemBack(u, yes, lines)) {
    lines.say("Nothing has been changed.");
    return kDone;
  }

  PendingWorkFile pending(files, u.names.work);
  std::unique_ptr<DosFile> work = CopyOfOld(files, u.old_name, u.names.work, u.old_now.size);
  if (!work || !DigestOfFile(files, u.names.work).SameAs(u.master_touch->before)) {
    if (work) work->Close();
    work.reset();
    if (!files.Exists(u.names.work).Missing()) files.Delete(u.names.work);
    pending.Settle();
    return refuse("the copy of " + u.old_name + " could not be written whole");
  }
  const ReplaceResult result = SwapInTheCopy(kit, u, pending, std::move(work));
  if (result == ReplaceResult::NotRecorded) return refuse("the undo could not be written to the audit trail");
  if (!TookEffect(result)) return refuse(u.names.file + " could not be replaced");
  lines.say("The customers the purge of " + u.minute + " removed are back in " + u.names.file +
            "; the master it wrote is kept as " + u.names.backup + ".");
  if (result != ReplaceResult::Done) {
    lines.say(
        "acctpurg: the disk did not confirm the new names: a power loss now could undo it; check the disk.");
  }
  return kDone;
}

}  // namespace velm
