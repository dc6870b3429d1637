// What the sweeps of the three programs share: a company spelt three ways (upper case, lower
// case, a data path without its last backslash), the walks each is swept with, and keys that
// type the operator's run and then ESC at whatever comes, so that a run that goes another way
// than planned still ends.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "console/kit.h"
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

}  // namespace velm::test
