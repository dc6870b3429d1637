// The transaction data file chooser of both programs: the clean-up of typed names, the
// not-found message, the directory screen and the listing it shows, cell by cell.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <tuple>

#include "console/chooser.h"
#include "unpost/unpost.h"
#include "upgvelm/upgvelm.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

constexpr char kPrompt[] = "Name of Transaction Data File (ENTER for Directory): ";
constexpr char kNotFound[] = "Transaction File Not Found!  Key to CONTINUE ...";
constexpr char kPrefix[] = "DATA\\";
const std::string kShades8(8, static_cast<char>(176));

struct Program {
  const char* name;
  const ProgramDifferences* row;
};
void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }
const Program kPrograms[] = {{"Unpost", &kUnpostChooser}, {"Upgvelm", &kUpgvelmChooser}};

class Chooser {
 public:
  VirtualMachine vm;
  Kit kit{vm.machine};

  Chooser() {
    kit.ErrorTrap();
    fs::create_directory(vm.dir.path() / "DATA");
    for (const char* f : {"JAN.TRN", "feb.trn", "87-03.TRN", "A/B.TRN"}) {
      fs::create_directories((vm.dir.path() / "DATA" / f).parent_path());
      WriteBytes(vm.File(std::string("DATA/") + f), "x");
    }
    WriteBytes(vm.File("JAN.TRN"), "in the current directory, not the data directory");
    // As both programs leave the screen before the first prompt.
    kit.SetNormalColours();
    vm.screen.Clear();
  }
  // Runs the chooser; nothing when it waited for a key the script does not have.
  std::optional<ChosenTransactionFile> Run(const ProgramDifferences& row,
                                           const std::string& prefix = kPrefix) {
    try {
      return ChooseTransactionFile(kit, prefix, row);
    } catch (const KeyScriptExhausted&) {
      return std::nullopt;
    }
  }
};

// What a typed name comes to: the base name of a file that is there, "" for a name the
// clean-up empties (the prompt again, silently), nothing for the not-found message.
struct TypedCase {
  const char* name;
  const char* typed;
  std::optional<std::string> base;
};
void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

const TypedCase kTypedCases[] = {
    {"LeadingSpacesAndExtension", "  jan.trn", "JAN"},  // the field keeps "  jan.tr"
    {"InnerSpace", "j an", "JAN"},
    {"LowerCaseHostFile", "FEB", "FEB"},
    {"DigitsAndSign", "87-03", "87-03"},
    {"OnlyExtension", ".TRN", ""},
    {"OnlySpaces", "   ", ""},
    {"Missing", "mar", std::nullopt},
    {"SeparatorInside", "a/b", std::nullopt},
    {"BackslashInside", "a\\b", std::nullopt},
    {"DriveLetter", "c:jan", std::nullopt},
    {"Wildcard", "j*", std::nullopt},
    {"Question", "ja?", std::nullopt},
    {"Quote", "\"jan\"", std::nullopt},
    {"Redirection", "<jan>|", std::nullopt},
};

class TypedNameTest : public ::testing::TestWithParam<std::tuple<Program, TypedCase>> {};

