// The transaction data file chooser: prompt, clean-up, directory screen and existence test.
// The listing comes from the file layer itself: nothing of the data path ever reaches a shell,
// and no listing file is written.
#include "console/chooser.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string_view>

#include "console/notice.h"
#include "console/texts_at.h"
#include "datafiles/transaction_file.h"
#include "platform/dos_names.h"

namespace velm {
namespace {

constexpr char kPrompt[] = "Name of Transaction Data File (ENTER for Directory): ";
constexpr char kHeading[] = "DIRECTORY OF TRANSACTION DATA FILES";
constexpr char kNotFound[] = "Transaction File Not Found!  Key to CONTINUE ...";
constexpr int kPromptRow = 7, kPromptCol = 5;
constexpr int kNameWidth = 8;
constexpr int kNameCol = kPromptCol + static_cast<int>(sizeof kPrompt - 1);  // 58
constexpr int kNotFoundCol = 15;
constexpr std::size_t kLineWidth = TextScreen::kCols + 1 - kNotFoundCol;  // 66: to column 80
constexpr int kFirstNameRow = 11;
constexpr int kLastNameRow = 24;  // the bottom row of the screen
constexpr int kNamesPerRow = 4;

// Whether the operator could type `base` and get this very file: what the name field takes
// (printable characters), what the clean-up leaves (no space, no full stop) and what a DOS
// name may hold.
bool ChoosableBaseName(std::string_view base) {
  if (base.empty() || base.size() > static_cast<std::size_t>(kNameWidth) || !IsDosNameText(base))
    return false;
  return std::all_of(base.begin(), base.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u > 32 && u < 127 && c != '.';
  });
}

// The typed name cleaned up: trimmed, upper-cased, cut at a full stop, spaces dropped.
void CleanUpName(Kit& kit) {
  kit.TrimText();
  kit.CaseText = kit.InputText;
  kit.UpperCaseText();
  kit.InputText.clear();
  for (char c : kit.CaseText) {
    if (c == '.') break;
    if (c != ' ') kit.InputText.push_back(c);
  }
}

// The last row the names may take: the one above an exit hint that stands below them.
int LastNameRow(const ProgramDifferences& program) {
  return program.exit_hint_row > kFirstNameRow && program.exit_hint_row <= kLastNameRow
             ? program.exit_hint_row - 1
             : kLastNameRow;
}

// Shows page `page` of the listing (from 0; one past the last is the first again) and returns
// the page that the next ENTER on an empty field shows. Names that fit the rows are shown as
// they are; a longer listing gives up its last row to a line that says which page stands and
// how many names there are, so that no name is dropped in silence or written over.
std::size_t ShowDirectory(Kit& kit, const std::string& data_path_prefix, const ProgramDifferences& program,
                          std::size_t page) {
  const std::vector<std::string> names = TransactionFileNames(kit.files, data_path_prefix);
  const int last_row = LastNameRow(program);
  const auto rows = static_cast<std::size_t>(last_row - kFirstNameRow + 1);
  const bool paged = names.size() > rows * kNamesPerRow;
  const std::size_t per_page = (paged ? rows - 1 : rows) * kNamesPerRow;
  const std::size_t pages = paged ? (names.size() + per_page - 1) / per_page : 1;
  if (page >= pages) page = 0;

  // What an earlier page left goes first.
  kit.SetNormalColours();
  for (int r = kFirstNameRow; r <= last_row; ++r) {
    kit.screen.Locate(r, 1);
    kit.screen.Print(std::string(TextScreen::kCols, ' '));
  }

  int row_counter = 1;
  kit.SetColours(12, 9, program.heading_border_entry);
  kit.screen.Locate(8 + row_counter, Kit::CentreColumn(static_cast<int>(sizeof kHeading - 1)));
  kit.screen.PrintLine(kHeading);
  kit.SetColours(11, 9, 9);
  row_counter += 2;
  kit.screen.Locate(kFirstNameRow, 12);
  int col_counter = 0;
  const std::size_t first = page * per_page;
  for (std::size_t i = first; i < names.size() && i < first + per_page; ++i) {
    kit.screen.Locate(8 + row_counter, 16 * col_counter + 12);
    kit.screen.Print(names[i]);
    if (++col_counter == kNamesPerRow) {
      ++row_counter;
      col_counter = 0;
      kit.screen.NewLine();
    }
  }
  if (paged) {
    const bool last = page + 1 == pages;
    kit.screen.Locate(last_row, 12);
    kit.screen.Print("Page " + std::to_string(page + 1) + " of " + std::to_string(pages) + " (" +
                     std::to_string(names.size()) + " Files): ENTER for " +
                     (last ? std::string("Page 1") : std::string("the Next Page")));
  }
  kit.SetNormalColours();
  return page + 1;
}

// Lines from the not-found message's place, then "Key to CONTINUE ..." behind the last one
// or under it; the cursor stays behind it.
void ShowLines(Kit& kit, const ProgramDifferences& program, std::vector<std::string> lines) {
  lines.erase(std::remove(lines.begin(), lines.end(), std::string()), lines.end());
  constexpr std::string_view kContinue = "  Key to CONTINUE ...";
  if (lines.empty() || lines.back().size() + kContinue.size() > kLineWidth) {
    lines.emplace_back(kContinue.substr(2));
  } else {
    lines.back() += kContinue;
  }
  PrintAt(kit.screen, LinesFrom(program.not_found_row, kNotFoundCol, lines));
}

}  // namespace

