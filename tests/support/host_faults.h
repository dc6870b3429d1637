// The host-call table failing on demand, the way SQLite's test_syscall fails its system calls:
// every entry of a table is wrapped in place and its calls counted; a fault armed at N strikes
// the Nth call counted over the chosen entries together, once, or (persistent) at that call and
// at every one after it. A struck call fails as the host fails (-1, or nullptr, with errno set)
// or stops the program there, as a kill does, before the call is made or just after it.
#pragma once

#include <array>
#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/host_calls.h"

namespace velm::test {

enum class Strike {
  Fail,        // the call fails with the fault's error
  StopBefore,  // the stop runs in place of the call
  StopAfter,   // the call is made, then the stop runs
};

struct HostFault {
  long nth = 1;     // the Nth call counted, from 1
  int error = EIO;  // Fail: the errno of the failing call
  bool persist = false;  // Fail: every counted call after the Nth fails too
  Strike strike = Strike::Fail;
  // The entries counted, by name (kHostCallNames); empty: every one. An entry that cannot fail
  // (sync) is never counted for a Fail.
  std::vector<std::string_view> entries = {};
  // When set, the Nth counted call passes and the first call of this entry after it is struck
  // (entries {"opendir"}, then "readdir": the Nth listing breaks off at its first entry).
  std::string_view then = "";
};

// The entries whose call a full disk (ENOSPC) can fail: those that write data or names.
inline const std::vector<std::string_view> kHostCallsThatWrite{"open",      "pwrite", "copy_file_range",
                                                               "fsync",     "close",  "rename",
                                                               "renameat2", "link"};

// The entries at which a stop leaves something different: those that write data or names.
inline const std::vector<std::string_view> kHostCallsThatChange{
    "pwrite", "copy_file_range", "fsync", "rename", "renameat2", "link", "unlink"};

// Runs `run` in a child process whose calls through `calls` stop, as a kill does, at the
// ((nth + 1) / 2)th call of kHostCallsThatChange: before it for an odd `nth`, just after it for
// an even one. Waits for the child, which must have exited.
void RunStoppedInAChild(HostCalls& calls, long nth, const std::function<void()>& run);

// What a stop does when the test sets none: the process ends at once with this status, as a
// killed one would (a test runs the program in a child process to stop it).
inline constexpr int kStoppedStatus = 77;

class HostFaults {
 public:
  // Wraps every entry of `calls` in place, around whatever the entry was; `calls` and this
  // object outlive every call made through the table. Nothing strikes until a fault is armed.
  explicit HostFaults(HostCalls& calls);
  HostFaults(const HostFaults&) = delete;
  HostFaults& operator=(const HostFaults&) = delete;

  // Counts from naught again.
  void Arm(HostFault fault);
  // Calls pass and are no longer counted.
  void Disarm();
  // What a stop does (by default: _exit(kStoppedStatus)). A stop that returns before the call
  // leaves it unmade: the call fails with EIO.
  void OnStop(std::function<void()> stop) { stop_ = std::move(stop); }

  // The calls counted since the fault was armed.
  long Counted() const;
  // Whether the fault has struck; the entry of the call it struck first.
  bool Fired() const;
  std::string FiredEntry() const;
  // How many calls failed.
  long Failed() const;

 private:
  enum class Pass { Go, Fail, StopBefore, StopAfter };
  struct Decision {
    Pass pass = Pass::Go;
    int error = 0;
  };
  template <typename R, typename... A>
  void Wrap(std::size_t index, std::function<R(A...)>& entry);
  Decision Next(std::size_t index, bool can_fail);
  void Stop();

  mutable std::mutex mutex_;
  bool armed_ = false;
  HostFault fault_;
  std::array<bool, kHostCallNames.size()> counted_{};
  long seen_ = 0, failed_ = 0;
  bool primed_ = false;  // the Nth call has passed: the next call of `then` is struck
  std::string fired_entry_;
  std::function<void()> stop_;
};

}  // namespace velm::test