TEST_P(TypedNameTest, CleansUpAndTestsTheName) {
  const auto& [program, c] = GetParam();
  const ProgramDifferences& row = *program.row;
  Chooser ch;
  ch.vm.keys.Type(c.typed);
  ch.vm.keys.Add(key::kEnter);
  const auto before = Names(ch.vm.dir.path() / "DATA");

  if (c.base && !c.base->empty()) {
    const auto chosen = ch.Run(row);
    ASSERT_TRUE(chosen) << Dump(ch.vm.screen);
    EXPECT_FALSE(chosen->escaped);
    EXPECT_EQ(chosen->TransactionBaseName, *c.base);
    EXPECT_EQ(chosen->TransactionFileName, kPrefix + *c.base + ".TRN");
    // The field shows the cleaned name; the line was ended behind it.
    EXPECT_TRUE(CellsAre(ch.vm.screen, 7, 58, *c.base, 15, 1)) << Dump(ch.vm.screen);
    EXPECT_EQ(
        TextAt(ch.vm.screen, 7, 58 + static_cast<int>(c.base->size()), 8 - static_cast<int>(c.base->size())),
        std::string(8 - c.base->size(), ' '));
    EXPECT_EQ(ch.vm.screen.CursorRow(), 8);
    EXPECT_EQ(ch.vm.screen.TakeBells(), 0);
  } else if (c.base) {
    ch.vm.keys.Add(key::kEsc);
    const auto chosen = ch.Run(row);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->escaped);
    EXPECT_EQ(chosen->TransactionBaseName, "");
    EXPECT_EQ(ch.vm.screen.TakeBells(), 0);
    EXPECT_TRUE(CellsAre(ch.vm.screen, 7, 5, kPrompt, 15, 1));
    EXPECT_TRUE(CellsAre(ch.vm.screen, 7, 58, kShades8, 11, 1)) << "a fresh field";
  } else {
    // The message on a cleared screen, with the bell; the program waits for a key.
    ASSERT_FALSE(ch.Run(row));
    EXPECT_EQ(ch.vm.screen.TakeBells(), 1);
    EXPECT_EQ(Dump(ch.vm.screen), LaidOut({{row.not_found_row, 15, kNotFound}}));
    EXPECT_TRUE(CellsAre(ch.vm.screen, row.not_found_row, 15, kNotFound, 15, 1));
    EXPECT_EQ(ch.vm.screen.CursorCol(), 63);

    // Any key: the prompt again (UNPOST on the same screen in the colours the reprinted field
    // left, UPGVELM on a cleared screen in the normal colours).
    Chooser again;
    again.vm.keys.Type(c.typed);
    again.vm.keys.Add(key::kEnter);
    again.vm.keys.Add(key::kEsc);
    again.vm.keys.Add(key::kEsc);
    const auto chosen = again.Run(row);
    ASSERT_TRUE(chosen);
    EXPECT_TRUE(chosen->escaped);
    EXPECT_EQ(again.vm.keys.Remaining(), 0u);
    EXPECT_TRUE(CellsAre(again.vm.screen, 7, 5, kPrompt, row.clears_screen ? 14 : 15, 1))
        << Dump(again.vm.screen);
    EXPECT_EQ(again.vm.screen.RowText(9), std::string(80, ' '));
  }
  EXPECT_EQ(Names(ch.vm.dir.path() / "DATA"), before) << "nothing is created";
}

INSTANTIATE_TEST_SUITE_P(Names, TypedNameTest,
                         ::testing::Combine(::testing::ValuesIn(kPrograms), ::testing::ValuesIn(kTypedCases)),
                         [](const auto& p) {
                           return std::string(std::get<0>(p.param).name) + "_" + std::get<1>(p.param).name;
                         });

class ProgramDifferencesTest : public ::testing::TestWithParam<Program> {};

TEST_P(ProgramDifferencesTest, PromptAndHintAtTheirPlaces) {
  const ProgramDifferences& row = *GetParam().row;
  Chooser ch;
  ch.vm.screen.SetCursorVisible(false);
  ch.vm.keys.Add(key::kEsc);
  const auto chosen = ch.Run(row);
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(chosen->escaped);
  EXPECT_TRUE(CellsAre(ch.vm.screen, 7, 5, kPrompt, 14, 1));
  EXPECT_TRUE(CellsAre(ch.vm.screen, row.exit_hint_row, row.exit_hint_col, row.exit_hint, 14, 1));
  EXPECT_TRUE(CellsAre(ch.vm.screen, 7, 58, kShades8, 11, 1));
  EXPECT_EQ(ch.vm.screen.CursorVisible(), row.cursor_on);
}