std::vector<std::string> TransactionFileNames(DosFiles& files, const std::string& data_path_prefix) {
  // The directory part of the prefix, and what the names must start with after it.
  const std::string dir(FolderPart(data_path_prefix));
  const std::string lead = FoldDosCase(NamePart(data_path_prefix));

  std::vector<std::string> bases;
  for (const std::string& host_name : files.List(dir, ".TRN")) {
    const std::string name = FoldDosCase(host_name);
    if (name.size() < 4 || name.compare(0, lead.size(), lead) != 0) continue;
    if (name.size() < lead.size() + 4) continue;
    bases.push_back(name.substr(lead.size(), name.size() - lead.size() - 4));
  }
  std::sort(bases.begin(), bases.end());
  std::vector<std::string> names;
  for (std::size_t i = 0; i < bases.size(); ++i) {
    // Two spellings of one name in case: the file layer cannot tell which is meant.
    const bool twice =
        (i > 0 && bases[i - 1] == bases[i]) || (i + 1 < bases.size() && bases[i + 1] == bases[i]);
    if (!twice && ChoosableBaseName(bases[i])) names.push_back(bases[i]);
  }
  return names;
}

ChosenTransactionFile ChooseTransactionFile(Kit& kit, const std::string& data_path_prefix,
                                            const ProgramDifferences& program) {
  std::size_t next_page = 0;  // of the directory screen
  for (;;) {
    if (program.clears_screen) {
      kit.SetNormalColours();
      kit.screen.Clear();
    }
    for (;;) {
      if (program.cursor_on) kit.screen.SetCursorVisible(true);
      PrintAt(kit.screen, {{kPromptRow, kPromptCol, kPrompt},
                           {program.exit_hint_row, program.exit_hint_col, program.exit_hint}});

      kit.FieldRow = kPromptRow;
      kit.FieldCol = kNameCol;
      kit.FieldWidth = kNameWidth;
      kit.EditText();
      if (kit.EscFlag) {
        ChosenTransactionFile escaped;
        escaped.escaped = true;
        return escaped;
      }
      if (kit.InputText.empty()) {
        next_page = ShowDirectory(kit, data_path_prefix, program, next_page);
        continue;
      }
      CleanUpName(kit);
      if (kit.InputText.empty()) continue;
      kit.ReprintField();

      ChosenTransactionFile chosen;
      chosen.TransactionBaseName = kit.InputText;
      chosen.TransactionFileName = TransactionFileName(data_path_prefix, chosen.TransactionBaseName);
      // A name holding a character no DOS name can hold names no file: it is not looked for.
      const bool dos_name = IsDosNameText(chosen.TransactionBaseName);
      // A name two host files answer to is the operator's to correct, like one that is not there.
      const std::string& file_name = chosen.TransactionFileName;
      const std::optional<RunTimeError> unmapped = dos_name ? kit.files.CheckName(file_name) : std::nullopt;
      const Existence found = dos_name && !unmapped ? kit.ExistenceTest(file_name) : Existence{};
      if (found.There()) return chosen;

      kit.screen.Clear();
      next_page = 0;
      kit.screen.Print("\a");
      kit.screen.Locate(program.not_found_row, kNotFoundCol);
      if (unmapped) {
        ShowLines(kit, program, PhraseLines(unmapped->what, kLineWidth));
      } else if (found.Unreadable()) {
        ShowLines(kit, program,
                  {chosen.TransactionFileName + " Could Not Be Read!", ReasonLine(found.reason)});
      } else {
        kit.screen.Print(kNotFound);
      }
      kit.WaitKey();
      if (program.clears_screen) break;
    }
  }
}

}  // namespace velm
