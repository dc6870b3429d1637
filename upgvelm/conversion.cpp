// The patterns UPGVELM's steps share, and the one routine that rebuilds a file.
#include "upgvelm/conversion.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "console/marked_swap.h"
#include "console/notice.h"
#include "console/texts_at.h"
#include "datafiles/partial_record.h"
#include "datafiles/system_file.h"
#include "datafiles/record_count.h"
#include "platform/pending_work_file.h"
#include "upgvelm/line_input.h"

namespace velm {
namespace {

constexpr char kNotConverted[] = "It Has Not Been Converted.";

std::vector<std::string> RefusalLines(Refusal why, const FileNames& n, const std::string& reason) {
  const std::string not_converted = n.file + " Has Not Been Converted.";
  switch (why) {
    case Refusal::BackupInTheWay:
      return {n.backup + " Already Exists.", not_converted,
              "Move " + n.backup + " Away, Then Run UPGVELM Again."};
    case Refusal::BackupNotRead:
      return {n.backup + " Could Not Be Read.", ReasonLine(reason), not_converted};
    case Refusal::WorkNotEmptied:
      return {"The Work File " + n.work + " Could Not Be Emptied.", not_converted};
    case Refusal::NotRead: return {n.file + " Could Not Be Read.", ReasonLine(reason), kNotConverted};
    case Refusal::WorkNotWritten:
      return {"The Work File " + n.work + " Could Not Be Written.", not_converted};
    case Refusal::BackupNotMade: return {"The Backup " + n.backup + " Could Not Be Made.", not_converted};
    case Refusal::NotReplaced: return {n.file + " Could Not Be Replaced.", "It Has Not Been Converted."};
    case Refusal::NotRecorded:
      return {n.file + " Could Not Be Written In The Audit Trail.", "It Has Not Been Converted."};
    case Refusal::NamesNotSaved:
      return {n.file + " Was Converted, But The Disk Did Not Confirm It.",
              "A Power Loss Now Could Undo It: Check The Disk."};
    case Refusal::TooManyRecords:
      return {n.file + " Holds More Than 32,767 Records.", "It Has Not Been Converted."};
    case Refusal::AlreadyCurrent:
      return {n.file + " Is Already In The 3.00 Layout.", "It Has Not Been Converted."};
    case Refusal::PartialRecord: return {n.file + " Is Already In The 3.00 Layout:", reason, kNotConverted};
    case Refusal::PartnerConverted:
      return {n.file + " Has Not Been Converted, But " + reason + " Has.",
              "Run UPGVELM Again To Convert " + n.file + "."};
  }
  return {};
}

// The line a refusal ends with when the work file stayed behind.
std::string WorkLeftLine(const FileNames& names) {
  return "The Work File " + names.work + " Could Not Be Removed.";
}

// Closes the work file and removes it: nothing of an abandoned pass stays behind. False when it
// could not be removed.
bool DropWork(Kit& kit, std::unique_ptr<DosFile>& work, const std::string& work_name) {
  if (work) work->Close();
  work.reset();
  return kit.files.Exists(work_name).Missing() ||
         (kit.files.Delete(work_name) && kit.files.Exists(work_name).Missing());
}

// The reason of a NotRead is the failure's that set ErrFlag.
// The reason of a BackupNotRead is the host's for the backup's name.
bool Refuse(Upgvelm& u, Refusal why, const Rebuild& r) {
  std::string reason = why == Refusal::NotRead ? u.kit.ErrReason() : "";
  if (why == Refusal::BackupNotRead) reason = u.kit.files.Exists(r.names.backup).reason;
  u.tell.Refused(why, r.names, {reason, r.also, r.also_file});
  return false;
}

// The refusal of a rebuild whose work file stayed behind: its last line says so.
bool RefuseWorkLeft(Upgvelm& u, Refusal why, const Rebuild& r) {
  Rebuild left = r;
  left.also = WorkLeftLine(r.names);
  left.also_file = "";
  return Refuse(u, why, left);
}

}  // namespace

std::int64_t MeasureFile(Upgvelm& u, const std::string& dos_name) {
  u.FileSize = -1;
  if (auto file = u.kit.files.Open(dos_name, OpenMode::Input)) {
    u.FileSize = file->Length();
    if (!file->Close()) u.FileSize = -1;
  }
  return u.FileSize;
}

void AlreadyConvertedNotice(Kit& kit, const std::string& text) {
  kit.screen.Clear();
  PrintAt(kit.screen, {{1, 10, text}, {2, 10, "ENTER to CONTINUE ..."}});
  ReadLine(kit);
  kit.screen.Clear();
}

std::vector<std::string> RefusalText(Refusal why, const FileNames& names, const RefusalMore& more) {
  std::vector<std::string> lines = RefusalLines(why, names, more.reason);
  lines.push_back(more.also);
  lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
  return lines;
}

void ShowRefusal(Kit& kit, Refusal why, const FileNames& names, const RefusalMore& more) {
  const std::vector<std::string> lines = RefusalText(why, names, more);
  const auto line = [&lines](std::size_t i) {
    return i < lines.size() ? std::string_view(lines[i]) : std::string_view();
  };
  kit.screen.Print("\a");
  ShowNotice(kit, {line(0), line(1), line(2), line(3)});
  kit.screen.Clear();
}

bool ThereToConvert(Upgvelm& u, const FileNames& names, const std::string& also) {
  const Existence found = u.kit.ExistenceTest(names.file);
  if (found.Unreadable()) u.tell.Refused(Refusal::NotRead, names, {found.reason, also});
  return found.There();
}

bool Measured(Upgvelm& u, const FileNames& names, const std::string& also, const std::string& also_file) {
  u.kit.ErrFlag = kFalse;
  if (MeasureFile(u, names.file) >= 0) return true;
  u.tell.Refused(Refusal::NotRead, names, {u.kit.ErrReason(), also, also_file});
  return false;
}

void RefusePartialRecord(Upgvelm& u, const FileNames& names, std::size_t record_length) {
  const auto length = static_cast<std::int64_t>(record_length);
  const auto count = [](std::int64_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
  };
  const std::string found = count(u.FileSize / length, "Record", "Records") + " Of " +
                            std::to_string(record_length) + " Bytes And " +
                            count(u.FileSize % length, "Byte", "Bytes") + " More.";
  u.tell.Refused(Refusal::PartialRecord, names, {found, ""});
}

void ScreenTeller::AlreadyConverted(const std::string&, const std::string& text) {
  AlreadyConvertedNotice(kit_, text);
}

void ScreenTeller::Refused(Refusal why, const FileNames& names, const RefusalMore& more) {
  ShowRefusal(kit_, why, names, more);
}

std::vector<std::string> StoppedPairText(const FileNames& records, const FileNames& summary,
                                         const std::string& why) {
  const std::string stopped =
      "The Conversion Of " + records.file + " And " + summary.file + " Was Stopped Between The Two.";
  if (why.empty()) {
    return {stopped, summary.file + " Has Now Been Converted Too: Its Old File Is " + summary.backup + "."};
  }
  return {stopped, records.file + " Is Converted, " + summary.file + " Is Not: " + why,
          "Nothing Has Been Changed: Option 5 Converts " + summary.file + "."};
}

void ScreenTeller::StoppedPair(const FileNames& records, const FileNames& summary, const std::string& why) {
  if (!why.empty()) kit_.screen.Print("\a");
  ShowSentences(kit_, StoppedPairText(records, summary, why));
  kit_.screen.Clear();
}

void ScreenTeller::TransactionFileNotFound(const FileNames&) {
  kit_.screen.Clear();
  kit_.screen.Locate(7, Kit::CentreColumn(34));
  kit_.screen.Print("FILE NOT FOUND ... Key to CONTINUE");
  kit_.WaitKey();
  kit_.screen.Clear();
}

LayoutVerdict JudgeFile(Upgvelm& u, const std::string& dos_name, const LayoutViews& views) {
  u.kit.ErrFlag = kFalse;
  auto file = u.kit.files.Open(dos_name, OpenMode::RandomReadOnly);
  if (!file) return LayoutVerdict::Unreadable;
  const LayoutVerdict verdict = JudgeLayout(*file, u.FileSize, views);
  file->Close();
  return u.kit.ErrFlag ? LayoutVerdict::Unreadable : verdict;
}

LayoutUpgvelmTakes TakeOf(Upgvelm& u, FileKind kind, const std::string& dos_name) {
  return UpgvelmTakes(kind, u.FileSize,
                      [&](const LayoutViews& views) { return JudgeFile(u, dos_name, views); });
}

namespace {

// What stands in the way of the rebuild's names, if anything.
std::optional<Refusal> NamesInTheWay(Upgvelm& u, const Rebuild& r) {
  Kit& kit = u.kit;
  const FileNames& names = r.names;
  // Record numbers are 16-bit: a longer file cannot be gone through.
  if (r.count > kMostRecords) return Refusal::TooManyRecords;
  // A backup that holds the file's very bytes was left by a run stopped in the middle of its
  // swap, and is given up; any other stops the step, and one that cannot be looked at is told
  // as such (the name may well be free).
  if (r.rule == BackupRule::MustBeFree) {
    switch (BackupIsFree(kit.files, names.file, names.backup)) {
      case BackupState::Free: break;
      case BackupState::Unreadable: return Refusal::BackupNotRead;
      default: return Refusal::BackupInTheWay;
    }
  }
  // A work file left by a pass that did not finish holds records of its own (a link under its
  // name is removed, never followed): it goes first, so that the new file holds the new records
  // and nothing else, and is created new.
  if (!kit.files.Exists(names.work).Missing() && !kit.files.Delete(names.work)) {
    return Refusal::WorkNotEmptied;
  }
  return std::nullopt;
}

}  // namespace

bool ReadyToBuild(Upgvelm& u, const Rebuild& r) {
  const std::optional<Refusal> why = NamesInTheWay(u, r);
  return !why || Refuse(u, *why, r);
}

namespace {

// A file built before this one (a transaction file's records, before its summary) goes with
// this one's refusal: its work file is closed and removed.
void DropOther(std::optional<BuiltFile>* other) {
  if (other && *other) {
    (*other)->work.reset();
    other->reset();
  }
}

// Reads the chunk of old records that starts after record `n` into `in` and converts its `take`
// records into `out`; a refusal when they could not be read.
std::optional<Refusal> ConvertChunk(Kit& kit, const Rebuild& r, DosFile& old, long n, long per_chunk,
                                    long take, std::span<unsigned char> in, std::span<unsigned char> out) {
  const std::size_t got = old.ReadRecord(n / per_chunk + 1, in);
  if (kit.ErrFlag) return Refusal::NotRead;
  for (long i = 0; i < take; ++i) {
    const std::size_t at = static_cast<std::size_t>(i) * r.old_length;
    const std::span<unsigned char> record = in.subspan(at, r.old_length);
    // A partial last record is taken as the rule for it says: blank where the file has no bytes.
    const std::size_t have = got > at ? std::min(got - at, r.old_length) : 0;
    if (have < r.old_length && !TakePartialRecord(Program::Upgvelm, record, have, r.blank_old)) {
      return Refusal::NotRead;
    }
    r.convert(record, out.subspan(static_cast<std::size_t>(i) * r.new_length, r.new_length));
  }
  return std::nullopt;
}

// Writes the chunk's `take` converted records after record `n` of the work file: a whole chunk
// in one write, the last one record by record.
bool WriteChunk(const Rebuild& r, DosFile& work, long n, long per_chunk, long take,
                std::span<const unsigned char> out) {
  if (take == per_chunk) return work.WriteRecord(n / per_chunk + 1, out);
  for (long i = 0; i < take; ++i) {
    const auto record = out.subspan(static_cast<std::size_t>(i) * r.new_length, r.new_length);
    if (!work.WriteRecord(n + i + 1, record)) return false;
  }
  return true;
}

// Writes every old record converted, then the tail, into the work file; a refusal when one
// could not be read or written.
std::optional<Refusal> WriteConverted(Kit& kit, const Rebuild& r, DosFile& old, DosFile& work) {
  // Whole chunks of records at a time: one read of the old file and one write of the work file
  // for about 64 KiB of records, each record converted where it lands.
  const long per_chunk = std::max<long>(1, static_cast<long>(kConversionChunkBytes / r.old_length));
  std::vector<unsigned char> in(static_cast<std::size_t>(per_chunk) * r.old_length);
  std::vector<unsigned char> out(static_cast<std::size_t>(per_chunk) * r.new_length);
  long n = 0;
  while (n < r.count) {
    const long take = std::min(per_chunk, r.count - n);
    if (const auto why = ConvertChunk(kit, r, old, n, per_chunk, take, in, out)) return why;
    if (!WriteChunk(r, work, n, per_chunk, take, out)) return Refusal::WorkNotWritten;
    n += take;
  }
  for (const auto& record : r.tail) {
    if (!work.WriteRecord(++n, record)) return Refusal::WorkNotWritten;
  }
  return std::nullopt;
}

}  // namespace

bool ConvertFirstRecord(Kit& kit, const Rebuild& r, DosFile& old, std::span<unsigned char> out) {
  std::vector<unsigned char> in(r.old_length);
  return !ConvertChunk(kit, r, old, 0, 1, 1, in, out);
}

ReplacePlan PlanOf(const Rebuild& r) {
  ReplacePlan plan;
  plan.file = r.names.file;
  plan.work = r.names.work;
  plan.backup = r.rule == BackupRule::NoBackup ? "" : r.names.backup;
  plan.rule = r.rule;
  // Records 1 to count, then the tail.
  const auto records =
      static_cast<std::int64_t>(std::max(r.count, 0L)) + static_cast<std::int64_t>(r.tail.size());
  plan.expected_length = records * static_cast<std::int64_t>(r.new_length);
  return plan;
}

std::optional<BuiltFile> BuildWorkFile(Upgvelm& u, const Rebuild& r, std::optional<BuiltFile>* other) {
  Kit& kit = u.kit;
  const FileNames& names = r.names;
  const auto refuse = [&](Refusal why) {
    DropOther(other);
    Refuse(u, why, r);
    return std::nullopt;
  };
  if (const std::optional<Refusal> why = NamesInTheWay(u, r)) return refuse(*why);
  // From here until the swap, no way out leaves the work file behind.
  auto pending = std::make_unique<PendingWorkFile>(kit.files, names.work);

  kit.ErrFlag = kFalse;
  auto old = kit.files.Open(names.file, OpenMode::RandomReadOnly);
  if (!old) return refuse(Refusal::NotRead);
  auto work = kit.files.Open(names.work, OpenMode::New);
  const auto abandon = [&](Refusal why) -> std::optional<BuiltFile> {
    old->Close();
    if (DropWork(kit, work, names.work)) return refuse(why);
    DropOther(other);
    RefuseWorkLeft(u, why, r);
    return std::nullopt;
  };
  if (!work) return abandon(Refusal::WorkNotWritten);
  if (const std::optional<Refusal> why = WriteConverted(kit, r, *old, *work)) return abandon(*why);
  old->Close();
  old.reset();
  return BuiltFile{std::move(pending), std::move(work), PlanOf(r)};
}

ReplaceResult SwapBuiltFile(Upgvelm& u, BuiltFile built) {
  // The swap is a change in progress: a tool reads the file before it or after it; the audit
  // trail records it in the same step.
  ReplaceNote& note = u.swap_notes[built.plan.file];
  note = ReplaceNote{};
  const std::string& prefix = u.DataPathPrefix;
  const std::string& file = built.plan.file;
  const bool package_folder =
      prefix.empty() ? file == kSystemFileName : file.compare(0, prefix.size(), prefix) != 0;
  SwapRecord record{prefix, "UPGVELM", "convert", TrailJson::Object(), package_folder};
  const std::string& backup = built.plan.backup;
  record.what.Put("backup",
                  backup.empty()
                      ? TrailJson()
                      : TrailJson::Text(VisibleDos(package_folder ? backup : backup.substr(prefix.size()))));
  return MarkedSwap(u.kit, *built.pending, std::move(built.work), built.plan, record, &note);
}

bool Swapped(ReplaceResult result) { return TookEffect(result); }

bool TellSwap(Upgvelm& u, const Rebuild& r, ReplaceResult result) {
  const ReplaceNote note = u.swap_notes[r.names.file];
  const Rebuild& told = r;
  // A name of the swap's own in the way is named itself; a work file left behind is told.
  Rebuild in_the_way = r;
  if (!note.name.empty()) in_the_way.names.backup = note.name;
  const auto refuse = [&](Refusal why, const Rebuild& with) {
    return note.work_left ? RefuseWorkLeft(u, why, with) : Refuse(u, why, with);
  };
  switch (result) {
    case ReplaceResult::Done: u.tell.Converted(r.names); return true;
    case ReplaceResult::BackupInTheWay:
    case ReplaceResult::BackupNotFree: return refuse(Refusal::BackupInTheWay, in_the_way);
    case ReplaceResult::BackupUnreadable:
      u.tell.Refused(Refusal::BackupNotRead, in_the_way.names, {note.reason, r.also, r.also_file});
      return false;
    case ReplaceResult::WorkNotWritten: return refuse(Refusal::WorkNotWritten, told);
    case ReplaceResult::BackupNotMade: return refuse(Refusal::BackupNotMade, told);
    case ReplaceResult::NotMarked:
    case ReplaceResult::NotReplaced: return refuse(Refusal::NotReplaced, told);
    case ReplaceResult::NotRecorded: return refuse(Refusal::NotRecorded, told);
    case ReplaceResult::NamesNotSaved:
    case ReplaceResult::EarlierBackupLeft:
      // The file holds its conversion; only the disk's word on the names is missing.
      u.tell.Refused(Refusal::NamesNotSaved, r.names);
      return true;
  }
  return false;
}

bool RebuildFile(Upgvelm& u, const Rebuild& r) {
  std::optional<BuiltFile> built = BuildWorkFile(u, r);
  if (!built) return false;
  return TellSwap(u, r, SwapBuiltFile(u, std::move(*built)));
}

}  // namespace velm
