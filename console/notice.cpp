// Notices that need acknowledging.
#include "console/notice.h"

#include <algorithm>
#include <string_view>

namespace velm {

void ShowNotice(Kit& kit, std::string_view first, std::string_view second) {
  kit.SetNormalColours();
  kit.Screen.Clear();
  const int col = std::max(1, Kit::CentreColumn(static_cast<int>(first.size())));
  int row = 7;
  kit.Screen.Locate(row++, col);
  kit.Screen.Print(first);
  if (!second.empty()) {
    kit.Screen.Locate(row++, col);
    kit.Screen.Print(second);
  }
  kit.Screen.Locate(row, col);
  kit.Screen.Print("Key to CONTINUE ...");
  kit.WaitKey();
}

void ShowNotice(Kit& kit, const Notice& notice) {
  ShowNotice(kit, notice.first, notice.second != nullptr ? std::string_view(notice.second) : std::string_view());
}

void EndWithNotice(Kit& kit, const Notice& notice, int exit_code) {
  ShowNotice(kit, notice);
  kit.Screen.Clear();
  kit.EndProgram(exit_code);
}

}  // namespace velm
