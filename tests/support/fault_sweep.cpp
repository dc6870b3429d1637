// The walk over the host calls of one program's run.
#include "support/fault_sweep.h"

#include <cctype>
#include <set>

#include "support/host_faults.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

constexpr long kMostCalls = 100000;  // a run that never ends its calls is a fault of its own
constexpr int kFailingRunsShown = 5;

std::string Paths(const Books& books) {
  std::string out;
  for (const auto& [path, bytes] : books) out += " " + path + " (" + std::to_string(bytes.size()) + ")";
  return out;
}

std::vector<std::string_view> AllBut(std::string_view left_out) {
  std::vector<std::string_view> names;
  for (std::string_view name : kHostCallNames) {
    if (name != left_out) names.push_back(name);
  }
  return names;
}

// The calls after which the disk holds something it did not hold before.
std::vector<std::string_view> CallsThatChangeTheDisk() {
  std::vector<std::string_view> names = kHostCallsThatWrite;
  names.insert(names.end(), {"unlink", "fchmod"});
  return names;
}

HostFault FaultOf(SweepFault fault, long nth) {
  switch (fault) {
    case SweepFault::IoError: return {.nth = nth, .error = EIO, .entries = AllBut("readdir")};
    case SweepFault::ListingBreaksOff:
      return {.nth = nth, .error = EIO, .entries = {"opendir"}, .then = "readdir"};
    case SweepFault::DiskFull:
      return {.nth = nth, .error = ENOSPC, .persist = true, .entries = kHostCallsThatWrite};
    case SweepFault::Stop: break;
  }
  return {.nth = nth, .strike = Strike::StopBefore, .entries = CallsThatChangeTheDisk()};
}

}  // namespace

// The audit trail (AUDIT.LOG, or DATAAUDI.LOG under a data path without its last backslash)
// holds the time of each change: no two runs write it alike.
bool IsAuditTrail(const fs::path& file) {
  std::string name = file.filename().string();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name.ends_with(".LOG");
}

Books BooksIn(const fs::path& dir) {
  Books books;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file() || IsBooksLock(e.path()) || IsAuditTrail(e.path())) continue;
    // The programs find a file whatever the case of its name: a backup that took its name again
    // in capitals is the same backup. Two names that differ only in case are two files, which
    // no company may hold: both are kept, and the second marked.
    std::string path = fs::relative(e.path(), dir).generic_string();
    for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (books.count(path)) path += " (a second file of that name in another case)";
    books[path] = ReadBytes(e.path().string());
  }
  return books;
}

::testing::AssertionResult EachOldOrNew(const Books& now, const Books& before, const Books& after) {
  std::set<std::string> paths;
  for (const Books* b : {&now, &before, &after}) {
    for (const auto& [path, bytes] : *b) paths.insert(path);
  }
  for (const std::string& path : paths) {
    const auto state = [&path](const Books& b) {
      const auto it = b.find(path);
      return it == b.end() ? std::optional<ByteString>() : std::optional<ByteString>(it->second);
    };
    const std::optional<ByteString> n = state(now);
    if (n != state(before) && n != state(after)) {
      return ::testing::AssertionFailure()
             << path << " is neither as it was nor as the run leaves it ("
             << (n ? std::to_string(n->size()) + " bytes" : std::string("absent"))
             << "); the files:" << Paths(now);
    }
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult AllOldOrAllNew(const Books& now, const Books& before, const Books& after) {
  if (now == before || now == after) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure() << "the books are neither all as they were nor all as the run "
                                                  "leaves them:";
  if (auto each = EachOldOrNew(now, before, after); !each) return failure << " " << each.message();
  for (const auto& [path, bytes] : now) {
    const auto b = before.find(path);
    failure << " " << path << (b != before.end() && b->second == bytes ? " (as it was)" : " (changed)");
  }
  return failure;
}

const char* SweepFaultName(SweepFault fault) {
  switch (fault) {
    case SweepFault::IoError: return "an I/O error";
    case SweepFault::ListingBreaksOff: return "a listing that breaks off";
    case SweepFault::DiskFull: return "a full disk";
    case SweepFault::Stop: return "a stop";
  }
  return "";
}

std::string SweepRun::Describe() const {
  std::string out = std::string(SweepFaultName(fault)) + " at host call " + std::to_string(nth);
  if (!entry.empty()) out += " (" + entry + ")";
  return out;
}

long Sweep(const SweptProgram& program, SweepFault fault) {
  long struck = 0;
  int failing = 0;
  // In memory where the host has a folder there: the runs flush their files many thousand times.
  std::error_code ec;
  const fs::path memory = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
  for (long n = 1; n < kMostCalls; ++n) {
    ScratchDir dir(memory);
    program.lay_out(dir.path());
    SweepRun run{fault, n, ""};
    if (fault == SweepFault::Stop) {
      // The stop, in the process: from the struck call on the host takes nothing more (every
      // call fails, so nothing the run does after it reaches the disk) and the run goes to its
      // end as it may. The disk then holds what a kill at that call leaves.
      HostCalls calls = RealHostCalls();
      HostFaults faults(calls);
      bool stopped = false;
      faults.OnStop([&faults, &stopped] {
        stopped = true;
        faults.Arm({.nth = 1, .error = EIO, .persist = true});
      });
      faults.Arm(FaultOf(fault, n));
      program.run(dir.path(), calls);
      faults.Disarm();
      if (!stopped) break;  // no such call: the run went through
    } else {
      HostCalls calls = RealHostCalls();
      HostFaults faults(calls);
      faults.Arm(FaultOf(fault, n));
      const std::string told = program.run(dir.path(), calls);
      faults.Disarm();
      if (!faults.Fired()) break;
      run.entry = faults.FiredEntry();
      SCOPED_TRACE(run.Describe());
      program.after_run(run, told, BooksIn(dir.path()));
    }
    ++struck;
    {
      SCOPED_TRACE(run.Describe());
      program.next_start(dir.path());
      program.after_next_start(run, BooksIn(dir.path()));
    }
    if (::testing::Test::HasFailure() && ++failing >= kFailingRunsShown) {
      ADD_FAILURE() << "the sweep stopped at " << run.Describe() << " after " << failing << " failing runs";
      break;
    }
  }
  return struck;
}

}  // namespace velm::test
