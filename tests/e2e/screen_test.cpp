// How the text screen looks on the operator's terminal: code page 437 glyphs (and their
// stand-ins where the locale cannot show them), the PC colours, the border around a larger
// terminal, the notice on a smaller one, the bell, the cursor in a field; and that a screen
// drawn again unchanged costs next to nothing on the line.
#include <gtest/gtest.h>

#include <string>

#include "e2e_support.h"
#include "support/virtual_machine.h"

namespace velm::e2e {
namespace {

struct Keyecho {
  explicit Keyecho(Launch launch)
      : p((launch.program = kKeyecho, launch.dir = dir.path().string(), launch)) {}
  ::testing::AssertionResult Up() {
    if (p.WaitUntil([&] { return p.RowText(2) == "keys: 0" && p.RowText(25) == "field:"; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << p.Dump();
  }
  // Types `bytes` and waits until key number `n` is logged as `codes`.
  ::testing::AssertionResult Logged(int n, const std::string& codes) {
    const std::string want = "key " + std::to_string(n) + ": " + codes;
    const std::string count = "keys: " + std::to_string(n);
    if (p.WaitUntil([&] { return p.RowText(3 + (n - 1) % 22) == want && p.RowText(2) == count; }))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "waiting for [" << want << "]\n" << p.Dump();
  }

  // The notice for a terminal of `size` ("60 x 20"), word-wrapped to the width there is.
  bool NoticeShows(const std::string& size) const {
    std::string all;
    for (int row = 1; row <= 25; ++row) all += p.RowText(row) + " ";
    return all.find("needs a terminal of at least 80 x 25 (now " + size + ")") != std::string::npos &&
           all.find("Please enlarge the window, or press ESC or Ctrl-C to end the program.") !=
               std::string::npos;
  }

  test::ScratchDir dir;
  PtyProgram p;
};

TEST(Screen, GlyphsOfTheCodePage) {
  // keyecho's sample: 1, 176-178, 219-223, 196, 201, 130, 227.
  const struct {
    const char* term;
    const char* locale;
    const char* shown;
  } cases[] = {
      {"xterm-256color", "C.UTF-8", "☺░▒▓█▄▌▐▀─╔éπ"},
      {"linux", "C.UTF-8", "☺░▒▓█▄▌▐▀─╔éπ"},
      // A UTF-8 locale that is not installed: C.UTF-8 stands in.
      {"xterm-256color", "xx_YY.UTF-8", "☺░▒▓█▄▌▐▀─╔éπ"},
      // No UTF-8: the terminal's line set where it has the character (its checker board for
      // the shades), else plain ASCII; never a blank or a question mark.
      {"xterm-256color", "C", "o▒▒▒#####─┌eπ"},
      // Also where the terminal type names a line set larger than the VT100's (TERM=linux on
      // an emulator, or in tmux): its block would show as a 0.
      {"linux", "C", "o▒▒▒#####─┌eπ"},
  };
  for (const auto& c : cases) {
    Keyecho k({.term = c.term, .locale = c.locale});
    ASSERT_TRUE(k.Up()) << c.term << " " << c.locale;
    EXPECT_EQ(k.p.Text(1, 41, 13), c.shown) << c.term << " " << c.locale;
  }
}

TEST(Screen, ColoursAndTheBorderAroundALargerTerminal) {
  // keyecho draws yellow (PC 14) on blue (1) with a cyan (3) border: on the terminal's palette
  // bright yellow 11 (or yellow 3 in bold), blue 4, cyan 6.
  const struct {
    const char* term;
    int fg;
    bool bold;
  } cases[] = {{"xterm-256color", 11, false}, {"linux", 3, true}};
  for (const auto& c : cases) {
    Keyecho k({.term = c.term, .rows = 30, .cols = 100});
    ASSERT_TRUE(k.Up()) << c.term;
    const std::pair<int, int> border_cells[] = {{1, 81}, {25, 81}, {25, 100}, {26, 1}, {30, 100}};
    k.p.WaitUntil([&] {
      for (auto [row, col] : border_cells) {
        if (k.p.Cell(row, col).bg != 6) return false;
      }
      return true;
    });
    const SeenCell text = k.p.Cell(1, 1);
    EXPECT_EQ(text.ch, U'K');
    EXPECT_EQ(text.fg, c.fg) << c.term;
    EXPECT_EQ(text.bold, c.bold) << c.term;
    EXPECT_EQ(text.ShownFg(), 11) << c.term;
    EXPECT_EQ(text.bg, 4) << c.term;
    EXPECT_EQ(k.p.Cell(25, 80).bg, 4) << c.term;  // the last cell of the screen
    for (auto [row, col] : border_cells) {
      EXPECT_EQ(k.p.Cell(row, col).bg, 6) << c.term << " row " << row << " col " << col;
    }
  }
}

TEST(Screen, ASmallTerminalGetsANoticeUntilItIsLargeEnough) {
  Keyecho k({.rows = 20, .cols = 60});
  const auto notice_shows = [&](const std::string& size) { return k.NoticeShows(size); };
  ASSERT_TRUE(k.p.WaitUntil([&] { return notice_shows("60 x 20"); })) << k.p.Dump();
  k.p.Send("a");  // dropped: the operator cannot see what it would act on
  k.p.Resize(25, 80);
  ASSERT_TRUE(k.Up());
  k.p.Send("b");
  ASSERT_TRUE(k.Logged(1, "98"));

  k.p.Resize(24, 80);
  ASSERT_TRUE(k.p.WaitUntil([&] { return notice_shows("80 x 24"); })) << k.p.Dump();
  k.p.Resize(25, 80);
  // The program's screen comes back as it was.
  ASSERT_TRUE(k.p.WaitUntil([&] { return k.p.RowText(3) == "key 1: 98"; })) << k.p.Dump();
  k.p.Send("c");
  ASSERT_TRUE(k.Logged(2, "99"));
}

TEST(Screen, ESCOrCtrlCAtTheNoticeEndsTheProgramAtOnce) {
  const struct {
    int rows, cols;
    const char* key;
    int exit_code;
    const char* told;
  } cases[] = {{24, 80, "\x1b", 4, "KEYECHO: ended by the operator: the terminal was too small"},
               // Ctrl-C is the break there as at any key wait.
               {20, 60, "\x03", 130, ""},
               {24, 80, "\x03", 130, ""}};  // keyecho uses row 25
  for (const auto& c : cases) {
    Keyecho k({.rows = c.rows, .cols = c.cols});
    const std::string size = std::to_string(c.cols) + " x " + std::to_string(c.rows);
    ASSERT_TRUE(k.p.WaitUntil([&] { return k.NoticeShows(size); })) << k.p.Dump();
    k.p.Send("a");
    k.p.Send(c.key);
    EXPECT_EQ(k.p.WaitForExit(), c.exit_code) << size;
    EXPECT_TRUE(Restored(k.p)) << size;
    EXPECT_EQ(k.p.RowText(1), c.told) << k.p.Dump();
    EXPECT_EQ(k.p.RowText(2), "") << k.p.Dump();
  }
}

TEST(Screen, WithoutColourTheFillerIsPlainAndTypedTextBright) {
  Keyecho k({.term = "vt100"});
  ASSERT_TRUE(k.Up());
  EXPECT_TRUE(k.p.Cell(1, 1).bold && !k.p.Cell(1, 1).reverse);  // yellow on blue
  k.p.Send("F");
  ASSERT_TRUE(k.p.WaitUntil([&] { return k.p.Text(25, 10, 2) == "░░"; })) << k.p.Dump();
  k.p.Send("ab");
  ASSERT_TRUE(k.p.WaitUntil([&] { return k.p.Text(25, 10, 3) == "ab░"; })) << k.p.Dump();
  const SeenCell typed = k.p.Cell(25, 10), filler = k.p.Cell(25, 12);
  EXPECT_TRUE(typed.bold && !typed.reverse);
  EXPECT_TRUE(!filler.bold && !filler.reverse);
}

TEST(Screen, TheBellRingsOnce) {
  Keyecho k({});
  ASSERT_TRUE(k.Up());
  k.p.Send("B");
  k.p.Send("z");
  ASSERT_TRUE(k.Logged(1, "122"));
  k.p.Send("y");
  ASSERT_TRUE(k.Logged(2, "121"));
  EXPECT_EQ(k.p.Bells(), 1);
}

TEST(Screen, TheCursorShowsWhereTheFieldTakesText) {
  Keyecho k({});
  ASSERT_TRUE(k.Up());
  EXPECT_FALSE(k.p.CursorVisible());
  k.p.Send("F");
  ASSERT_TRUE(k.p.WaitUntil([&] {
    return k.p.Text(25, 10, 20) == "░░░░░░░░░░░░░░░░░░░░" && k.p.CursorVisible() && k.p.CursorRow() == 25 &&
           k.p.CursorCol() == 10;
  })) << k.p.Dump();
  k.p.Send("ab");
  ASSERT_TRUE(k.p.WaitUntil([&] { return k.p.Text(25, 10, 3) == "ab░" && k.p.CursorCol() == 12; }))
      << k.p.Dump();
  // Palette indexes are the terminal's (ANSI) numbers: bright white 15, light cyan 14.
  EXPECT_EQ(k.p.Cell(25, 10).ShownFg(), 15);  // typed text
  EXPECT_EQ(k.p.Cell(25, 12).ShownFg(), 14);  // the filler
  k.p.Send("\r");
  ASSERT_TRUE(k.Logged(1, "field: ab"));
  EXPECT_FALSE(k.p.CursorVisible());
}

TEST(Screen, DrawingItAgainUnchangedSendsNextToNothing) {
  Keyecho k({});
  ASSERT_TRUE(k.Up());
  k.p.TakeUntilQuiet(50ms);
  const auto bytes_for = [&](const std::string& typed, int n, const std::string& codes) {
    const auto before = k.p.BytesReceived();
    k.p.Send(typed);
    EXPECT_TRUE(k.Logged(n, codes));
    k.p.TakeUntilQuiet(50ms);
    return k.p.BytesReceived() - before;
  };
  const auto one_key = bytes_for("z", 1, "122");
  const auto redrawn_and_key = bytes_for("Rz", 2, "122");  // R draws every cell again
  ASSERT_GT(one_key, 0u);
  // A full paint is well over a thousand bytes; the unchanged cells must cost nothing.
  EXPECT_LE(redrawn_and_key, one_key + 16) << "one key " << one_key;
}

}  // namespace
}  // namespace velm::e2e
