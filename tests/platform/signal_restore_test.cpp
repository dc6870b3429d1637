// The termination signal path, in a child process: the reset bytes go out and the process ends
// by the signal itself, also when the signal arrived while a file change held it back (and only
// after that change is complete), and also when the terminal has stopped taking output.
#include "platform/terminal/signal_restore.h"

#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/pending_work_file.h"
#include "platform/signal_deferral.h"
#include "support/virtual_machine.h"

namespace velm {
namespace {

void Say(const char* text) {
  ssize_t ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

TEST(SignalRestoreDeathTest, EachSignalWritesTheResetAndExits) {
  for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    EXPECT_EXIT(
        {
          SignalRestore restore(-1, STDERR_FILENO);
          restore.SetResetBytes("<reset>");
          ::raise(sig);
          Say("not reached");
        },
        ::testing::KilledBySignal(sig), "^<reset>$")
        << sig;
  }
}

TEST(SignalRestoreDeathTest, ASignalDuringAFileChangeActsWhenTheChangeIsComplete) {
  EXPECT_EXIT(
      {
        SignalRestore restore(-1, STDERR_FILENO);
        restore.SetResetBytes("<reset>");
        {
          SignalDeferral change;
          ::raise(SIGTERM);
          Say("<change complete>");
        }
        Say("not reached");
      },
      ::testing::KilledBySignal(SIGTERM), "^<change complete><reset>$");
}

// A work file that was never put in place goes with the signal; one settled (put in place)
// stays, and so does every other file.
TEST(SignalRestoreDeathTest, ThePendingWorkFilesAreRemoved) {
  test::ScratchDir dir;
  for (const char* name : {"CUSTOMER.ZZZ", "JAN.NEW", "CUSTOMER.MAS"}) test::WriteBytes(dir.File(name), "x");
  EXPECT_EXIT(
      {
        RunTimeErrors errors;
        HostDosFiles files(errors, dir.path().string());
        SignalRestore restore(-1, STDERR_FILENO);
        PendingWorkFile work(files, "customer.zzz");
        PendingWorkFile settled(files, "JAN.NEW");
        settled.Settle();
        ::raise(SIGTERM);
        Say("not reached");
      },
      ::testing::KilledBySignal(SIGTERM), "^$");
  EXPECT_EQ(test::Names(dir.path()), (std::vector<std::string>{"CUSTOMER.MAS", "JAN.NEW"}));
}

TEST(SignalRestoreDeathTest, AfterTheNormalRestoreTheSignalOnlyEndsTheProcess) {
  EXPECT_EXIT(
      {
        SignalRestore restore(-1, STDERR_FILENO);
        restore.SetResetBytes("<reset>");
        restore.Disarm();
        ::raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "^$");
}

TEST(SignalRestoreDeathTest, AStalledTerminalDoesNotHoldUpTheEnd) {
  EXPECT_EXIT(
      {
        ::alarm(5);  // a restore that waits for ever ends by SIGALRM instead
        int master = -1;
        int slave = -1;
        if (::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) ::_exit(1);
        termios modes;
        ::tcgetattr(slave, &modes);
        ::tcflow(slave, TCOOFF);  // the terminal takes no more output, as after XOFF
        SignalRestore restore(slave, slave);
        restore.SaveModes(modes);
        restore.SetResetBytes(std::string(SignalRestore::kMaxResetBytes, 'x'));
        ::raise(SIGTERM);
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

TEST(SignalRestoreDeathTest, ASignalIgnoredFromTheStartStaysIgnored) {
  EXPECT_EXIT(
      {
        ::signal(SIGQUIT, SIG_IGN);  // as for a job started in the background
        SignalRestore restore(-1, STDERR_FILENO);
        restore.SetResetBytes("<reset>");
        ::raise(SIGQUIT);
        Say("<still here>");
        ::_exit(0);
      },
      ::testing::ExitedWithCode(0), "^<still here>$");
}

TEST(SignalRestore, PutsBackTheHandlersThatWereThere) {
  struct sigaction before, after;
  sigaction(SIGHUP, nullptr, &before);
  { SignalRestore restore(-1, -1); }
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

}  // namespace
}  // namespace velm
