// A sweep of one program's run over every call it makes to the host, the way SQLite sweeps its
// I/O: for N = 1, 2, ... the Nth host call fails (an I/O error, once; a full disk, from then on)
// or the program is stopped just before it (the host then takes nothing more and the run
// unwinds, which leaves the disk as a kill there leaves it; a stop just after call N is the stop
// just before call N + 1), until a run makes no Nth call. After each
// run the program's own checks look at what the operator was told and at the books, and again
// after a clean next start.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "platform/host_calls.h"
#include "support/virtual_machine.h"

namespace velm::test {

// Every file below a folder by its path from there in capitals ("DATA/JAN.TRN"), the claim's
// lock and the audit trail left out.
using Books = std::map<std::string, ByteString>;
Books BooksIn(const std::filesystem::path& dir);

// Whether every file of `now` holds what it held in `before` or what it holds in `after` (a
// file absent from one of them may be absent), and no other file stands there.
::testing::AssertionResult EachOldOrNew(const Books& now, const Books& before, const Books& after);
// Whether `now` is `before` or `after` as a whole.
::testing::AssertionResult AllOldOrAllNew(const Books& now, const Books& before, const Books& after);

// The walks of a sweep. The entries of one listing's names (readdir) are walked by listing:
// where in a listing the host fails takes the same way out.
enum class SweepFault {
  IoError,           // the call (any but readdir) fails with EIO, once
  ListingBreaksOff,  // the Nth listing fails at its first name with EIO
  DiskFull,          // the call and every later one that writes data or names fail with ENOSPC
  Stop,              // the program ends just before the call, as a killed one does; only the
                     // calls that change the disk are walked (a stop before any other is the
                     // stop before the next of those)
};
const char* SweepFaultName(SweepFault fault);

// One run of a sweep: the how-manieth call was struck, and (failures only) which entry it was.
struct SweepRun {
  SweepFault fault;
  long nth;
  std::string entry;
  std::string Describe() const;
};

struct SweptProgram {
  // Lays the company out in the folder (the folder is the program's current folder).
  std::function<void(const std::filesystem::path& dir)> lay_out;
  // The operator's run over the company in `dir`, every host call through `calls`; returns what
  // the operator was told (the screens at each key wait, or a batch's report) as text.
  std::function<std::string(const std::filesystem::path& dir, const HostCalls& calls)> run;
  // The clean next start over the same company.
  std::function<void(const std::filesystem::path& dir)> next_start;
  // After a run whose call was struck (not after a stop): what it told and the books just then.
  std::function<void(const SweepRun& run, const std::string& told, const Books& books)> after_run;
  // After the next start: the books.
  std::function<void(const SweepRun& run, const Books& books)> after_next_start;
};

// Walks N = 1, 2, ... until a run makes no Nth call (or five runs have failed their checks);
// returns how many runs struck a call.
long Sweep(const SweptProgram& program, SweepFault fault);

}  // namespace velm::test
