// The terminal is given back on every way out of a program: its normal end, an error that
// escapes it, and the termination signals, on terminals with and without an alternate screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e_support.h"
#include "support/virtual_machine.h"

namespace velm::e2e {
namespace {

// keyecho waiting for a key, its cursor hidden where the terminal can hide it: everything a
// restore has to undo.
struct Running {
  explicit Running(std::string t, bool alt_screen_honoured = true)
      : term(std::move(t)),
        alt_screen(alt_screen_honoured && term != "linux" && term != "vt100"),  // those have none
        p({.program = kKeyecho,
           .dir = dir.path().string(),
           .term = term,
           .alt_screen = alt_screen_honoured}) {}
  ::testing::AssertionResult Ready() {
    const auto up = [&] {
      return p.RowText(2) == "keys: 0" && p.AltScreen() == alt_screen &&
             (term == "vt100" || !p.CursorVisible());
    };
    if (!p.WaitUntil(up))
      return ::testing::AssertionFailure() << "keyecho did not come up\n" << p.Dump();
    if (!RawKeys(p.Modes())) return ::testing::AssertionFailure() << "the keys are not raw";
    return ::testing::AssertionSuccess();
  }

  test::ScratchDir dir;
  std::string term;
  bool alt_screen;
  PtyProgram p;
};

TEST(TerminalLifetime, NormalEndRestores) {
  for (const char* term : {"xterm-256color", "linux"}) {
    Running r(term);
    ASSERT_TRUE(r.Ready()) << term;
    r.p.Send("q");
    EXPECT_EQ(r.p.WaitForExit(), 0) << term;
    EXPECT_TRUE(Restored(r.p)) << term;
  }
}

// Keys typed ahead that the program did not read when it ended never reach the shell after it.
TEST(TerminalLifetime, KeysTheProgramDidNotReadAreDroppedAtItsEnd) {
  test::ScratchDir dir;
  PtyProgram p({.program = "/bin/sh",
                .args = {"-c", std::string(kKeyecho) +
                                   "; echo keyecho ended; read line; echo \"shell read: $line\""},
                .dir = dir.path().string()});
  ASSERT_TRUE(p.WaitUntil([&] { return p.RowText(2) == "keys: 0"; })) << p.Dump();
  p.Send("qrm -rf typed-ahead\r");  // q ends keyecho; the rest arrives in the same read
  // Typed only once keyecho is gone: a line typed while the terminal is still raw would never
  // end for the shell's read (its carriage return arrived untranslated).
  ASSERT_TRUE(p.WaitUntil([&] { return p.Dump().find("keyecho ended") != std::string::npos; })) << p.Dump();
  p.Send("after\r");
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_NE(p.Dump().find("shell read: after"), std::string::npos) << p.Dump();
  EXPECT_EQ(p.Dump().find("typed-ahead"), std::string::npos) << p.Dump();
}

TEST(TerminalLifetime, AnErrorEscapingTheProgramRestoresAndIsReportedInOneLine) {
  Running r("xterm-256color");
  ASSERT_TRUE(r.Ready());
  r.p.Send("X");
  EXPECT_EQ(r.p.WaitForExit(), 70);
  EXPECT_TRUE(Restored(r.p));
  // Written after the restore, so it stands on the operator's own screen.
  EXPECT_EQ(r.p.RowText(1), "KEYECHO: asked to fail") << r.p.Dump();
  EXPECT_EQ(r.p.RowText(2), "");
}

TEST(TerminalLifetime, TerminationSignalsRestore) {
  const struct {
    const char* term;
    int sig;
  } cases[] = {{"xterm-256color", SIGTERM}, {"linux", SIGTERM}, {"screen", SIGHUP}, {"xterm", SIGINT},
               {"xterm-256color", SIGQUIT}};
  for (const auto& c : cases) {
    Running r(c.term);
    ASSERT_TRUE(r.Ready()) << c.term;
    r.p.Signal(c.sig);
    EXPECT_EQ(r.p.WaitForExit(), -c.sig) << c.term << " signal " << c.sig;  // ended by the signal
    EXPECT_TRUE(Restored(r.p)) << c.term << " signal " << c.sig;
  }
}

TEST(TerminalLifetime, EveryWayOutLeavesAClearedScreenWithTheCursorAtItsStart) {
  const struct {
    const char* term;
    bool alt_screen_honoured;
  } terminals[] = {{"linux", true}, {"vt100", true}, {"xterm-256color", false}};
  enum class Way { End, Error, Signal };
  for (const auto& t : terminals) {
    for (Way way : {Way::End, Way::Error, Way::Signal}) {
      Running r(t.term, t.alt_screen_honoured);
      const std::string what = std::string(t.term) + " way " + std::to_string(static_cast<int>(way));
      ASSERT_TRUE(r.Ready()) << what;
      if (way == Way::Signal) r.p.Signal(SIGTERM);
      else r.p.Send(way == Way::End ? "q" : "X");
      ASSERT_TRUE(r.p.WaitForExit()) << what;
      EXPECT_TRUE(Restored(r.p)) << what;
      // Only the one line of an error that escaped stands on it, written after the clear.
      const std::string first = way == Way::Error ? "KEYECHO: asked to fail" : "";
      EXPECT_EQ(r.p.RowText(1), first) << what << "\n" << r.p.Dump();
      for (int row = 2; row <= 25; ++row) ASSERT_EQ(r.p.RowText(row), "") << what << "\n" << r.p.Dump();
      EXPECT_EQ(r.p.CursorRow(), way == Way::Error ? 2 : 1) << what;
      EXPECT_EQ(r.p.CursorCol(), 1) << what;
    }
  }
}

TEST(TerminalLifetime, AHangUpEndsTheProgramAlsoWithSIGHUPIgnored) {
  for (bool ignored : {false, true}) {
    test::ScratchDir dir;
    PtyProgram p({.program = kKeyecho, .dir = dir.path().string(), .ignore_hangup = ignored});
    ASSERT_TRUE(p.WaitForText(2, 1, "keys: 0")) << p.Dump();
    p.HangUp();
    // Ended by the signal, or, with it ignored, by the key wait that can get no more keys.
    EXPECT_EQ(p.WaitForExit(), ignored ? 70 : -SIGHUP) << "SIGHUP ignored: " << ignored;
  }
}

TEST(TerminalLifetime, SignalWhileARefusalScreenWaits) {
  test::ScratchDir dir;
  PtyProgram p({.program = kAcctpurg, .dir = dir.path().string()});
  ASSERT_TRUE(p.WaitForText(11, 20, "Key to CONTINUE ...")) << p.Dump();
  p.Signal(SIGTERM);
  EXPECT_EQ(p.WaitForExit(), -SIGTERM);
  EXPECT_TRUE(Restored(p));
}

}  // namespace
}  // namespace velm::e2e
