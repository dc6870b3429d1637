// What the sweeps of the three programs share: a company spelt three ways (upper case, lower
// case, a data path without its last backslash), the walks each is swept with, keys that type
// the operator's run and then ESC at whatever comes, so that a run that goes another way than
// planned still ends, one start of a program with those keys, and the sweep of an operator's
// run that leaves the books wholly as they were or wholly changed.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "console/kit.h"
#include "console/runner.h"
#include "platform/keys.h"
#include "support/fault_sweep.h"

namespace velm::test {

enum class Spelling { Upper, Lower, NoBackslash };

inline std::string LowerCase(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The data path VELM.SYS names under each spelling.
inline std::string DataPathOf(Spelling spelling) {
  return spelling == Spelling::NoBackslash ? "DATA" : "DATA\\";
}

// Lays out the data files (by their DOS names: "CUSTOMER.MAS") where the file layer finds them
// under the spelling's data path, and VELM.SYS (whose bytes name that data path) beside them.
inline void LayOutSpelt(const std::filesystem::path& dir, Spelling spelling, const ByteString& system_file,
                        const std::map<std::string, ByteString>& data_files) {
  WriteBytes((dir / (spelling == Spelling::Lower ? "velm.sys" : "VELM.SYS")).string(), system_file);
  for (const auto& [name, bytes] : data_files) {
    std::filesystem::path path;
    switch (spelling) {
      case Spelling::Upper: path = dir / "DATA" / name; break;
      case Spelling::Lower: path = dir / "data" / LowerCase(name); break;
      case Spelling::NoBackslash: {
        RunTimeErrors errors;
        HostDosFiles files(errors, dir.string(), {});
        path = *files.HostPath("DATA" + name);
        break;
      }
    }
    std::filesystem::create_directories(path.parent_path());
    WriteBytes(path.string(), bytes);
  }
}

struct SweepCase {
  std::string name;
  Spelling spelling;
  SweepFault fault;
};

inline void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

// Every spelling with every walk.
inline std::vector<SweepCase> SweepCases() {
  std::vector<SweepCase> cases;
  for (const auto& [spelling, name] : {std::pair{Spelling::Upper, "upper_case"},
                                       {Spelling::Lower, "lower_case"},
                                       {Spelling::NoBackslash, "no_backslash"}}) {
    for (const auto& [fault, walk] :
         {std::pair{SweepFault::IoError, "io_error"}, {SweepFault::ListingBreaksOff, "listing_breaks_off"},
          {SweepFault::DiskFull, "disk_full"}, {SweepFault::Stop, "stop"}}) {
      cases.push_back({std::string(name) + "_" + walk, spelling, fault});
    }
  }
  return cases;
}

// The operator's keys, then ESC at every wait (a notice takes it as any key, a prompt as the way
// out), up to a run that never ends; each wait's screen kept as text.
class OperatorKeys : public KeySource {
 public:
  OperatorKeys(const TextScreen& screen, std::vector<Key> keys) : screen_(screen), keys_(std::move(keys)) {}
  Key WaitForKey() override {
    seen += Dump(screen_) + "----\n";
    if (next_ < keys_.size()) return keys_[next_++];
    if (++escapes_ > kMostEscapes) throw KeyScriptExhausted();
    return key::kEsc;
  }
  std::string seen;

 private:
  static constexpr int kMostEscapes = 30;
  const TextScreen& screen_;
  std::vector<Key> keys_;
  std::size_t next_ = 0;
  int escapes_ = 0;
};

// The keys of a text and ENTER.
inline std::vector<Key> Typed(std::string_view text) {
  std::vector<Key> keys;
  for (char c : text) keys.push_back(Key(c));
  keys.push_back(key::kEnter);
  return keys;
}

inline std::vector<Key> Then(std::vector<Key> a, const std::vector<Key>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One start of the program `name` (its main line `main_line`) over the company in `dir`, every
// host call through `calls`, with the keys given and ESC after them; the screens it waited on.
inline std::string StartProgram(std::string_view name, MainLine main_line, const std::filesystem::path& dir,
                                const HostCalls& calls, std::vector<Key> keys) {
  RunTimeErrors errors;
  TextScreen screen(errors);
  OperatorKeys operator_keys(screen, std::move(keys));
  HostDosFiles files(errors, dir.string(), {}, calls);
  HostBooksClaims claims(files);
  Machine machine{errors, screen, operator_keys, files, claims};
  try {
    RunProgram(machine, main_line);
  } catch (const KeyScriptExhausted&) {
    ADD_FAILURE() << name << " did not end\n" << Dump(screen);
  }
  return operator_keys.seen;
}

// An operator's run of a program that changes the books as one change.
struct OperatorsRun {
  std::string_view name;  // "UNPOST"
  MainLine main_line;
  std::function<void(const std::filesystem::path& dir)> lay_out;
  std::vector<Key> keys;
  std::string_view change;  // what the run makes, as a message names it: "the unposting"
  // What of the books after the next start must be wholly old or wholly new (all of them unless
  // given).
  std::function<Books(Books)> judged = [](Books books) { return books; };
};

// Sweeps the run over `fault`: the clean run changes the books; a struck run that did not make
// the change does not show the operator what the clean run shows; after the next start (ESC at
// every wait) the books are wholly as they were or wholly changed. Returns how many runs struck
// a call, and checks they were more than a few.
inline long SweepWhollyOrNot(const OperatorsRun& op, SweepFault fault) {
  ScratchDir clean;
  op.lay_out(clean.path());
  const Books before = BooksIn(clean.path());
  const std::string clean_screens =
      StartProgram(op.name, op.main_line, clean.path(), RealHostCalls(), op.keys);
  const Books after = BooksIn(clean.path());
  EXPECT_NE(before, after) << clean_screens;
  if (before == after) return 0;

  SweptProgram program;
  program.lay_out = op.lay_out;
  program.run = [&](const std::filesystem::path& dir, const HostCalls& calls) {
    return StartProgram(op.name, op.main_line, dir, calls, op.keys);
  };
  program.after_run = [&](const SweepRun&, const std::string& told, const Books& books) {
    // What did not go through is not shown as what goes through.
    if (books != after) {
      EXPECT_NE(told, clean_screens) << op.change << " was not made, and nothing said so";
    }
  };
  program.next_start = [&](const std::filesystem::path& dir) {
    StartProgram(op.name, op.main_line, dir, RealHostCalls(), {});
  };
  program.after_next_start = [&](const SweepRun&, const Books& books) {
    EXPECT_TRUE(AllOldOrAllNew(op.judged(books), before, after));
  };
  const long runs = Sweep(program, fault);
  EXPECT_GT(runs, fault == SweepFault::ListingBreaksOff ? 0 : 5);
  return runs;
}

}  // namespace velm::test