TEST_P(ProgramDifferencesTest, DirectoryScreenListsFourNamesARow) {
  const ProgramDifferences& row = *GetParam().row;
  Chooser ch;
  ch.vm.keys.Add(key::kEnter);
  ch.vm.keys.Add(key::kEsc);
  fs::create_directory(ch.vm.dir.path() / "LIST");
  for (const char* f : {"A.TRN", "B.TRN", "C.TRN", "D.TRN", "E.TRN"})
    WriteBytes(ch.vm.File(std::string("LIST/") + f), "");
  const auto cwd = Names(ch.vm.dir.path());
  const auto chosen = ch.Run(row, "LIST\\");
  ASSERT_TRUE(chosen);
  EXPECT_TRUE(chosen->escaped);
  const TextScreen& s = ch.vm.screen;
  EXPECT_TRUE(CellsAre(s, 9, 22, "DIRECTORY OF TRANSACTION DATA FILES", 12, 1)) << Dump(s);
  const char* first_row[] = {"A", "B", "C", "D"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_TRUE(CellsAre(s, 11, 12 + 16 * i, first_row[i], 11, 1));
  }
  EXPECT_TRUE(CellsAre(s, 12, 12, "E", 11, 1));
  EXPECT_EQ(s.RowText(11), std::string(11, ' ') + "A" + std::string(15, ' ') + "B" + std::string(15, ' ') +
                               "C" + std::string(15, ' ') + "D" + std::string(20, ' '));
  EXPECT_EQ(s.RowText(10), std::string(80, ' '));
  // The prompt again over the same place, the listing still below it, in the normal colours.
  EXPECT_TRUE(CellsAre(s, 7, 5, kPrompt, 14, 1));
  EXPECT_TRUE(CellsAre(s, 7, 58, kShades8, 11, 1));
  EXPECT_EQ(ch.vm.keys.Remaining(), 0u);
  // No listing file, here or in the data directory.
  EXPECT_EQ(Names(ch.vm.dir.path()), cwd);
  EXPECT_EQ(Names(ch.vm.dir.path() / "LIST"),
            (std::vector<std::string>{"A.TRN", "B.TRN", "C.TRN", "D.TRN", "E.TRN"}));
}

// A listing longer than the rows below the prompt hold is shown a page at a time, each further
// ENTER showing the next (after the last, the first); the last row says which page of how many.
// Nothing is dropped in silence, nothing written over the exit hint, nothing scrolled.
TEST_P(ProgramDifferencesTest, MoreNamesThanFitAreShownPageByPage) {
  const ProgramDifferences& row = *GetParam().row;
  const bool unpost = row.exit_hint_row == 24;
  const int last_row = unpost ? 23 : 24;  // UNPOST's exit hint stands on row 24
  const int fit = (last_row - 10) * 4;    // 52 or 56: all shown at once
  struct Case {
    int files;
    int enters;
    int first, shown;     // the names shown: from N(100 + first), how many
    std::string page_line;  // on the last row; empty: none
  };
  const int per_page = fit - 4;
  const std::string of61 = " of 2 (61 Files): ENTER for ";
  const std::string of_one_more = " of 2 (" + std::to_string(fit + 1) + " Files): ENTER for ";
  const Case cases[] = {
      {fit, 1, 1, fit, ""},
      {fit + 1, 1, 1, per_page, "Page 1" + of_one_more + "the Next Page"},
      {fit + 1, 2, per_page + 1, fit + 1 - per_page, "Page 2" + of_one_more + "Page 1"},
      {61, 2, per_page + 1, 61 - per_page, "Page 2" + of61 + "Page 1"},
      {61, 3, 1, per_page, "Page 1" + of61 + "the Next Page"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.files) + " files, " + std::to_string(c.enters) + " ENTER");
    Chooser ch;
    fs::create_directory(ch.vm.dir.path() / "MANY");
    for (int i = 1; i <= c.files; ++i) {
      WriteBytes(ch.vm.File("MANY/N" + std::to_string(100 + i) + ".TRN"), "");
    }
    for (int i = 0; i < c.enters; ++i) ch.vm.keys.Add(key::kEnter);
    ch.vm.keys.Add(key::kEsc);
    ASSERT_TRUE(ch.Run(row, "MANY\\"));
    const TextScreen& s = ch.vm.screen;
    EXPECT_TRUE(CellsAre(s, 7, 5, kPrompt, 14, 1)) << "nothing scrolled\n" << Dump(s);
    EXPECT_TRUE(CellsAre(s, 9, 22, "DIRECTORY OF TRANSACTION DATA FILES", 12, 1));
    const int name_rows = c.page_line.empty() ? last_row : last_row - 1;
    for (int r = 11; r <= name_rows; ++r) {
      std::string want(80, ' ');
      for (int k = 0; k < 4; ++k) {
        const int i = (r - 11) * 4 + k;
        if (i >= c.shown) continue;
        const std::string name = "N" + std::to_string(100 + c.first + i);
        want.replace(static_cast<std::size_t>(11 + 16 * k), name.size(), name);
        EXPECT_TRUE(CellsAre(s, r, 12 + 16 * k, name, 11, 1)) << Dump(s);
      }
      EXPECT_EQ(s.RowText(r), want) << "row " << r << "\n" << Dump(s);
    }
    if (!c.page_line.empty()) {
      EXPECT_TRUE(CellsAre(s, last_row, 12, c.page_line, 11, 1)) << Dump(s);
      EXPECT_EQ(s.RowText(last_row),
                std::string(11, ' ') + c.page_line + std::string(69 - c.page_line.size(), ' '));
    }
    if (unpost) {
      EXPECT_EQ(s.RowText(24), std::string(29, ' ') + "ESC To EXIT" + std::string(40, ' ')) << Dump(s);
    }
    EXPECT_EQ(s.RowText(25), std::string(80, ' '));
    EXPECT_EQ(ch.vm.errors.Count(), 0);
  }
}

