// ConvertSystemFile: the 168-byte VELM.SYS of the versions before 3.00 becomes the 386-byte
// record, the old file kept as VELMSYS.OLD; a file already in the 3.00 layout is loaded as the
// other programs load it. Either way the run goes on with the data path and colours it gives.
#include <initializer_list>
#include <string>

#include "console/books_gate.h"
#include "console/system_gate.h"
#include "console/texts_at.h"
#include "console/trail_gate.h"
#include "console/unposting_gate.h"
#include "datafiles/old_layouts.h"
#include "datafiles/system_file.h"
#include "upgvelm/conversion.h"

namespace velm {
namespace {

constexpr char kProgram[] = "UPGVELM";

// The system file's screens: bright white on black, each line from column 20, and the program
// ends after a key. Nothing has been written when one shows.
[[noreturn]] void EndWithScreen(Kit& kit, std::initializer_list<TextAt> lines) {
  kit.screen.TextMode();
  kit.screen.SetColours(15, 0, 0);
  kit.screen.Clear();
  kit.screen.Locate(7, 1);
  PrintAt(kit.screen, lines);
  kit.screen.NewLine();
  kit.WaitKey();
  kit.screen.Clear();
  kit.EndProgram(1);
}

[[noreturn]] void NoSystemFile(Kit& kit) {
  EndWithScreen(kit, {{7, 20, "A SYSTEM file has not been found!!"}, {9, 20, "Key to CONTINUE ..."}});
}

[[noreturn]] void SystemFileNotRead(Kit& kit, const std::string& reason) {
  EndWithScreen(kit, {{7, 20, "The SYSTEM file could not be read!!"},
                      {8, 20, SystemFileReason(reason)},
                      {9, 20, "Nothing has been changed."},
                      {10, 20, "Check the disk, then try again."},
                      {12, 20, "Key to CONTINUE ..."}});
}

// Shorter than the old record: no version of the package wrote it, and its data path and
// colours cannot be trusted.
[[noreturn]] void SystemFileTooShort(Kit& kit) {
  EndWithScreen(kit, {{7, 20, "The SYSTEM file is too short to be a"},
                      {8, 20, "SYSTEM file of any version of VELM."},
                      {9, 20, "Nothing has been changed."},
                      {11, 20, "Key to CONTINUE ..."}});
}

}  // namespace

void ScreenTeller::SystemFileStops(SystemStop why, const std::string& reason) {
  switch (why) {
    case SystemStop::NotFound: NoSystemFile(kit_);
    case SystemStop::NotRead: SystemFileNotRead(kit_, reason);
    case SystemStop::TooShort: SystemFileTooShort(kit_);
  }
  SystemFileNotRead(kit_, reason);
}

namespace {

// From the claim on, no program that honours it changes the company's folders: what was listed
// before it is forgotten (a change may have ended while the claim waited), and each folder is
// listed once more. Without the claim, every look lists afresh.
void ListOnceWhileClaimed(Upgvelm& u) { u.tell.BooksClaimed(u.kit.books_claim.State() == ClaimState::Held); }

// The books of the data folder the system file names, claimed for the whole run; an unposting
// left half done is UNPOST's to complete, from the files as it left them, and the trail is
// settled before anything is changed; a pair of transaction files a stop left in two layouts is
// completed (or told) next.
void ClaimAndSettle(Upgvelm& u, const std::string& prefix) {
  ClaimBooksOrSystemFolder(u.kit, prefix, kProgram);
  ListOnceWhileClaimed(u);
  RefuseOverInterruptedUnposting(u.kit, prefix);
  SettleTheTrail(u.kit, prefix, kProgram);
  // A transaction file converted without its summary file by a stop between their swaps.
  u.DataPathPrefix = prefix;
  CompleteStoppedPairs(u);
}

// The run stops unless VELM.SYS is there and can be measured (into FileSize).
void RequireMeasuredSystemFile(Upgvelm& u) {
  Kit& kit = u.kit;
  const Existence found = kit.ExistenceTest(kSystemFileName);
  if (found.Missing()) u.tell.SystemFileStops(SystemStop::NotFound, "");
  if (found.Unreadable()) u.tell.SystemFileStops(SystemStop::NotRead, found.reason);
  kit.ErrFlag = kFalse;
  const std::int64_t size = MeasureFile(u, kSystemFileName);
  if (size < 0) u.tell.SystemFileStops(SystemStop::NotRead, kit.ErrReason());
}

// A system file in the 3.00 layout already: loaded as the other programs load it, after its
// notice. The books are claimed before the notice waits; a file that does not load is told by
// the loader's own screen after it, and nothing is claimed for it.
void GoOnWithCurrentSystemFile(Upgvelm& u) {
  Kit& kit = u.kit;
  const ReadSystemFileResult current = ReadSystemFile(kit.files);
  const bool loads = current.state == SystemFileState::Current;
  if (loads) ClaimAndSettle(u, current.sys.DataPathPrefix);
  u.tell.AlreadyConverted(kSystemFileName, "System File Already Converted.");
  u.DataPathPrefix = LoadSystemFile(kit).DataPathPrefix;
  if (!loads) {
    ClaimBooksOrSystemFolder(kit, u.DataPathPrefix, kProgram);
    ListOnceWhileClaimed(u);
  }
}

// The old record, which the run goes on with whether or not the new file can be put in its
// place; the run stops when it cannot be read.
SystemRecord ReadOldSystemRecord(Upgvelm& u) {
  Kit& kit = u.kit;
  OldSystemBytes old = BlankOldSystemBytes();
  kit.ErrFlag = kFalse;
  auto file = kit.files.Open(kSystemFileName, OpenMode::RandomReadOnly);
  const bool read = file && file->ReadRecord(1, old) == old.size() && !kit.ErrFlag;
  if (file) file->Close();
  if (!read) u.tell.SystemFileStops(SystemStop::NotRead, kit.ErrReason());
  return DecodeOldSystemRecord(old);
}

Rebuild SystemFileRebuild() {
  return RecordsRebuild(NamesOf(Rebuilt::SystemFile, ""), BlankOldSystemBytes(), 1, ConvertOldSystemRecord);
}

}  // namespace

void ConvertSystemFile(Upgvelm& u) {
  Kit& kit = u.kit;
  for (int i = 0; i < 16; ++i) kit.Palette[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  RequireMeasuredSystemFile(u);
  switch (TakeOf(u, FileKind::System, kSystemFileName)) {
    case LayoutUpgvelmTakes::TooShort: u.tell.SystemFileStops(SystemStop::TooShort, ""); return;
    case LayoutUpgvelmTakes::Unreadable: u.tell.SystemFileStops(SystemStop::NotRead, kit.ErrReason()); return;
    case LayoutUpgvelmTakes::Converted: GoOnWithCurrentSystemFile(u); return;
    default: break;  // old: converted
  }

  const SystemRecord rec = ReadOldSystemRecord(u);
  u.DataPathPrefix = DataPathPrefixOf(rec.DataPath);
  // The books are those of the data folder the system file names: UPGVELM's for the whole run,
  // claimed before the system file is converted, so that a second UPGVELM started at the same
  // time on the same company is refused before either has written anything.
  ClaimAndSettle(u, u.DataPathPrefix);
  ApplyDisplayType(kit, rec.DisplayType);
  RebuildFile(u, SystemFileRebuild());

  kit.SetNormalColours();
  kit.screen.Clear();
}

}  // namespace velm
