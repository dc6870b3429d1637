// UPGVELM's main line: the system file converted (or loaded) at start, then the menu, whose
// options run the conversion steps until the operator ends the program.
#include "upgvelm/upgvelm.h"

#include <string>

#include "console/texts_at.h"
#include "upgvelm/conversion.h"
#include "upgvelm/line_input.h"

namespace velm {
namespace {

constexpr int kMenuCol = 28;
constexpr int kCommandRow = 14;

// The menu, written over whatever the last step left on the screen, in the colours in force;
// the answer's place is blanked so that no earlier answer shows behind the prompt.
void ShowMenu(Kit& kit) {
  const char* const lines[] = {"0 - EXIT to DOS",
                               "1 - Convert ALL Files",
                               "2 - Convert CUSTOMER Files",
                               "3 - Convert CATEGORY Files",
                               "4 - Convert SUMMARY Files",
                               "5 - Convert Transaction Files"};
  PrintAt(kit.screen, LinesFrom(7, kMenuCol, lines));
  const std::string prompt = "Command: ";
  const int answer_col = kMenuCol + static_cast<int>(prompt.size());
  kit.screen.Locate(kCommandRow, answer_col);
  kit.screen.Print(std::string(static_cast<std::size_t>(TextScreen::kCols - answer_col), ' '));
  kit.screen.Locate(kCommandRow, kMenuCol);
  kit.screen.Print(prompt);
}

void RunMenu(Upgvelm& u) {
  for (;;) {
    ShowMenu(u.kit);
    ReadLine(u.kit);
    if (u.kit.InputText.empty()) return;
    switch (u.kit.InputText[0]) {  // only the first character counts
      case '0': return;
      case '1':
        ConvertFilesBeforeTransactions(u);
        ConvertTransactionFiles(u);
        break;
      case '2': ConvertCustomerFile(u); break;
      case '3': ConvertTransCategories(u); break;
      case '4':
        ConvertSummaryCategories(u);
        ConvertYtdSummary(u);
        break;
      case '5': ConvertTransactionFiles(u); break;
      default: break;  // anything else shows the menu again
    }
  }
}

}  // namespace

void ConvertFilesBeforeTransactions(Upgvelm& u) {
  ConvertCustomerFile(u);
  ConvertSummaryCategories(u);
  ConvertYtdSummary(u);
  ConvertTransCategories(u);
}

void RunUpgvelm(Kit& kit) {
  kit.ErrorTrap();
  kit.screen.Clear();
  ScreenTeller screen(kit);
  Upgvelm u{kit, screen, "", 0, {}};
  ConvertSystemFile(u);
  RunMenu(u);
  kit.screen.Clear();
}

}  // namespace velm
