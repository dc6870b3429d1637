// The system file's refusal screens and the palette it sets.
#include "console/system_gate.h"

#include <initializer_list>

#include "console/texts_at.h"

namespace velm {
namespace {

[[noreturn]] void ShowRefusal(Kit& kit, std::initializer_list<TextAt> lines, bool cursor_to_next_row) {
  kit.SetColours(15, 0, 0);
  kit.screen.TextMode();
  kit.screen.Clear();
  kit.screen.Locate(7, 1);
  PrintAt(kit.screen, lines);
  if (cursor_to_next_row) kit.screen.NewLine();
  kit.WaitKey();
  kit.EndProgram(1);
}

}  // namespace

std::string SystemFileReason(const std::string& reason) {
  // From column 20 a line holds 61 characters.
  const std::string why = reason.empty() ? "it could not be read whole" : reason;
  const std::string line = std::string(kSystemFileName) + ": " + why + ".";
  return line.substr(0, 61);
}

void ApplyDisplayType(Kit& kit, const std::string& display_type) {
  for (int i = 0; i < 16; ++i) kit.Palette[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  kit.MonoFlag = kFalse;
  if (display_type == "M") {
    kit.Palette[9] = 0;
    kit.Palette[12] = 7;
    kit.Palette[14] = 15;
    kit.Palette[11] = 7;
    kit.MonoFlag = kTrue;
  }
}

SystemFile LoadSystemFile(Kit& kit) {
  for (int i = 0; i < 16; ++i) kit.Palette[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);

  // The existence test's flag: a file that cannot be opened for reading sets it.
  kit.RequireMappedName(kSystemFileName);
  kit.ErrFlag = kFalse;
  const long errors_before = kit.machine.errors.Count();
  ReadSystemFileResult read = ReadSystemFile(kit.files);
  if (read.reason.empty() && kit.machine.errors.Count() != errors_before) {
    read.reason = kit.machine.errors.Last().reason;
  }
  switch (read.state) {
    case SystemFileState::Missing:
      ShowRefusal(kit,
                  {{7, 20, "A SYSTEM file has not been found!!"},
                   {8, 20, "Go to the Utility Menu to create"},
                   {9, 20, "a SYSTEM file."},
                   {11, 20, "Key to CONTINUE ..."}},
                  true);
    case SystemFileState::OldVersion:
      ShowRefusal(kit,
                  {{7, 20, "The  SYSTEM file found is for versions"},
                   {8, 20, "of VELM before 3.00 and will not work."},
                   {9, 20, "You must convert your system file and"},
                   {10, 20, "all your data files with UPGVELM.EXE "},
                   {11, 20, "before you can proceed."},
                   {13, 20, "Hit any key to CONTINUE ..."}},
                  false);
    case SystemFileState::Unreadable:
      // Without the whole record there is no data path to trust: going on could change the
      // files of whatever directory the program stands in.
      ShowRefusal(kit,
                  {{7, 20, "The SYSTEM file could not be read!!"},
                   {8, 20, SystemFileReason(read.reason)},
                   {9, 20, "Nothing has been changed."},
                   {10, 20, "Check the disk, then try again."},
                   {12, 20, "Key to CONTINUE ..."}},
                  true);
    case SystemFileState::Current:
      break;
  }
  // A data path that names an unmapped drive, or a folder two host folders answer to, is told
  // before any data file is looked for.
  kit.RequireMappedName(read.sys.DataPathPrefix);
  ApplyDisplayType(kit, read.sys.record.DisplayType);
  kit.CurrencySymbol = read.sys.record.CurrencySymbol;
  return std::move(read.sys);
}

}  // namespace velm
