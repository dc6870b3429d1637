// UPGVELM's start and menu: the menu cell by cell in the colours the system file gives, the line
// input (echo, BACKSPACE, only the first character counts), each option and what it converts,
// and the ways out.
#include "upgvelm_fixture.h"

namespace velm::test {
namespace {

constexpr int kYellow = 14, kBlue = 1, kLightBlue = 9, kBrightWhite = 15, kBlack = 0, kWhite = 7;

TEST(Menu, AfterConvertingTheSystemFileItShowsInTheNormalColours) {
  VirtualMachine vm;
  LayOut(vm, OldFiles());
  EXPECT_EQ(RunUpgvelmOn(vm.machine), std::nullopt);
  EXPECT_TRUE(ScreenIs(vm.screen, MenuTexts(), kYellow, kBlue));
  EXPECT_EQ(vm.screen.CursorRow(), 14);
  EXPECT_EQ(vm.screen.CursorCol(), 37);
  EXPECT_EQ(vm.screen.Border(), kLightBlue);
}

TEST(Menu, OnAMonochromeDisplayItIsBrightWhiteOnBlack) {
  VirtualMachine vm;
  Files files = OldFiles();
  files["VELM.SYS"][149] = 'M';
  LayOut(vm, files);
  EXPECT_EQ(RunUpgvelmOn(vm.machine), std::nullopt);
  EXPECT_TRUE(ScreenIs(vm.screen, MenuTexts(), kBrightWhite, kBlack));
}

// An already converted system file sets no colours: the notice and the menu come in the colours
// the screen had.
TEST(Menu, AfterTheSystemFileNoticeItKeepsTheScreensColours) {
  VirtualMachine vm;
  LayOut(vm, OldDataFiles());
  Script script;
  script.Type("ok")
      .Check([&] {
        EXPECT_TRUE(ScreenIs(vm.screen,
                             {{1, 10, "System File Already Converted."}, {2, 10, "ENTER to CONTINUE ...ok"}},
                             kWhite, kBlack));
        EXPECT_EQ(vm.screen.CursorCol(), 33);
      })
      .Add(key::kEnter)
      .Check([&] { EXPECT_TRUE(ScreenIs(vm.screen, MenuTexts(), kWhite, kBlack)); });
  EXPECT_EQ(RunWith(vm, script), std::nullopt);
}

TEST(Menu, TheLineIsEchoedAndBackspaceTakesBackACharacter) {
  VirtualMachine vm;
  LayOut(vm, OldFiles());
  Script script;
  script.Type("3x").Add(key::kBackspace).Add(key::kBackspace);
  script.Add(key::kBackspace);  // one more than was typed: nothing happens
  script.Add(key::F(1)).Add(key::kTab).Add(Key('\xE9'));  // no character, TAB, above 126: not typed
  script.Type("2").Check([&] {
    EXPECT_TRUE(ScreenIs(vm.screen, With(MenuTexts(), Placed{14, 37, "2"}), kYellow, kBlue));
    EXPECT_EQ(vm.screen.CursorCol(), 38);
  });
  // The line stays on its row: typing stops at column 79.
  script.Type(std::string(60, 'z')).Check([&] {
    EXPECT_EQ(vm.screen.Text(14, 37, 44), "2" + std::string(42, 'z') + " ");
    EXPECT_EQ(vm.screen.CursorRow(), 14);
    EXPECT_EQ(vm.screen.CursorCol(), 80);
  });
  // ENTER: "2" counts, the customer file is converted, and the menu comes back without the
  // answer behind its prompt.
  script.Add(key::kEnter).Check([&] {
    EXPECT_TRUE(ScreenIs(vm.screen, MenuTexts(), kYellow, kBlue));
    EXPECT_TRUE(SameFiles(FilesOn(vm), Converted(OldFiles(), {Unit::System, Unit::Customer})));
  });
  EXPECT_EQ(RunWith(vm, script), std::nullopt);
}

struct OptionCase {
  const char* typed;
  std::vector<std::string> more_lines;  // what the option asks, line by line
  std::vector<Unit> converted;
};

void PrintTo(const OptionCase& c, std::ostream* os) { *os << "'" << c.typed << "'"; }

class MenuOption : public ::testing::TestWithParam<OptionCase> {};

// The option runs its steps and the menu comes back; "0" then ends the program with a cleared
// screen.
TEST_P(MenuOption, RunsItsStepsAndComesBack) {
  const OptionCase& c = GetParam();
  VirtualMachine vm;
  LayOut(vm, OldFiles());
  Script script;
  script.Line(c.typed);
  for (const auto& line : c.more_lines) {
    if (line == "ESC") {
      script.Add(key::kEsc);
    } else {
      script.Line(line);
    }
  }
  script.Check([&] {
    EXPECT_EQ(vm.screen.Text(14, 28, 9), "Command: ") << Dump(vm.screen);
    EXPECT_EQ(vm.screen.CursorCol(), 37);
  });
  script.Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  EXPECT_TRUE(ScreenIs(vm.screen, {}, vm.screen.Foreground(), kBlue));
  Files expected = Converted(OldFiles(), {Unit::System});
  for (Unit u : c.converted) expected = Converted(expected, {u});
  EXPECT_TRUE(SameFiles(FilesOn(vm), expected));
}

INSTANTIATE_TEST_SUITE_P(
    Options, MenuOption,
    ::testing::Values(OptionCase{"2", {}, {Unit::Customer}}, OptionCase{"3", {}, {Unit::TransCat}},
                      OptionCase{"4", {}, {Unit::Summary, Unit::Ytd}},
                      // Only the first character counts.
                      OptionCase{"4X", {}, {Unit::Summary, Unit::Ytd}},
                      OptionCase{"5", {"feb", "ESC"}, {Unit::FebRecords, Unit::FebSummary}},
                      OptionCase{"1",
                                 {"JAN", "ESC"},
                                 {Unit::Customer, Unit::Summary, Unit::Ytd, Unit::TransCat, Unit::JanRecords,
                                  Unit::JanSummary}},
                      // Anything that sorts before 0 or after 5 shows the menu again.
                      OptionCase{" ", {}, {}}, OptionCase{"a", {}, {}}, OptionCase{"/", {}, {}},
                      OptionCase{"6", {}, {}}));

// ESC at the file name prompt clears the screen (in the entered-text colours the name field left)
// and the menu is written on it; the program goes on.
TEST(Menu, AfterOptionOneAndEscTheMenuStandsOnAClearedScreen) {
  VirtualMachine vm;
  LayOut(vm, OldFiles());
  Script script;
  script.Line("1").Add(key::kEsc).Check(
      [&] { EXPECT_TRUE(ScreenIs(vm.screen, MenuTexts(), kBrightWhite, kBlue)); });
  EXPECT_EQ(RunWith(vm, script), std::nullopt);
}

TEST(Menu, AnEmptyLineOrEscEndsTheProgram) {
  for (const bool esc : {false, true}) {
    VirtualMachine vm;
    LayOut(vm, OldFiles());
    Script script;
    script.Type("2").Add(esc ? key::kEsc : key::kBackspace);
    if (!esc) script.Add(key::kEnter);
    EXPECT_EQ(RunWith(vm, script), 0);
    EXPECT_TRUE(ScreenIs(vm.screen, {}, kYellow, kBlue));
    EXPECT_TRUE(SameFiles(FilesOn(vm), Converted(OldFiles(), {Unit::System})));
  }
}

// Ctrl-C is the break at every prompt: the program ends there with 130 and a cleared screen;
// what was converted before stays converted, nothing else is touched.
TEST(Menu, CtrlCEndsTheProgramAtAnyPrompt) {
  const struct {
    const char* where;
    std::vector<std::string> lines;  // typed before Ctrl-C, each with ENTER
    const char* typed;               // typed before Ctrl-C on its line
    std::vector<Unit> converted;
  } cases[] = {
      {"at the menu", {}, "", {}},
      {"at the menu, after typing", {}, "2", {}},
      {"at the menu after a step", {"2"}, "", {Unit::Customer}},
      {"at the transaction file's name", {"5"}, "fe", {}},
      {"at the next transaction file's name", {"5", "feb"}, "", {Unit::FebRecords, Unit::FebSummary}},
      {"at a notice", {"5", "nosuch"}, "", {}},
  };
  for (const auto& c : cases) {
    VirtualMachine vm;
    LayOut(vm, OldFiles());
    Script script;
    for (const auto& line : c.lines) script.Line(line);
    script.Type(c.typed).Add(Key('\x03'));
    EXPECT_EQ(RunWith(vm, script), kExitBreak) << c.where;
    EXPECT_TRUE(ScreenIs(vm.screen, {}, vm.screen.Foreground(), kBlue)) << c.where;
    Files expected = Converted(OldFiles(), {Unit::System});
    for (Unit u : c.converted) expected = Converted(expected, {u});
    EXPECT_TRUE(SameFiles(FilesOn(vm), expected)) << c.where;
  }
}

}  // namespace
}  // namespace velm::test