TEST_P(ProgramDifferencesTest, ShellCharactersInTheDataPathRunNothing) {
  const ProgramDifferences& row = *GetParam().row;
  Chooser ch;
  const std::string dir = "x;y&z|$(touch P)`touch Q`>R";
  fs::create_directory(ch.vm.dir.path() / dir);
  WriteBytes(ch.vm.File(dir + "/JAN.TRN"), "x");
  const auto cwd = Names(ch.vm.dir.path());
  ch.vm.keys.Add(key::kEnter);
  ch.vm.keys.Type("jan");
  ch.vm.keys.Add(key::kEnter);
  const auto chosen = ch.Run(row, dir + "\\");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->TransactionFileName, dir + "\\JAN.TRN");
  EXPECT_TRUE(CellsAre(ch.vm.screen, 11, 12, "JAN", 11, 1));
  EXPECT_EQ(Names(ch.vm.dir.path()), cwd);
  EXPECT_EQ(Names(ch.vm.dir.path() / dir), std::vector<std::string>{"JAN.TRN"});
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramDifferencesTest, ::testing::ValuesIn(kPrograms),
                         [](const auto& p) { return std::string(p.param.name); });

// The names the directory screen shows for the files of a directory.
struct ListingCase {
  const char* name;
  const char* prefix;
  std::vector<std::string> files;  // below the scratch directory; a name ending in '/' is a directory
  std::vector<std::string> shown;
};
void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class ListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingTest, ShowsWhatTheOperatorCouldChoose) {
  const ListingCase& c = GetParam();
  ScratchDir dir;
  for (const std::string& f : c.files) {
    const fs::path p = dir.path() / f;
    fs::create_directories(f.back() == '/' ? p : p.parent_path());
    if (f.back() != '/') WriteBytes(p.string(), "");
  }
  RunTimeErrors errors;
  HostDosFiles files(errors, dir.path().string());
  EXPECT_EQ(TransactionFileNames(files, c.prefix), c.shown);
}

