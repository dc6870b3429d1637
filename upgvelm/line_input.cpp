// The echoing line input.
#include "upgvelm/line_input.h"

#include <string>

namespace velm {

// Takes one key per turn and keeps InputText in step with the echo, one cell per character from
// the starting row and column, until ENTER or ESC returns.
void ReadLine(Kit& kit) {
  kit.EscFlag = kFalse;
  kit.InputText.clear();
  const int row = kit.screen.CursorRow();
  const int col = kit.screen.CursorCol();
  // The last character typed stands at column 79 at the latest, the cursor behind it.
  const std::size_t room = col < TextScreen::kCols ? static_cast<std::size_t>(TextScreen::kCols - col) : 0;
  for (;;) {
    const Key k = kit.keys.WaitForKey();
    if (k == key::kEnter) {
      kit.screen.NewLine();
      return;
    }
    if (k == key::kEsc) {
      kit.screen.Locate(row, col);
      // Blanks as many cells as were typed, so InputText may be cleared only afterwards.
      kit.screen.Print(std::string(kit.InputText.size(), ' '));
      kit.InputText.clear();
      kit.EscFlag = kTrue;
      kit.screen.NewLine();
      return;
    }
    if (k == key::kBackspace) {
      if (kit.InputText.empty()) continue;
      kit.InputText.pop_back();
      // The removed character's cell: from column 37, "AB" shrinks to "A" and this gives 38.
      // Printing the blank moves the cursor, hence the second Locate.
      const int at = col + static_cast<int>(kit.InputText.size());
      kit.screen.Locate(row, at);
      kit.screen.Print(" ");
      kit.screen.Locate(row, at);
      continue;
    }
    if (k.IsExtended() || k.code < 32 || k.code > 126 || kit.InputText.size() >= room) continue;
    kit.InputText.push_back(static_cast<char>(k.code));
    kit.screen.Print(std::string(1, static_cast<char>(k.code)));
  }
}

}  // namespace velm
