// Notices that need acknowledging.
#include "console/notice.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "console/texts_at.h"

namespace velm {

void ShowNotice(Kit& kit, std::initializer_list<std::string_view> lines) {
  ShowNotice(kit, std::vector<std::string>(lines.begin(), lines.end()));
}

void ShowSentences(Kit& kit, std::initializer_list<std::string_view> sentences) {
  ShowSentences(kit, std::vector<std::string>(sentences.begin(), sentences.end()));
}

void ShowSentences(Kit& kit, const std::vector<std::string>& sentences) {
  std::vector<std::string> lines;
  for (std::string_view sentence : sentences) {
    // Each sentence is broken separately, so a new one starts on its own row. The pieces are moved
    // out of a temporary list that lives until the loop ends.
    for (std::string& line : PhraseLines(sentence, TextScreen::kCols)) lines.push_back(std::move(line));
  }
  ShowNotice(kit, lines);
}

void ShowNotice(Kit& kit, const std::vector<std::string>& lines) {
  // These are views into the caller's lines, which must outlive the call. Empty lines are dropped
  // before the first is measured, so an empty opening line leaves the centring to the next one.
  std::vector<std::string_view> shown;
  for (std::string_view line : lines) {
    if (!line.empty()) shown.push_back(line.substr(0, TextScreen::kCols));
  }
  kit.SetNormalColours();
  kit.screen.Clear();
  std::size_t longest = 0;
  for (std::string_view line : shown) longest = std::max(longest, line.size());
  const int first = shown.empty() ? 0 : static_cast<int>(shown.front().size());
  // The second bound keeps the longest line inside column 80: with 70 characters the column is at
  // most 80 + 1 - 70 = 11.
  const int col =
      std::max(1, std::min(Kit::CentreColumn(first), TextScreen::kCols + 1 - static_cast<int>(longest)));
  // Added after the measuring, so the prompt never shifts the column.
  shown.push_back("Key to CONTINUE ...");
  PrintAt(kit.screen, LinesFrom(7, col, shown));
  kit.WaitKey();
}

void ShowNotice(Kit& kit, std::string_view first, std::string_view second) {
  ShowNotice(kit, {first, second});
}

void ShowNotice(Kit& kit, const Notice& notice) {
  // A string_view must not be built from a null pointer; the empty view used instead is dropped as
  // a blank line.
  ShowNotice(kit, notice.first,
             notice.second != nullptr ? std::string_view(notice.second) : std::string_view());
}

void EndWithNotice(Kit& kit, const Notice& notice, int exit_code) {
  ShowNotice(kit, notice);
  kit.screen.Clear();
  kit.EndProgram(exit_code);
}

// An empty reason gets no full stop, so ShowNotice leaves the line out.
std::string ReasonLine(std::string_view reason) { return reason.empty() ? "" : std::string(reason) + "."; }

void EndNotRead(Kit& kit, std::string_view dos_name, std::string_view reason, int exit_code) {
  const std::string first = std::string(dos_name) + " Could Not Be Read!!!";
  const std::string why = ReasonLine(reason);
  kit.screen.Print("\a");
  // A long file name is cut at the screen width here, not wrapped as ShowSentences would do.
  ShowNotice(kit, {first, why, "Nothing Has Been Changed."});
  kit.screen.Clear();
  kit.EndProgram(exit_code);
}

}  // namespace velm
