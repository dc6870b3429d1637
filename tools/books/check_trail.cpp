// velm-check's look at the audit trail: its chain whole, a change left open by a stop (and what
// the next start makes of it), and each file as the trail's last word on it left it.
#include <optional>
#include <set>

#include "datafiles/audit_trail.h"
#include "datafiles/digest.h"
#include "datafiles/unpost_journal.h"
#include "platform/dos_names.h"
#include "tools/books/check_files.h"
#include "tools/books/history.h"
#include "tools/books/text_out.h"

namespace velm::books::check {
namespace {

// What the next start makes of the change that was begun and not closed.
std::string OpenChangeMeans(CompanyCheck& c, const TrailLine& open) {
  if (open["change"].Str() == "unpost" && !c.files.Exists(JournalFileName(c.prefix)).Missing()) {
    return "its journal stands: UNPOST's next start completes the unposting from it and records that";
  }
  const OpenJudged judged = JudgeOpenChange(c.files, c.prefix, *open.json);
  if (judged.unreadable) return "a file it names cannot be read: the next start cannot settle it";
  if (judged.outcome == TrailOutcome::Done) {
    return "its files are as after it: the next start of any program records it as done";
  }
  if (judged.outcome == TrailOutcome::NotMade) {
    return "its files are as before it: the next start of any program records it as not made";
  }
  std::string list;
  for (const auto& f : judged.differ) list += (list.empty() ? "" : ", ") + Utf8FromCp437(f);
  return "its files are neither as before nor as after it (" + list +
         "): the next start records that; check them by hand";
}

// The change left open, told; the files it names (in upper case), which it tells for.
std::set<std::string> TellOpenChange(CompanyCheck& c, const TrailRead& trail, const std::string& name) {
  std::set<std::string> named_by_open;
  const TrailLine* open = OpenChange(trail);
  if (open == nullptr) return named_by_open;
  const std::string means = OpenChangeMeans(c, *open);
  for (const TrailJson& item : (*open)["files"].Items()) {
    if (const auto t = TouchOfJson(item)) named_by_open.insert(FoldDosCase(t->file));
  }
  c.Add(Severity::Warning, "trail-open", name, open->number, "",
        "a change was begun and not closed (a stop during it): " + books::EntrySentence(*open), means);
  return named_by_open;
}

// What a file the trail last left as `r` holds now, told when it is not that.
std::string ChangedOutside(CompanyCheck& c, const RecordedState& r, const std::string& file) {
  const std::string recorded =
      "line " + std::to_string(r.line) + " of the trail (" + books::MinuteOf(r.when) + ", " + r.program + ")";
  if (r.state.record > 0) {
    return "changed since the last recorded change, outside these programs: record " +
           std::to_string(r.state.record) + " is not what " + recorded + " left it";
  }
  const FileDigest now = DigestOfFile(c.files, file);
  const auto state = [](const FileDigest& d) {
    return d.Read() ? std::to_string(d.size) + " bytes, SHA-256 " + d.sha256.substr(0, 12) + "..."
                    : std::string(d.state == FileDigest::State::Missing ? "no file" : "unreadable");
  };
  return "changed since the last recorded change, outside these programs: " + recorded + " left it " +
         state(r.state.after) + ", it is now " + state(now);
}

void TellChangedOutside(CompanyCheck& c, const TrailRead& trail, const std::set<std::string>& named_by_open) {
  for (const RecordedState& r : LastRecordedStates(trail)) {
    if (named_by_open.count(FoldDosCase(r.state.file))) continue;
    const std::string file = TrailedFileName(c.prefix, r.state.file, r.state.package_folder);
    const std::optional<bool> holds = StateHolds(c.files, c.prefix, r.state);
    if (holds.value_or(false)) continue;
    c.Add(Severity::Warning, "changed-outside", file, r.state.record, "", ChangedOutside(c, r, file),
          "a hand edit, a copy from elsewhere or another program changed it; the trail does not say what");
  }
}

}  // namespace

void CheckTrail(CompanyCheck& c) {
  const std::string name = TrailFileName(c.prefix);
  if (c.files.CheckName(name)) return;  // told among the names that differ only in case
  const TrailRead trail = ReadTrail(c.files, name);
  if (trail.state == TrailRead::State::Missing) return;
  if (trail.state == TrailRead::State::Unreadable) {
    c.Add(Severity::Error, "unreadable", name, 0, "",
          "the audit trail cannot be read: " + VisibleUtf8(trail.reason),
          "the programs make no change while they cannot write the trail (unless started with "
          "VELM_NO_TRAIL=1)");
    return;
  }
  c.report.FileChecked();
  const ChainVerdict chain = VerifyChain(trail);
  for (const TrailFault& torn : chain.torn) {
    c.Add(Severity::Warning, "trail-torn", name, torn.line, "", torn.what,
          "the change that line began was never made: its program stopped before it");
  }
  if (chain.broken) {
    c.Add(
        Severity::Error, "trail-broken", name, chain.broken->line, "", chain.broken->what,
        "the trail no longer shows every change in its order: a line was removed, changed or moved by hand");
  }
  TellChangedOutside(c, trail, TellOpenChange(c, trail, name));
}

}  // namespace velm::books::check
