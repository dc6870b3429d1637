// Ctrl-Z under a shell with job control: the program stops with the terminal given back, what
// is typed at the shell meanwhile is the shell's, and `fg` brings the program's screen back
// whole, at the question it stood at.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "e2e_support.h"
#include "unpost/unpost_company.h"

namespace velm::e2e {
namespace {

// Every cell as the terminal shows it: character and colours.
using Shown = std::tuple<char32_t, int, int, bool>;
std::vector<Shown> Cells(const PtyProgram& p) {
  std::vector<Shown> cells;
  for (int r = 1; r <= 25; ++r) {
    for (int c = 1; c <= 80; ++c) {
      const SeenCell cell = p.Cell(r, c);
      cells.emplace_back(cell.ch, cell.ShownFg(), cell.bg, cell.reverse);
    }
  }
  return cells;
}

TEST(Suspend, CtrlZStopsUnpostAndFgBringsItsScreenBack) {
  test::ScratchDir dir;
  test::LayOutCompany(dir.path(), test::CompanyFiles{});
  const auto before = test::CompanyNow(dir.path() / "DATA");
  // The shell runs UNPOST as a job of its own, then (once it stopped) reads a line and puts
  // the job back in the foreground.
  const std::string script =
      std::string("set -m; ") + kUnpost +
      "; echo \"job stopped\"; read -r line; echo \"$line\" >shell-read; fg >/dev/null";
  PtyProgram p({.program = "/bin/bash", .args = {"--norc", "--noprofile", "-c", script},
                .dir = dir.path().string()});
  ASSERT_TRUE(AtUnpostQuestionForRecord3(p));

  const std::vector<Shown> question_screen = Cells(p);
  p.Send("\x1a");
  ASSERT_TRUE(p.WaitUntil([&] { return p.Dump().find("job stopped") != std::string::npos; })) << p.Dump();
  EXPECT_FALSE(p.AltScreen());
  EXPECT_TRUE(p.CursorVisible());
  EXPECT_FALSE(RawKeys(p.Modes())) << "the shell has its line editing back";
  p.Send("y\r");  // the shell's, not an answer to the question

  // fg: the screen drawn again whole, the answer field empty, the keys raw again.
  ASSERT_TRUE(p.WaitUntil([&] {
    return p.AltScreen() && p.Text(17, 19, 34) == "Unpost This Transaction (Y or N): ";
  })) << p.Dump();
  EXPECT_TRUE(p.WaitUntil([&] { return Cells(p) == question_screen; })) << p.Dump();
  EXPECT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 17 && p.CursorCol() == 53; })) << p.Dump();
  EXPECT_TRUE(RawKeys(p.Modes()));
  EXPECT_EQ(test::ReadBytes((dir.path() / "shell-read").string()), "y\n");
  EXPECT_EQ(test::CompanyNow(dir.path() / "DATA"), before);

  p.Send("\x03");
  EXPECT_EQ(p.WaitForExit(), 130) << p.Dump();
  EXPECT_EQ(test::CompanyNow(dir.path() / "DATA"), before);
}

}  // namespace
}  // namespace velm::e2e
