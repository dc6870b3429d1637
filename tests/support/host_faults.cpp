// The host-call table that fails on demand: each entry wrapped, counted and struck.
#include "support/host_faults.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <type_traits>

namespace velm::test {

void RunStoppedInAChild(HostCalls& calls, long nth, const std::function<void()>& run) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The fork gave the child its own copy of the table, so wrapping it here leaves the parent's
    // calls unwrapped for the next run.
    HostFaults faults(calls);
    // An `nth` of 1 or 2 strikes the first changing call, before or after it; 3 gives (3 + 1) / 2
    // = 2, before the second.
    faults.Arm({.nth = (nth + 1) / 2,
                .strike = nth % 2 ? Strike::StopBefore : Strike::StopAfter,
                .entries = kHostCallsThatChange});
    run();
    // Reached when `run` ends before the armed call. _exit skips the exit handlers and stdio
    // buffers inherited from the parent, which would otherwise run or be written twice.
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
}

HostFaults::HostFaults(HostCalls& calls) {
  // The index must follow the order of kHostCallNames, because Next and the close check look the
  // entry's name up by it.
  std::size_t index = 0;
  ForEachHostCall(calls, [&](std::string_view, auto& entry) { Wrap(index++, entry); });
}

template <typename R, typename... A>
void HostFaults::Wrap(std::size_t index, std::function<R(A...)>& entry) {
  entry = [this, index, inner = entry](A... args) -> R {
    // Next gives up the lock on returning, so neither the host call nor the stop runs with the
    // mutex held.
    Decision d = Next(index, !std::is_void_v<R>);
    if (d.pass == Pass::StopBefore) {
      Stop();
      // A stop that returns leaves the call unmade: it fails.
      d = {Pass::Fail, EIO};
    }
    if constexpr (std::is_void_v<R>) {
      if (d.pass != Pass::Fail) inner(args...);
      if (d.pass == Pass::StopAfter) Stop();
    } else {
      if (d.pass == Pass::Fail) {
        // A close that fails has still let go of its descriptor (or its listing), as the host's
        // does.
        if (kHostCallNames[index] == "close" || kHostCallNames[index] == "closedir") inner(args...);
        // Set after the close above, which may change errno itself.
        errno = d.error;
        if constexpr (std::is_pointer_v<R>) {
          return nullptr;
        } else {
          return R(-1);
        }
      }
      R result = inner(args...);
      if (d.pass == Pass::StopAfter) {
        // The stop may change errno, and the caller must see what the real call left.
        const int saved = errno;
        Stop();
        errno = saved;
      }
      return result;
    }
  };
}

void HostFaults::Stop() {
  if (!stop_) ::_exit(kStoppedStatus);
  stop_();
}

HostFaults::Decision HostFaults::Next(std::size_t index, bool can_fail) {
  const std::lock_guard lock(mutex_);
  if (!armed_) return {};
  if (fault_.strike == Strike::Fail && !can_fail) return {};
  bool strikes = false;
  // Looked at before counting, so a struck `then` call does not add to seen_. With entries
  // {"opendir"}, `then` "readdir" and nth 2, the second opendir primes and passes, and the next
  // readdir is struck; `persist` keeps it primed.
  if (primed_ && kHostCallNames[index] == fault_.then) {
    primed_ = fault_.persist;
    strikes = true;
  }
  if (!strikes) {
    if (!counted_[index]) return {};
    ++seen_;
    strikes = seen_ == fault_.nth || (fault_.persist && seen_ > fault_.nth);
    if (strikes && !fault_.then.empty()) {
      primed_ = true;
      return {};
    }
  }
  if (!strikes) return {};
  if (fired_entry_.empty()) fired_entry_ = std::string(kHostCallNames[index]);
  switch (fault_.strike) {
    case Strike::StopBefore: return {Pass::StopBefore, 0};
    case Strike::StopAfter: return {Pass::StopAfter, 0};
    case Strike::Fail: break;
  }
  ++failed_;
  return {Pass::Fail, fault_.error};
}

void HostFaults::Arm(HostFault fault) {
  const std::lock_guard lock(mutex_);
  fault_ = std::move(fault);
  // Names are resolved to flags once here, so Next only indexes. `then` stays a view that Next
  // reads later, so its characters must outlive the arming.
  for (std::size_t i = 0; i < kHostCallNames.size(); ++i) {
    counted_[i] = fault_.entries.empty() ||
                  std::find(fault_.entries.begin(), fault_.entries.end(), kHostCallNames[i]) !=
                      fault_.entries.end();
  }
  armed_ = true;
  primed_ = false;
  seen_ = failed_ = 0;
  fired_entry_.clear();
}

void HostFaults::Disarm() {
  const std::lock_guard lock(mutex_);
  // The counts and the struck entry stay readable until the next Arm.
  armed_ = false;
}

long HostFaults::Counted() const {
  const std::lock_guard lock(mutex_);
  return seen_;
}

bool HostFaults::Fired() const {
  const std::lock_guard lock(mutex_);
  return !fired_entry_.empty();
}

std::string HostFaults::FiredEntry() const {
  const std::lock_guard lock(mutex_);
  return fired_entry_;
}

long HostFaults::Failed() const {
  const std::lock_guard lock(mutex_);
  return failed_;
}

}  // namespace velm::test
