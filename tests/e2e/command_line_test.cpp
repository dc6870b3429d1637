// The three programs' command line and their refusal to run without a terminal: --help and
// --version answer without touching the terminal or a file, anything else is refused in one
// line, and so is a standard input or output that is not a terminal.
#include <gtest/gtest.h>

#include <string>

#include "acctpurg_company.h"
#include "e2e_support.h"
#include "platform/version.h"
#include "support/virtual_machine.h"

namespace velm::e2e {
namespace {

// One row per program, and the tests loop over the rows. `name` is matched as exact text: it opens
// the version line and each refusal, and no other program's --help may contain it.
struct Program {
  const char* path;
  const char* name;
  const char* at_break;  // what --help says Ctrl-C leaves: the program's own work, no other's
};
const Program kPrograms[] = {
    {kAcctpurg, "ACCTPURG", "A review not yet put in place is abandoned: the master stays as it was."},
    {kUnpost, "UNPOST", "An unposting under way is finished first."},
    {kUpgvelm, "UPGVELM", "A conversion under way is finished first."}};

// Counts newline characters, not pieces of text: "a\n" gives 1, while "a" without its newline
// gives 0. A message that must count as one line therefore has to end its line.
int Lines(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

TEST(CommandLine, VersionAndHelpAnswerWithoutTouchingAnything) {
  for (const Program& prog : kPrograms) {
    test::ScratchDir dir;
    const std::string where = dir.path().string();
    const PlainRun version = RunWithoutTerminal({.program = prog.path, .args = {"--version"}, .dir = where});
    EXPECT_EQ(version.exit_code, 0) << prog.name;
    EXPECT_EQ(version.out, std::string(prog.name) + " (velm-maintenance) " + kVersion + "\n");
    EXPECT_EQ(version.err, "");

    const PlainRun help = RunWithoutTerminal({.program = prog.path, .args = {"--help"}, .dir = where});
    EXPECT_EQ(help.exit_code, 0) << prog.name;
    EXPECT_EQ(help.err, "");
    for (const char* says : {prog.name, "without arguments", "VELM.SYS", "VELM_DRIVE_X", "Backslashes",
                             "case", "Ctrl-C ends the program at any prompt", "130", prog.at_break}) {
      EXPECT_NE(help.out.find(says), std::string::npos) << prog.name << " --help does not say " << says;
    }
    // `other` has to stay a reference: the test below compares addresses, and a copy would never
    // equal `prog`, so the program's own name would be held against it.
    for (const Program& other : kPrograms) {
      if (&other != &prog) {
        EXPECT_EQ(help.out.find(other.name), std::string::npos) << prog.name << " names " << other.name;
      }
    }
    // Even with a terminal at hand they write nothing to it.
    const PlainRun on_terminal =
        RunWithoutTerminal({.program = prog.path, .args = {"--version"}, .dir = where}, true);
    EXPECT_EQ(on_terminal.exit_code, 0);
    EXPECT_EQ(on_terminal.on_terminal, "");
    // The three runs above share this one folder, so a single look at the end shows whether any of
    // them left a file.
    EXPECT_TRUE(test::Names(dir.path()).empty()) << prog.name;
  }
}

TEST(CommandLine, AnyOtherArgumentIsRefusedInOneLine) {
  // An option is accepted only when it stands alone. With {"--version", "--help"} the second
  // argument is the one named, but with {"x", "--help"} it is the first, because x is already
  // unexpected.
  const struct {
    std::vector<std::string> args;
    const char* named;  // the argument the refusal names
  } cases[] = {{{"--bogus"}, "--bogus"},
               {{"VELM.SYS"}, "VELM.SYS"},
               {{"--help", "extra"}, "extra"},
               {{"--version", "--help"}, "--help"},
               {{"x", "--help"}, "x"}};
  for (const Program& prog : kPrograms) {
    for (const auto& c : cases) {
      test::ScratchDir dir;
      const PlainRun run =
          RunWithoutTerminal({.program = prog.path, .args = c.args, .dir = dir.path().string()});
      EXPECT_EQ(run.exit_code, 2) << prog.name << " " << c.args[0];
      EXPECT_EQ(run.out, "");
      EXPECT_EQ(Lines(run.err), 1) << run.err;
      // rfind with position 0 can match only at the start, so this is a prefix test; text may
      // follow the closing quote.
      EXPECT_EQ(run.err.rfind(std::string(prog.name) + ": unexpected argument '" + c.named + "'", 0), 0u)
          << run.err;
    }
  }
}

TEST(CommandLine, WithoutATerminalItSaysSoAndDoesNothingElse) {
  for (const Program& prog : kPrograms) {
    for (bool stdin_terminal : {false, true}) {
      test::ScratchDir dir;
      const PlainRun run =
          RunWithoutTerminal({.program = prog.path, .dir = dir.path().string()}, stdin_terminal);
      EXPECT_NE(run.exit_code, 0) << prog.name;
      // The check against 0 would let -1 pass, so a program that hangs needs this check of its
      // own.
      EXPECT_NE(run.exit_code, -1) << prog.name << " did not end";
      EXPECT_EQ(run.out, "") << prog.name;
      EXPECT_EQ(run.on_terminal, "") << prog.name;
      EXPECT_EQ(Lines(run.err), 1) << run.err;
      EXPECT_NE(run.err.find("terminal"), std::string::npos) << run.err;
      EXPECT_TRUE(test::Names(dir.path()).empty()) << prog.name;
    }
  }
}

TEST(CommandLine, AnUnknownTerminalTypeOrOneThatCannotPlaceTheCursorIsRefusedInOneLine) {
  const struct {
    const char* term;
    const char* says;
  } cases[] = {{"no-such-terminal", "ACCTPURG: cannot use the terminal type 'no-such-terminal'"},
               {"dumb", "ACCTPURG: cannot use the terminal type 'dumb': it cannot place the cursor"}};
  for (const auto& c : cases) {
    // Declared before `p`, so it is destroyed after it: the company's folder outlasts the program
    // running in it.
    const AcctpurgCompany company(2);
    PtyProgram p(company.Acctpurg({.term = c.term}));
    EXPECT_EQ(p.WaitForExit(), 70) << c.term;
    // Here the program does have a terminal, so the refusal is read from the screen. The whole row
    // must match, and the blank row 2 shows that nothing follows it.
    EXPECT_EQ(p.RowText(1), c.says) << p.Dump();
    EXPECT_EQ(p.RowText(2), "");
    EXPECT_TRUE(SameModes(p.Modes(), p.ModesAtStart()));
    EXPECT_EQ(test::ReadBytes(company.dir.File("DATA/CUSTOMER.MAS")), company.master);
    // CUSTOMER.MAS as the sole name also rules out a work file left beside the master.
    EXPECT_EQ(test::Names(company.dir.path() / "DATA"), std::vector<std::string>{"CUSTOMER.MAS"}) << c.term;
  }
}

}  // namespace
}  // namespace velm::e2e
