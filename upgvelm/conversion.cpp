// The patterns UPGVELM's steps share, and the one routine that rebuilds a file.
#include "upgvelm/conversion.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "console/notice.h"
#include "datafiles/record_count.h"
#include "platform/pending_work_file.h"
#include "upgvelm/line_input.h"

namespace velm {
namespace {

using Lines = std::pair<std::string, std::string>;

Lines RefusalLines(Refusal why, const FileNames& n) {
  const std::string not_converted = n.file + " Has Not Been Converted.";
  switch (why) {
    case Refusal::BackupInTheWay: return {n.backup + " Already Exists.", not_converted};
    case Refusal::WorkNotEmptied: return {"The Work File " + n.work + " Could Not Be Emptied.", not_converted};
    case Refusal::NotRead: return {n.file + " Could Not Be Read.", "It Has Not Been Converted."};
    case Refusal::WorkNotWritten: return {"The Work File " + n.work + " Could Not Be Written.", not_converted};
    case Refusal::BackupNotMade: return {"The Backup " + n.backup + " Could Not Be Made.", not_converted};
    case Refusal::NotReplaced: return {n.file + " Could Not Be Replaced.", "It Has Not Been Converted."};
    case Refusal::NamesNotSaved: return {n.file + " Was Converted, But Not Saved To Disk.", "Check The Disk Before Going On."};
    case Refusal::TooManyRecords: return {n.file + " Holds More Than 32,767 Records.", "It Has Not Been Converted."};
    case Refusal::AlreadyCurrent: return {n.file + " Is Already In The 3.00 Layout.", "It Has Not Been Converted."};
  }
  return {};
}

// Closes the work file and removes it: nothing of an abandoned pass stays behind.
void DropWork(Kit& kit, std::unique_ptr<DosFile>& work, const std::string& work_name) {
  if (work) work->Close();
  work.reset();
  if (kit.Files.Exists(work_name)) kit.Files.Delete(work_name);
}

bool Refuse(Upgvelm& u, Refusal why, const FileNames& names) {
  u.tell.Refused(why, names);
  return false;
}

}  // namespace

std::int64_t MeasureFile(Upgvelm& u, const std::string& dos_name) {
  u.FileSize = -1;
  if (auto file = u.kit.Files.Open(dos_name, OpenMode::Input)) {
    u.FileSize = file->Length();
    if (!file->Close()) u.FileSize = -1;
  }
  return u.FileSize;
}

void AlreadyConvertedNotice(Kit& kit, const std::string& text) {
  kit.Screen.Clear();
  kit.Screen.Locate(1, 10);
  kit.Screen.Print(text);
  kit.Screen.Locate(2, 10);
  kit.Screen.Print("ENTER to CONTINUE ...");
  ReadLine(kit);
  kit.Screen.Clear();
}

std::pair<std::string, std::string> RefusalText(Refusal why, const FileNames& names) { return RefusalLines(why, names); }

void ShowRefusal(Kit& kit, Refusal why, const FileNames& names) {
  const Lines lines = RefusalLines(why, names);
  kit.Screen.Print("\a");
  ShowNotice(kit, lines.first, lines.second);
  kit.Screen.Clear();
}

void ScreenTeller::AlreadyConverted(const std::string&, const std::string& text) { AlreadyConvertedNotice(kit_, text); }

void ScreenTeller::Refused(Refusal why, const FileNames& names) { ShowRefusal(kit_, why, names); }

void ScreenTeller::TransactionFileNotFound(const FileNames&) {
  kit_.Screen.Clear();
  kit_.Screen.Locate(7, Kit::CentreColumn(34));
  kit_.Screen.Print("FILE NOT FOUND ... Key to CONTINUE");
  kit_.WaitKey();
  kit_.Screen.Clear();
}

LayoutVerdict JudgeFile(Upgvelm& u, const std::string& dos_name, const LayoutViews& views) {
  u.kit.ErrFlag = kFalse;
  auto file = u.kit.Files.Open(dos_name, OpenMode::RandomReadOnly);
  if (!file) return LayoutVerdict::Unreadable;
  const LayoutVerdict verdict = JudgeLayout(*file, u.FileSize, views);
  file->Close();
  return u.kit.ErrFlag ? LayoutVerdict::Unreadable : verdict;
}

UpgvelmTake TakeOf(Upgvelm& u, FileKind kind, const std::string& dos_name) {
  return UpgvelmTakes(kind, u.FileSize, [&](const LayoutViews& views) { return JudgeFile(u, dos_name, views); });
}

bool RebuildFile(Upgvelm& u, const Rebuild& r) {
  Kit& kit = u.kit;
  const FileNames& names = r.names;
  // Record numbers are 16-bit: a longer file cannot be gone through.
  if (r.count > kMostRecords) return Refuse(u, Refusal::TooManyRecords, names);
  // A backup that holds the file's very bytes was left by a run stopped in the middle of its
  // swap, and is given up; any other stops the step.
  if (r.rule == BackupRule::MustBeFree && !BackupIsFree(kit.Files, names.file, names.backup)) {
    return Refuse(u, Refusal::BackupInTheWay, names);
  }
  // A work file left by a pass that did not finish holds records of its own: it goes first, so
  // that the new file holds the new records and nothing else.
  if (kit.Files.Exists(names.work) && !kit.Files.Delete(names.work)) return Refuse(u, Refusal::WorkNotEmptied, names);
  // From here until the replace, no way out leaves the work file behind.
  PendingWorkFile pending(kit.Files, names.work);

  kit.ErrFlag = kFalse;
  auto old = kit.Files.Open(names.file, OpenMode::RandomReadOnly);
  if (!old) return Refuse(u, Refusal::NotRead, names);
  auto work = kit.Files.Open(names.work, OpenMode::Random);
  if (!work) {
    old->Close();
    DropWork(kit, work, names.work);
    return Refuse(u, Refusal::WorkNotWritten, names);
  }

  std::vector<unsigned char> in(r.old_length);
  std::vector<unsigned char> out(r.new_length);
  long n = 0;
  const auto abandon = [&](Refusal why) {
    old->Close();
    DropWork(kit, work, names.work);
    return Refuse(u, why, names);
  };
  while (n < r.count) {
    ++n;
    const std::size_t got = old->ReadRecord(n, in);
    if (kit.ErrFlag) return abandon(Refusal::NotRead);
    // A partial last record reads blank where the file has no bytes.
    if (got < in.size()) std::copy(r.blank_old.begin() + static_cast<std::ptrdiff_t>(got), r.blank_old.end(), in.begin() + static_cast<std::ptrdiff_t>(got));
    r.convert(in, out);
    if (!work->WriteRecord(n, out)) return abandon(Refusal::WorkNotWritten);
  }
  for (const auto& record : r.tail) {
    if (!work->WriteRecord(++n, record)) return abandon(Refusal::WorkNotWritten);
  }
  old->Close();
  old.reset();

  ReplacePlan plan;
  plan.file = names.file;
  plan.work = names.work;
  plan.backup = r.rule == BackupRule::NoBackup ? "" : names.backup;
  plan.rule = r.rule;
  plan.expected_length = static_cast<std::int64_t>(n) * static_cast<std::int64_t>(r.new_length);
  ReplaceResult result;
  {
    // The swap is a change in progress: a tool reads the file before it or after it. The replace
    // removes the work file itself when it cannot put it in place.
    const BooksChange change(kit.books_claim);
    result = DurableReplace(kit.Files, std::move(work), plan);
  }
  pending.Settle();
  switch (result) {
    case ReplaceResult::Done: u.tell.Converted(names); return true;
    case ReplaceResult::BackupInTheWay: return Refuse(u, Refusal::BackupInTheWay, names);
    case ReplaceResult::WorkNotWritten: return Refuse(u, Refusal::WorkNotWritten, names);
    case ReplaceResult::BackupNotMade: return Refuse(u, Refusal::BackupNotMade, names);
    case ReplaceResult::NotReplaced: return Refuse(u, Refusal::NotReplaced, names);
    case ReplaceResult::NamesNotSaved: return Refuse(u, Refusal::NamesNotSaved, names);
  }
  return false;
}

}  // namespace velm
