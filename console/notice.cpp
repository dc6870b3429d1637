// Notices that need acknowledging.
#include "console/notice.h"

#include <algorithm>
#include <string_view>

namespace velm {

void ShowNotice(Kit& kit, std::initializer_list<std::string_view> lines) {
  kit.SetNormalColours();
  kit.Screen.Clear();
  const int first = lines.size() == 0 ? 0 : static_cast<int>(lines.begin()->size());
  const int col = std::max(1, Kit::CentreColumn(first));
  int row = 7;
  for (std::string_view line : lines) {
    if (line.empty()) continue;
    kit.Screen.Locate(row++, col);
    kit.Screen.Print(line);
  }
  kit.Screen.Locate(row, col);
  kit.Screen.Print("Key to CONTINUE ...");
  kit.WaitKey();
}

void ShowNotice(Kit& kit, std::string_view first, std::string_view second) {
  ShowNotice(kit, {first, second});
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
