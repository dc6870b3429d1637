// The host-call table's names and the wrapper that fails its Nth call: every entry can be
// listed and wrapped by name, a fault strikes exactly the Nth call counted (once, or from then
// on), and a stop comes before the call or after it.
#include "support/host_faults.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <set>

#include "support/virtual_machine.h"

namespace velm::test {
namespace {

TEST(HostCallNames, NameEveryEntryOnceAndReachIt) {
  HostCalls calls = RealHostCalls();
  std::vector<std::string_view> visited;
  ForEachHostCall(calls, [&](std::string_view name, auto& entry) {
    visited.push_back(name);
    EXPECT_TRUE(static_cast<bool>(entry)) << name;
  });
  EXPECT_EQ(visited, std::vector<std::string_view>(kHostCallNames.begin(), kHostCallNames.end()));
  EXPECT_EQ(std::set<std::string_view>(visited.begin(), visited.end()).size(), visited.size());
  // The entry a visit is given is the table's own.
  ForEachHostCall(calls, [](std::string_view name, auto& entry) {
    if constexpr (std::is_same_v<std::decay_t<decltype(entry)>, decltype(HostCalls::unlink)>) {
      if (name == "unlink") entry = [](const char*) { return errno = EROFS, -1; };
    }
  });
  EXPECT_EQ(calls.unlink("/nonexistent"), -1);
  EXPECT_EQ(errno, EROFS);
}

struct NthCase {
  const char* name;
  HostFault fault;
  std::string fails;  // one letter per call of the run below: 'x' failed, '.' passed
};

void PrintTo(const NthCase& c, std::ostream* os) { *os << c.name; }

class HostFaultsNth : public ::testing::TestWithParam<NthCase> {};

// The run: stat, open, pread, close, sync, stat, unlink of a file that is there.
TEST_P(HostFaultsNth, StrikesTheCallsItIsArmedFor) {
  const NthCase& c = GetParam();
  ScratchDir dir;
  const std::string path = dir.File("JAN.TRN");
  WriteBytes(path, "records");
  HostCalls calls = RealHostCalls();
  HostFaults faults(calls);
  faults.Arm(c.fault);
  std::string fails;
  const auto note = [&](bool failed) {
    fails += failed ? 'x' : '.';
    if (failed) {
      EXPECT_EQ(errno, c.fault.error);
    }
  };
  struct stat st {};
  note(calls.stat(path.c_str(), &st) == -1);
  const int fd = calls.open(path.c_str(), O_RDONLY, 0);
  note(fd == -1);
  char buf[4];
  note(fd == -1 || calls.pread(fd, buf, sizeof buf, 0) == -1);
  if (fd != -1) {
    note(calls.close(fd) == -1);
    EXPECT_EQ(::fcntl(fd, F_GETFD), -1) << "a failed close has let go of the descriptor all the same";
  } else {
    note(false);
  }
  calls.sync();  // never counted for a failure: it cannot fail
  note(calls.stat(path.c_str(), &st) == -1);
  note(calls.unlink(path.c_str()) == -1);
  EXPECT_EQ(fails, c.fails);
  EXPECT_EQ(FileThere(path), c.fails.back() == 'x');
  EXPECT_EQ(faults.Failed(), std::count(c.fails.begin(), c.fails.end(), 'x'));
  EXPECT_EQ(faults.Fired(), faults.Failed() > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HostFaultsNth,
    ::testing::Values(NthCase{"first_call", {.nth = 1}, "x....."},
                      NthCase{"third_call_once", {.nth = 3}, "..x..."},
                      NthCase{"close_with_enospc", {.nth = 4, .error = ENOSPC}, "...x.."},
                      NthCase{"third_call_from_then_on", {.nth = 3, .persist = true}, "..xxxx"},
                      NthCase{"second_stat_only", {.nth = 2, .entries = {"stat"}}, "....x."},
                      NthCase{"unlink_or_stat_from_the_second",
                              {.nth = 2, .persist = true, .entries = {"stat", "unlink"}},
                              "....xx"},
                      NthCase{"past_the_last_call", {.nth = 7}, "......"},
                      // The call after the first stat that is an unlink.
                      NthCase{"then_an_unlink", {.nth = 1, .entries = {"stat"}, .then = "unlink"}, ".....x"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(HostFaults, StopsBeforeTheCallOrJustAfterIt) {
  struct Stopped {};
  for (const Strike strike : {Strike::StopBefore, Strike::StopAfter}) {
    ScratchDir dir;
    const std::string path = dir.File("JAN.NEW");
    WriteBytes(path, "work");
    HostCalls calls = RealHostCalls();
    HostFaults faults(calls);
    faults.OnStop([] { throw Stopped{}; });
    faults.Arm({.nth = 2, .strike = strike, .entries = {"unlink", "sync"}});
    calls.sync();
    EXPECT_THROW(calls.unlink(path.c_str()), Stopped);
    EXPECT_EQ(FileThere(path), strike == Strike::StopBefore);
    EXPECT_EQ(faults.FiredEntry(), "unlink");
    EXPECT_EQ(faults.Failed(), 0);
  }
  // By default a stop ends the process there, as a kill does.
  const pid_t child = ::fork();
  if (child == 0) {
    HostCalls calls = RealHostCalls();
    HostFaults faults(calls);
    faults.Arm({.nth = 1, .strike = Strike::StopBefore});
    calls.sync();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kStoppedStatus) << status;
}

}  // namespace
}  // namespace velm::test
