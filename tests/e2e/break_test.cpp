// The ways out of the real programs on a pseudo-terminal: Ctrl-C at a prompt of each of them
// ends it with 130 and the terminal given back; a hang-up or a termination signal in the middle
// of ACCTPURG's pass leaves the master as it was and no work file behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "acctpurg_company.h"
#include "e2e_support.h"
#include "tools/old_sample_company.h"
#include "unpost/unpost_company.h"

namespace velm::e2e {
namespace {

namespace fs = std::filesystem;

// Ended by Ctrl-C: exit status 130 (the key is no interrupt signal: the program ends itself),
// the terminal as it was, the screen cleared.
::testing::AssertionResult EndedByBreak(PtyProgram& p) {
  const std::optional<int> code = p.WaitForExit();
  if (code != 130) {
    return ::testing::AssertionFailure() << "ended with " << (code ? *code : -999) << "\n" << p.Dump();
  }
  if (auto restored = Restored(p); !restored) return restored;
  for (int row = 1; row <= 25; ++row) {
    if (!p.RowText(row).empty()) {
      return ::testing::AssertionFailure() << "row " << row << " not blank\n" << p.Dump();
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(Break, CtrlCEndsUnpostAtTheQuestionAndNothingChanges) {
  test::ScratchDir dir;
  test::LayOutCompany(dir.path(), test::CompanyFiles{});
  const auto before = test::CompanyNow(dir.path() / "DATA");
  PtyProgram p({.program = kUnpost, .dir = dir.path().string()});
  ASSERT_TRUE(AtUnpostQuestionForRecord3(p));
  p.Send("y");
  ASSERT_TRUE(p.WaitForText(17, 53, "y")) << p.Dump();
  p.Send("\x03");
  EXPECT_TRUE(EndedByBreak(p));
  EXPECT_EQ(test::CompanyNow(dir.path() / "DATA"), before);
}

TEST(Break, CtrlCEndsUpgvelmAtItsMenu) {
  test::ScratchDir dir;
  std::string error;
  ASSERT_TRUE(sample::WriteCompany(dir.path().string(), sample::OldCompany(), error)) << error;
  PtyProgram p({.program = kUpgvelm, .dir = dir.path().string()});
  ASSERT_TRUE(p.WaitForText(14, 28, "Command: ")) << p.Dump();
  p.Send("2");
  ASSERT_TRUE(p.WaitForText(14, 37, "2")) << p.Dump();
  p.Send("\x03");
  EXPECT_TRUE(EndedByBreak(p));
  EXPECT_FALSE(fs::exists(dir.path() / "DATA" / "CUSTOMER.OLD")) << "option 2 was not taken";
}

// ACCTPURG started on five customers, at the question for the third after deleting the second.
struct MidPass {
  AcctpurgCompany company{5};
  PtyProgram p;
  explicit MidPass(bool ignore_hangup = false) : p(company.Acctpurg({.ignore_hangup = ignore_hangup})) {}
  ::testing::AssertionResult Reached() {
    if (!p.WaitForText(10, 14, "want to do this (Y or N): ")) {
      return ::testing::AssertionFailure() << p.Dump();
    }
    p.Send("y\r");
    if (!p.WaitForText(4, 26, "C-1001")) return ::testing::AssertionFailure() << p.Dump();
    p.Send("\r");
    if (!p.WaitForText(4, 26, "C-1002")) return ::testing::AssertionFailure() << p.Dump();
    p.Send("y\r");
    if (!p.WaitForText(4, 26, "C-1003")) return ::testing::AssertionFailure() << p.Dump();
    if (!fs::exists(Work())) return ::testing::AssertionFailure() << "no work file during the pass";
    return ::testing::AssertionSuccess();
  }
  fs::path Work() const { return company.dir.path() / "DATA" / "CUSTOMER.ZZZ"; }
  ::testing::AssertionResult Untouched() const {
    if (test::ReadBytes(company.dir.File("DATA/CUSTOMER.MAS")) != company.master)
      return ::testing::AssertionFailure() << "the master changed";
    const auto names = test::Names(company.dir.path() / "DATA");
    if (names != std::vector<std::string>{"CUSTOMER.MAS"}) {
      std::string all;
      for (const auto& n : names) all += n + " ";
      return ::testing::AssertionFailure() << "the data folder holds " << all;
    }
    return ::testing::AssertionSuccess();
  }
};

TEST(Break, CtrlCAbandonsAcctpurgsPassAsESCDoes) {
  MidPass run;
  ASSERT_TRUE(run.Reached());
  run.p.Send("\x03");
  EXPECT_TRUE(EndedByBreak(run.p));
  EXPECT_TRUE(run.Untouched());
}

TEST(Break, AHangUpOrATerminationSignalInAcctpurgsPassLeavesNoWorkFile) {
  const struct {
    const char* way;
    int sig;  // 0: the terminal is closed
    bool ignore_hangup;
    int exit;  // -signal: ended by that signal
  } ways[] = {{"hang-up", 0, false, -SIGHUP},   {"hang-up, SIGHUP ignored", 0, true, 70},
              {"SIGTERM", SIGTERM, false, -SIGTERM}, {"SIGHUP", SIGHUP, false, -SIGHUP},
              {"SIGINT", SIGINT, false, -SIGINT},    {"SIGQUIT", SIGQUIT, false, -SIGQUIT}};
  for (const auto& w : ways) {
    MidPass run(w.ignore_hangup);
    ASSERT_TRUE(run.Reached()) << w.way;
    if (w.sig == 0) {
      run.p.HangUp();
    } else {
      run.p.Signal(w.sig);
    }
    EXPECT_EQ(run.p.WaitForExit(), w.exit) << w.way;
    if (w.sig != 0) {
      EXPECT_TRUE(Restored(run.p)) << w.way;
    }
    EXPECT_TRUE(run.Untouched()) << w.way;
  }
}

// A kill that cannot be caught leaves the work file; the next run removes it before its pass.
TEST(Break, WhatAKillLeavesTheNextRunRemoves) {
  MidPass run;
  ASSERT_TRUE(run.Reached());
  run.p.Signal(SIGKILL);
  EXPECT_EQ(run.p.WaitForExit(), -SIGKILL);
  EXPECT_TRUE(fs::exists(run.Work()));
  PtyProgram again(run.company.Acctpurg());
  ASSERT_TRUE(again.WaitForText(10, 14, "want to do this (Y or N): ")) << again.Dump();
  again.Send("y\r");
  ASSERT_TRUE(again.WaitForText(4, 26, "C-1001")) << again.Dump();
  again.Send("\x1b");
  EXPECT_EQ(again.WaitForExit(), 0);
  EXPECT_TRUE(run.Untouched());
}

}  // namespace
}  // namespace velm::e2e
