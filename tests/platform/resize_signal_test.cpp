// The resize pipe: a pipe the host will not make is refused with its reason before the
// terminal is taken over, and a change of size is seen without the key wait ever blocking on it.
#include "platform/terminal/resize_signal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <string>

namespace velm {
namespace {

int NoPipe(int[2], int) {
  errno = EMFILE;
  return -1;
}

// A host that makes the pipe but ignores the flags: both ends block.
int BlockingPipe(int fds[2], int) { return ::pipe(fds); }

TEST(ResizeSignalTest, APipeThatCannotBeMadeIsRefusedWithItsReason) {
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGWINCH, nullptr, &before), 0);
  try {
    ResizeSignal resize(NoPipe);
    FAIL() << "made without a pipe";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "cannot watch the terminal's size: Too many open files");
  }
  struct sigaction after {};
  ASSERT_EQ(sigaction(SIGWINCH, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler) << "the handler stays the one that was there";
}

TEST(ResizeSignalTest, AChangeIsSeenOnceAndTakingNeverBlocks) {
  for (ResizeSignal::MakePipe make :
       {ResizeSignal::MakePipe(nullptr), ResizeSignal::MakePipe(BlockingPipe)}) {
    ResizeSignal resize(make);
    EXPECT_FALSE(resize.Take());  // would wait for good on a pipe that blocks
    ::raise(SIGWINCH);
    ::raise(SIGWINCH);
    EXPECT_TRUE(resize.Take());
    EXPECT_FALSE(resize.Take());
  }
}

}  // namespace
}  // namespace velm
