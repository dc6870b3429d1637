// The refusal of a data file in a layout the programs do not read.
#include "console/layout_gate.h"

#include "console/notice.h"
#include "datafiles/layout_check.h"

namespace velm {

// The callback borrows the open file by reference, so the file must stay open until the rule
// returns its finding.
LayoutProgramsFind LayoutOfFile(FileKind kind, DosFile& file, std::int64_t length) {
  return LayoutTheProgramsFind(kind, length,
                               [&](const LayoutViews& views) { return JudgeLayout(file, length, views); });
}

void RequireCurrentLayout(Kit& kit, const std::string& dos_name, LayoutProgramsFind found,
                          const std::string& reason) {
  switch (found) {
    case LayoutProgramsFind::Current: return;
    // EndNotRead never returns, so this case cannot run on into the next one.
    case LayoutProgramsFind::Unreadable: EndNotRead(kit, dos_name, reason, 1);
    case LayoutProgramsFind::Old:
      kit.screen.Print("\a");
      ShowSentences(
          kit, {dos_name + " Is Not In The 3.00 Layout: Run UPGVELM First.", "Nothing Has Been Changed."});
      break;
    case LayoutProgramsFind::CannotTell:
      kit.screen.Print("\a");
      ShowSentences(kit, {"The Layout Of " + dos_name + " Cannot Be Told From Its Records:",
                          "They Fit Neither The 3.00 Layout Nor The One Before It Plainly.",
                          "Nothing Has Been Changed. velm-check Says What It Finds In Them."});
      break;
  }
  // Both refusals that break out of the switch arrive here after their key wait, and the program
  // ends with exit code 1.
  kit.screen.Clear();
  kit.EndProgram(1);
}

void RequireCurrentLayout(Kit& kit, FileKind kind, const std::string& dos_name) {
  // Counted before the open, so that an error raised earlier in the run is not told as this file's
  // reason.
  const long before = kit.machine.errors.Count();
  // This start value stands when the open fails or the length comes back negative.
  LayoutProgramsFind found = LayoutProgramsFind::Unreadable;
  if (auto file = kit.files.Open(dos_name, OpenMode::RandomReadOnly)) {
    const std::int64_t length = file->Length();
    if (length >= 0) found = LayoutOfFile(kind, *file, length);
    // A failed close overrides whatever the records showed, even a current layout.
    if (!file->Close()) found = LayoutProgramsFind::Unreadable;
  }
  const bool raised = kit.machine.errors.Count() != before;
  RequireCurrentLayout(kit, dos_name, found, raised ? kit.machine.errors.Last().reason : std::string());
}

}  // namespace velm