INSTANTIATE_TEST_SUITE_P(
    Listings, ListingTest,
    ::testing::Values(ListingCase{"CaseInsensitiveInNameOrder",
                                  "D\\",
                                  {"D/mar.trn", "D/Jan.TRN", "D/apr.Trn", "D/FEB.TRN", "D/X.DAT", "D/TRN.TXT",
                                   "D/SUB.TRN/", "JUN.TRN"},
                                  {"APR", "FEB", "JAN", "MAR"}},
                      ListingCase{"NamesThatCannotBeChosenAreLeftOut",
                                  "D\\",
                                  {"D/OK8CHARS.TRN", "D/NINECHARS.TRN", "D/A B.TRN", "D/A.B.TRN", "D/.TRN",
                                   "D/\xC3\x84"
                                   "B.TRN",
                                   "D/Q?.TRN", "D/A:B.TRN", "D/A\\B.TRN", "D/A|B.TRN", "D/TAB\t.TRN",
                                   "D/dup.trn", "D/DUP.TRN", "D/X.TRNX"},
                                  {"OK8CHARS"}},
                      ListingCase{"CurrentDirectory", "", {"B.TRN", "a.trn", "D/C.TRN"}, {"A", "B"}},
                      // A prefix that is the start of the names: "AR" in front of "JAN.TRN".
                      ListingCase{"PrefixWithoutSeparator",
                                  "AR",
                                  {"ARJAN.TRN", "arfeb.trn", "JAN.TRN", "AR.TRN"},
                                  {"FEB", "JAN"}},
                      ListingCase{"MissingDirectory", "NONE\\", {"A.TRN"}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

// A name the chooser cannot use for another reason than absence is told as such, and the
// prompt comes back as after the not-found message: a file that is there but could not be
// read (its name with the data path and the host's reason), and a name two host files answer
// to (the file layer's sentence, broken between its phrases). Neither ends the program.
struct UnusableCase {
  const char* name;
  const char* typed;
  std::vector<std::string> starts;  // how the message's rows from the not-found row begin
  std::string ends;                 // how its last row ends
};
void PrintTo(const UnusableCase& c, std::ostream* os) { *os << c.name; }

class UnusableNameTest : public ::testing::TestWithParam<std::tuple<Program, UnusableCase>> {};

TEST_P(UnusableNameTest, IsToldAndTheNameAskedForAgain) {
  const auto& [program, c] = GetParam();
  const ProgramDifferences& row = *program.row;
  Chooser ch;
  FailOpens(ch.vm, "/DATA/JAN.TRN", EIO);
  WriteBytes(ch.vm.File("DATA/MAR.TRN"), "x");
  WriteBytes(ch.vm.File("DATA/mar.trn"), "y");
  const auto before = Names(ch.vm.dir.path() / "DATA");
  ch.vm.keys.Type(c.typed);
  ch.vm.keys.Add(key::kEnter);
  ASSERT_FALSE(ch.Run(row)) << "waits for a key on the message";
  EXPECT_EQ(ch.vm.screen.TakeBells(), 1);
  for (std::size_t i = 0; i < c.starts.size(); ++i) {
    const int r = row.not_found_row + static_cast<int>(i);
    EXPECT_TRUE(CellsAre(ch.vm.screen, r, 15, c.starts[i], 15, 1)) << Dump(ch.vm.screen);
    EXPECT_EQ(TextAt(ch.vm.screen, r, 1, 14), std::string(14, ' '));
  }
  std::string last = ch.vm.screen.RowText(row.not_found_row + static_cast<int>(c.starts.size()) - 1);
  last.erase(last.find_last_not_of(' ') + 1);
  const bool ends_so = last.size() >= c.ends.size() && last.substr(last.size() - c.ends.size()) == c.ends;
  EXPECT_TRUE(ends_so) << last;
  const int below = row.not_found_row + static_cast<int>(c.starts.size());
  EXPECT_EQ(ch.vm.screen.RowText(below), std::string(80, ' '));

  // Any key: the prompt again; ESC there leaves the chooser as it always does.
  Chooser again;
  FailOpens(again.vm, "/DATA/JAN.TRN", EIO);
  WriteBytes(again.vm.File("DATA/MAR.TRN"), "x");
  WriteBytes(again.vm.File("DATA/mar.trn"), "y");
  again.vm.keys.Type(c.typed);
  again.vm.keys.Add(key::kEnter);
  again.vm.keys.Add('x');
  again.vm.keys.Add(key::kEsc);
  const auto chosen = again.Run(row);
  ASSERT_TRUE(chosen) << Dump(again.vm.screen);
  EXPECT_TRUE(chosen->escaped);
  EXPECT_EQ(again.vm.keys.Remaining(), 0u);
  const int prompt_fg = row.clears_screen ? 14 : 15;
  EXPECT_TRUE(CellsAre(again.vm.screen, 7, 5, kPrompt, prompt_fg, 1)) << Dump(again.vm.screen);
  EXPECT_EQ(Names(ch.vm.dir.path() / "DATA"), before) << "nothing is created";
}

INSTANTIATE_TEST_SUITE_P(
    Names, UnusableNameTest,
    ::testing::Combine(
        ::testing::ValuesIn(kPrograms),
        ::testing::Values(
            UnusableCase{"NotRead", "jan", {"DATA\\JAN.TRN Could Not Be Read!", "Input/output error."},
                         "Input/output error.  Key to CONTINUE ..."},
            // Broken before the folder's phrase, which would not fit behind the rest.
            UnusableCase{"TwoHostFiles",
                         "mar",
                         {"Two files answer to the name MAR.TRN: MAR.TRN and mar.trn", "(in "},
                         "DATA).  Key to CONTINUE ..."})),
    [](const auto& p) { return std::string(std::get<0>(p.param).name) + std::get<1>(p.param).name; });

}  // namespace
}  // namespace velm::test
