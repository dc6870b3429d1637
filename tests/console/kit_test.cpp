// The console kit: centring, existence test, key wait, message line, the text field editor,
// the answer field and the number masks, cell by cell.
#include <gtest/gtest.h>

#include <cerrno>

#include "console/kit.h"
#include "support/locales.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

// Drives the console Kit with scripted keys and checks the screen it leaves, cell by cell with
// colours and cursor. Most tests follow one path: set the kit's fields, which serve as arguments,
// queue the keys in vm.keys, call one method, then read the results back from the kit's fields and
// vm.screen. All keys must be queued before the call, because the method reads them until one ends
// it. The existence test also runs on a HostDosFiles whose host calls are made to fail, and the
// line breaking and number masks are tested as plain functions over tables.
constexpr unsigned char kShade = 176;
const std::string kShadeText(1, static_cast<char>(kShade));

std::string Shades(int n) { return std::string(static_cast<std::size_t>(n), static_cast<char>(kShade)); }

class KitTest : public ::testing::Test {
 protected:
  VirtualMachine vm;
  // Built from vm.machine, so it has to stay declared after vm: members are constructed in the
  // order of their declaration.
  Kit kit{vm.machine};

  // Sets the place and width that EditText and ReprintField read from the kit, as neither takes
  // arguments.
  void Field(int row, int col, int width) {
    kit.FieldRow = static_cast<std::int16_t>(row);
    kit.FieldCol = static_cast<std::int16_t>(col);
    kit.FieldWidth = static_cast<std::int16_t>(width);
  }
};

TEST(CentreColumn, RoundsHalvesToEven) {
  // The expected columns are 40 - n/2 with a half going to the even neighbour: 17 gives 31.5 and
  // column 32, 19 gives 30.5 and column 30. So 51 and 53 both come to column 14.
  const std::pair<int, int> cases[] = {{17, 32}, {19, 30}, {36, 22}, {49, 16}, {53, 14},
                                       {0, 40},  {1, 40},  {78, 1},  {22, 29}, {51, 14}};
  for (auto [n, col] : cases) EXPECT_EQ(Kit::CentreColumn(n), col) << n;
}

TEST_F(KitTest, ExistenceTestClearsThenSetsErrFlag) {
  kit.ErrorTrap();
  // The missing name goes first so that ErrFlag is already set when THERE.DAT is tested; only then
  // does the kFalse below show that the test clears it.
  EXPECT_TRUE(kit.ExistenceTest("MISSING.DAT").Missing());
  EXPECT_EQ(kit.ErrFlag, kTrue);
  WriteBytes(vm.File("THERE.DAT"), "x");
  EXPECT_TRUE(kit.ExistenceTest("THERE.DAT").There());
  EXPECT_EQ(kit.ErrFlag, kFalse);
  // A folder under the name is something there that is not a file: not missing, not readable.
  std::filesystem::create_directory(vm.File("ADIR"));
  // ErrFlag is set for a folder just as for a missing name, so the flag alone cannot tell the two
  // apart; the returned Existence can.
  const Existence folder = kit.ExistenceTest("ADIR");
  EXPECT_TRUE(folder.Unreadable());
  EXPECT_EQ(folder.reason, "Is a directory");
  EXPECT_EQ(kit.ErrFlag, kTrue);
  EXPECT_EQ(kit.ErrReason(), folder.reason);
}

// The existence test tells a missing name only when the host says no such name is there: any
// other failure of the opening (the host calls fail as disks and file systems do) is a file
// that could not be read, with the host's reason.
TEST(ExistenceTest, OnlyTheHostsNoSuchNameIsMissing) {
  struct Case {
    int error;
    Presence presence;
    const char* reason;
  };
  // ENOTDIR counts as missing beside ENOENT: when a part of the path is not a directory, nothing
  // can be there under the name.
  const Case cases[] = {
      {ENOENT, Presence::Missing, "No such file or directory"},
      {ENOTDIR, Presence::Missing, "Not a directory"},
      {EIO, Presence::Unreadable, "Input/output error"},
      {EACCES, Presence::Unreadable, "Permission denied"},
      {ENOSPC, Presence::Unreadable, "No space left on device"},
      {ELOOP, Presence::Unreadable, "Too many levels of symbolic links"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    ScratchDir dir;
    WriteBytes(dir.File("VELM.SYS"), "x");
    RunTimeErrors errors;
    // Starts from the real calls and replaces just one. VELM.SYS is really on the disk, so the
    // outcome depends on the errno given and not on the file.
    HostCalls calls = RealHostCalls();
    calls.open = [&c](const char*, int, mode_t) {
      errno = c.error;
      return -1;
    };
    HostDosFiles files(errors, dir.path().string(), {}, calls);
    const Existence found = files.Exists("VELM.SYS");
    EXPECT_EQ(found.presence, c.presence);
    EXPECT_EQ(found.reason, c.reason);
    EXPECT_EQ(errors.Count(), 0) << "the test raises nothing: the caller decides";
  }
  // A file there whose measure fails after the opening could not be read either.
  ScratchDir dir;
  WriteBytes(dir.File("VELM.SYS"), "x");
  RunTimeErrors errors;
  HostCalls calls = RealHostCalls();
  // Here the real open succeeds and the failure comes one step later, so a successful opening
  // alone must not be reported as a file that is there.
  calls.fstat = [](int, struct stat*) {
    errno = EIO;
    return -1;
  };
  HostDosFiles files(errors, dir.path().string(), {}, calls);
  EXPECT_TRUE(files.Exists("VELM.SYS").Unreadable());
}

// A sentence in lines: broken between phrases (after ", " and ": ", before " ("), phrases packed
// while they fit; a phrase longer than a line broken between words into even parts, a word
// longer than a line cut.
TEST(PhraseLines, BreakBetweenPhrasesNeverLeavingAWordAlone) {
  struct Case {
    const char* text;
    std::size_t width;
    std::vector<std::string> lines;
  };
  // At width 40 the phrase "(in /srv/books/DATA)." gets its own line because it would make the
  // second one 41 characters long. The words "one" to "six" have no phrase break: filling the
  // first line would give 18 and 8 characters, whereas the even split gives 13 and 13.
  const Case cases[] = {
      {"short enough", 76, {"short enough"}},
      {"The data path names drive C:, which no VELM_DRIVE_C variable maps to a folder.", 76,
       {"The data path names drive C:,", "which no VELM_DRIVE_C variable maps to a folder."}},
      {"Two files answer to the name JAN.TRN: JAN.TRN and jan.trn (in /srv/books/DATA).", 40,
       {"Two files answer to the name JAN.TRN:", "JAN.TRN and jan.trn", "(in /srv/books/DATA)."}},
      {"one two three four five six", 20, {"one two three", "four five six"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
  };
  for (const Case& c : cases) EXPECT_EQ(PhraseLines(c.text, c.width), c.lines) << c.text;
}

TEST_F(KitTest, WaitKeyReturnsKeysAsTheProgramExpectsThem) {
  vm.keys.Add(key::Up());
  vm.keys.Add(key::kEsc);
  vm.keys.Add('a');
  kit.WaitKey();
  EXPECT_EQ(kit.LastKey, key::Up());
  EXPECT_EQ(kit.EscFlag, kFalse);
  kit.WaitKey();
  EXPECT_EQ(kit.LastKey, key::kEsc);
  EXPECT_EQ(kit.EscFlag, kTrue);
  // Each wait sets EscFlag afresh, so the ESC before does not linger once 'a' arrives.
  kit.WaitKey();
  EXPECT_EQ(kit.EscFlag, kFalse);
}

TEST_F(KitTest, ShowMessageRingsShowsAndBlanks) {
  kit.MessageText = "RECORD NOT FOUND ... Key to CONTINUE";
  // The message is blanked again before ShowMessage returns, so it can be seen only while the kit
  // waits for the key. This key source looks at the screen at that moment: 36 characters centred
  // start at column 22, which leaves the cursor at 22 + 36 = 58.
  struct Probe : KeySource {
    Kit* kit;
    TextScreen* screen;
    bool seen = false;
    Key WaitForKey() override {
      seen = CellsAre(*screen, 2, 22, "RECORD NOT FOUND ... Key to CONTINUE", 15, 1) &&
             screen->PendingBells() == 1 && screen->CursorCol() == 58;
      return 'q';
    }
  } probe;
  probe.screen = &vm.screen;
  // A second machine on the same screen, errors and host files, with the probe in place of the
  // scripted keys.
  Machine m{vm.errors, vm.screen, probe, vm.host_files, vm.host_claims};
  Kit k(m);
  k.MessageText = kit.MessageText;
  k.ShowMessage();
  EXPECT_TRUE(probe.seen);
  EXPECT_TRUE(CellsAre(vm.screen, 2, 22, std::string(36, ' '), 14, 1));
  EXPECT_EQ(vm.screen.Foreground(), 14);
}

TEST_F(KitTest, ShowMessageLongerThanTheRowIsCutFromColumnOne) {
  // By the centring rule 100 characters would start at column -10, off the screen. Row 2 blank
  // over its whole width and row 3 untouched show that the text was neither wrapped nor left
  // behind in part.
  kit.MessageText = std::string(100, 'M');
  vm.keys.Add('x');
  kit.ShowMessage();
  EXPECT_EQ(vm.errors.Count(), 0);
  EXPECT_EQ(TextAt(vm.screen, 2, 1, 80), std::string(80, ' '));
  EXPECT_EQ(vm.screen.RowText(3), std::string(80, ' '));
}

TEST_F(KitTest, EditTextKeepsWhatFitsAndIgnoresOtherKeys) {
  Field(5, 10, 8);
  // Nine letters for eight places: the "i" is dropped, and so are the cursor key, the tab and the
  // byte above ASCII. The cursor then stands just behind the field, at 10 + 8 = 18, where nothing
  // may be written.
  vm.keys.Type("abcdefghi");
  vm.keys.Add(key::Up());
  vm.keys.Add(key::kTab);
  vm.keys.Add('\xE9');
  vm.keys.Add(key::kEnter);
  kit.EditText();
  EXPECT_EQ(kit.InputText, "abcdefgh");
  EXPECT_EQ(kit.EscFlag, kFalse);
  EXPECT_TRUE(CellsAre(vm.screen, 5, 10, "abcdefgh", 15, 1));
  EXPECT_EQ(vm.screen.At(5, 18).ch, ' ');
  EXPECT_EQ(vm.screen.CursorCol(), 18);
}

TEST_F(KitTest, EditTextEnterAtOnceLeavesTheFiller) {
  Field(5, 10, 8);
  vm.keys.Add(key::kEnter);
  kit.EditText();
  EXPECT_EQ(kit.InputText, "");
  EXPECT_EQ(kit.EscFlag, kFalse);
  // With nothing typed, ENTER neither clears the filler nor moves the cursor from the first place,
  // so the screen alone shows that the field was left empty.
  EXPECT_TRUE(CellsAre(vm.screen, 5, 10, Shades(8), 11, 1));
  EXPECT_EQ(vm.screen.CursorRow(), 5);
  EXPECT_EQ(vm.screen.CursorCol(), 10);
}

TEST_F(KitTest, BackspaceFreesThePlaceLeftOfTheCursor) {
  Field(5, 10, 8);
  vm.keys.Add(key::kBackspace);  // on an empty field: nothing
  vm.keys.Type("ab");
  vm.keys.Add(key::kBackspace);
  // After the backspace the text is "a", so these two keys make it "ac ". The trailing space is
  // kept and counted, as EditText does not trim; TrimText is a step of its own.
  vm.keys.Type("c ");
  vm.keys.Add(key::kEnter);
  kit.EditText();
  EXPECT_EQ(kit.InputText, "ac ");
  EXPECT_EQ(kit.TypedCount, 3);
  EXPECT_TRUE(CellsAre(vm.screen, 5, 10, "ac ", 15, 1));
  EXPECT_TRUE(CellsAre(vm.screen, 5, 13, Shades(5), 11, 1));
  EXPECT_EQ(vm.screen.CursorCol(), 13);
}

TEST_F(KitTest, BackspaceShowsTheFillerAndPutsTheCursorOnIt) {
  Field(5, 10, 8);
  vm.keys.Type("ab");
  vm.keys.Add(key::kBackspace);
  vm.keys.Add(key::kEsc);
  kit.EditText();
  // ESC keeps what was typed so far, so a caller has to look at EscFlag and cannot take an empty
  // InputText as the sign of leaving.
  EXPECT_EQ(kit.InputText, "a");
  EXPECT_EQ(kit.EscFlag, kTrue);
  EXPECT_TRUE(CellsAre(vm.screen, 5, 11, kShadeText, 11, 1));
  EXPECT_EQ(vm.screen.CursorCol(), 11);
  // The filler is drawn in 11, but the colour has to be back at 15 for the next letter typed.
  EXPECT_EQ(vm.screen.Foreground(), 15);
}

TEST_F(KitTest, EscAsTheFirstKeyReturnsEmpty) {
  Field(5, 10, 8);
  vm.keys.Add(key::kEsc);
  kit.EditText();
  EXPECT_EQ(kit.InputText, "");
  EXPECT_EQ(kit.EscFlag, kTrue);
}

TEST_F(KitTest, ReprintFieldShowsTheValueCleanly) {
  Field(5, 10, 8);
  vm.keys.Type("abc");
  vm.keys.Add(key::kEnter);
  kit.EditText();
  kit.SetNormalColours();
  // ENTER leaves the filler behind a short value, as the tests above show; this call replaces it
  // with blanks to the full field width and moves to the start of the next row.
  kit.ReprintField();
  EXPECT_TRUE(CellsAre(vm.screen, 5, 10, "abc", 15, 1));
  EXPECT_TRUE(CellsAre(vm.screen, 5, 13, "     ", 14, 1));
  EXPECT_EQ(vm.screen.CursorRow(), 6);
  EXPECT_EQ(vm.screen.CursorCol(), 1);
}

TEST_F(KitTest, TrimAndUpperCase) {
  const std::pair<const char*, const char*> trims[] = {{"  A B  ", "A B"}, {"   ", ""}, {"", ""}, {"x", "x"}};
  for (auto [in, out] : trims) {
    kit.InputText = in;
    kit.TrimText();
    EXPECT_EQ(kit.InputText, out) << in;
  }
  // Only the letters a to z change; the byte 0x81 must come through as it is. The escape ends
  // before the "z", which is no hex digit.
  kit.CaseText = "jan87.trn\x81z";
  kit.UpperCaseText();
  EXPECT_EQ(kit.CaseText, "JAN87.TRN\x81Z");
}

// One run of AskAnswer. last_key is what LastKey holds afterwards, which is the answer and not the
// key that ended the field: 'y' then ENTER leaves 'y', ENTER at once leaves the default 'N', and
// Key{} means the field was emptied. ESC at once is the exception and leaves ESC itself.
struct AnswerCase {
  const char* name;
  std::vector<Key> keys;
  Key last_key;
  Flag esc;
  std::string shown;  // what the one-character field shows
  int fg, bg;
  friend void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }
};

// Takes the parameter through WithParamInterface because KitTest already derives from
// ::testing::Test; TestWithParam would bring in a second Test base.
class AskAnswerTest : public KitTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(AskAnswerTest, EndsAsTheTableSays) {
  const AnswerCase& c = GetParam();
  for (const auto& k : c.keys) vm.keys.Add(k);
  kit.SetNormalColours();
  // AskAnswer takes its place from the cursor: the prompt is 31 characters long and starts at
  // column 20, so the field must come out at column 51.
  vm.screen.Locate(23, 20);
  vm.screen.Print("Delete This Customer (Y or N): ");
  kit.AnswerDefault = "N";
  kit.AnswerWidth = 1;
  kit.AskAnswer();
  EXPECT_EQ(kit.LastKey, c.last_key);
  EXPECT_EQ(kit.EscFlag, c.esc);
  EXPECT_EQ(kit.FieldRow, 23);
  EXPECT_EQ(kit.FieldCol, 51);
  EXPECT_TRUE(CellsAre(vm.screen, 23, 51, c.shown, c.fg, c.bg));
}

// The colours tell the state of the field. The untouched default stands highlighted in 15 on 3,
// ENTER repaints it in 15 on 1, and a backspace or cursor key as the first key drops it for the
// filler, after which ENTER no longer gives 'N'.
INSTANTIATE_TEST_SUITE_P(
    Answers, AskAnswerTest,
    ::testing::Values(
        AnswerCase{"EnterAtOnce", {key::kEnter}, 'N', kFalse, "N", 15, 1},
        AnswerCase{"EscAtOnce", {key::kEsc}, key::kEsc, kTrue, "N", 15, 3},
        AnswerCase{"LowerY", {'y', key::kEnter}, 'y', kFalse, "y", 15, 1},
        AnswerCase{"SecondKeyIgnored", {'y', 'y', key::kEnter}, 'y', kFalse, "y", 15, 1},
        AnswerCase{"BackspaceFirst", {key::kBackspace, key::kEnter}, Key{}, kFalse, kShadeText, 11, 1},
        AnswerCase{"CursorKeyFirst", {key::Left(), key::kEnter}, Key{}, kFalse, kShadeText, 11, 1},
        AnswerCase{"TypedThenEsc", {'y', key::kEsc}, 'y', kTrue, "y", 15, 1},
        AnswerCase{
            "TypedBackspaceEnter", {'y', key::kBackspace, key::kEnter}, Key{}, kFalse, kShadeText, 11, 1}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(KitTest, AskAnswerHighlightFollowsTheDisplay) {
  vm.keys.Add(key::kEsc);
  // With the default palette the untouched default shows in 15 on 3, as in the EscAtOnce row; with
  // these display settings it must show in 15 on 0.
  kit.MonoFlag = kTrue;
  kit.Palette[9] = 0;
  kit.Palette[11] = 7;
  kit.Palette[12] = 7;
  kit.Palette[14] = 15;
  vm.screen.Locate(10, 41);
  kit.AnswerDefault = "N";
  kit.AnswerWidth = 1;
  kit.AskAnswer();
  EXPECT_TRUE(CellsAre(vm.screen, 10, 41, "N", 15, 0));
}

struct MaskCase {
  double v;
  const char* mask;
  const char* out;
};
constexpr MaskCase kMaskCases[] = {
    {1234.5, "######.##", "  1234.50"},
    {0, "######.##", "     0.00"},
    {-5, "######.##", "    -5.00"},
    {1234567, "######.##", "%1234567.00"},
    {-12345.67, "######.##", "-12345.67"},
    {-123456.5, "######.##", "%-123456.50"},
    {0.015, "#.######", "0.015000"},
    {12.5, "#.######", "%12.500000"},
    {-0.5, "#.######", "%-0.500000"},
    {7, "##", " 7"},
    {123, "##", "%123"},
    {5, "###", "  5"},
    {99.999, "#####.##", "  100.00"},
    {-0.001, "######.##", "     0.00"},
    {1071.45, "######.##", "  1071.45"},
    {2.5e15, "######.##", "%2.500000E+15"},
};

TEST(FormatWithMask, FollowsTheMaskRule) {
  for (const auto& c : kMaskCases) EXPECT_EQ(FormatWithMask(c.v, c.mask), c.out) << c.v << " " << c.mask;
}

TEST(FormatWithMask, IsTheSameUnderACommaDecimalLocale) {
  const auto& locale = CommaDecimalLocale();
  if (!locale) GTEST_SKIP() << "no comma-decimal locale and localedef cannot build one";
  ScopedLocale in(*locale);
  // Without this check the table would pass even if the locale had not been switched, and would
  // prove nothing about the decimal comma.
  ASSERT_TRUE(in.Active());
  for (const auto& c : kMaskCases) EXPECT_EQ(FormatWithMask(c.v, c.mask), c.out) << c.v << " " << c.mask;
}

// Written out in plain digits, 1e308 would run to more than 300 characters and spill over the
// screen; such values must stay marked with '%' and within 16 characters.
TEST(FormatWithMask, GarbageStaysShortAndDefined) {
  for (double v :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e300, 1e308}) {
    const std::string s = FormatWithMask(v, "######.##");
    EXPECT_EQ(s[0], '%');
    EXPECT_LE(s.size(), 16u) << s;
  }
}

TEST_F(KitTest, ShowNumberWritesAmountsAndRates) {
  // The two characters of the symbol stand in front of the nine of the mask, which makes the
  // eleven cells checked from column 31.
  kit.CurrencySymbol = "$ ";
  kit.FieldRow = 11;
  kit.NumberCol = 31;
  kit.NumberValue = 1234.5;
  kit.ShowNumber();
  EXPECT_TRUE(CellsAre(vm.screen, 11, 31, "$   1234.50", 15, 1));
  EXPECT_EQ(vm.screen.CursorRow(), 12);
  EXPECT_EQ(vm.screen.CursorCol(), 1);
  kit.FieldRow = 18;
  kit.NumberCol = 37;
  kit.NumberValue = 0.015;
  kit.RateMode = kTrue;
  kit.ShowNumber();
  // A rate starts at 37 + 2 = 39, behind the two places the symbol takes for an amount, and uses
  // six decimals.
  EXPECT_TRUE(CellsAre(vm.screen, 18, 39, "0.015000", 15, 1));
  EXPECT_EQ(kit.RateMode, kFalse);
  // RateMode holds for one call only, so the same place now shows an amount again, with symbol and
  // two decimals, without the caller resetting anything.
  kit.NumberValue = 2;
  kit.ShowNumber();
  EXPECT_TRUE(CellsAre(vm.screen, 18, 37, "$      2.00", 15, 1));
}

}  // namespace
}  // namespace velm::test
