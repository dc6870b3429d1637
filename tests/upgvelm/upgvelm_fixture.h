// What UPGVELM's tests share: the old sample company laid out on a machine, keys typed as lines,
// a run up to the key wait the script does not cover, and the files compared with what the
// conversion must leave.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "console/runner.h"
#include "support/datafile_fixtures.h"
#include "support/virtual_machine.h"
#include "tools/old_sample_company.h"
#include "upgvelm/upgvelm.h"

namespace velm::test {

namespace fs = std::filesystem;

// A company as a map from paths ("DATA/CUSTOMER.MAS") to bytes.
using Files = std::map<std::string, ByteString>;

inline Files AsFiles(const sample::SampleCompany& company) {
  Files files;
  for (const auto& f : company) files[f.path] = f.bytes;
  return files;
}
inline const Files& OldFiles() {
  static const Files files = AsFiles(sample::OldCompany());
  return files;
}
inline const Files& ConvertedFiles() {
  static const Files files = AsFiles(sample::OldCompanyConverted());
  return files;
}

inline void LayOut(const VirtualMachine& vm, const Files& files) {
  fs::create_directories(vm.dir.path() / "DATA");
  for (const auto& [path, bytes] : files) WriteBytes(vm.File(path), bytes);
}

// Every file below the machine's directory, by path.
inline Files FilesOn(const VirtualMachine& vm) {
  Files files;
  for (const auto& e : fs::recursive_directory_iterator(vm.dir.path())) {
    if (e.is_regular_file()) files[fs::relative(e.path(), vm.dir.path()).generic_string()] = ReadBytes(e.path().string());
  }
  return files;
}

// The paths that differ between two companies, for a failure message.
inline std::string Differences(const Files& actual, const Files& expected) {
  std::string out;
  for (const auto& [path, bytes] : expected) {
    const auto it = actual.find(path);
    if (it == actual.end()) {
      out += "  missing " + path + "\n";
    } else if (it->second != bytes) {
      std::size_t at = 0;
      while (at < bytes.size() && at < it->second.size() && bytes[at] == it->second[at]) ++at;
      out += "  " + path + ": " + std::to_string(it->second.size()) + " bytes instead of " +
             std::to_string(bytes.size()) + ", first difference at byte " + std::to_string(at) + "\n";
    }
  }
  for (const auto& [path, bytes] : actual) {
    if (!expected.count(path)) out += "  not expected: " + path + "\n";
  }
  return out;
}

inline ::testing::AssertionResult SameFiles(const Files& actual, const Files& expected) {
  const std::string d = Differences(actual, expected);
  if (d.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "\n" << d;
}

// The keys of a line typed and ended with ENTER.
inline void Line(ScriptedKeys& keys, std::string_view text) {
  keys.Type(text);
  keys.Add(key::kEnter);
}

// Runs UPGVELM: its exit code, or nothing when it stopped at a key wait the script does not
// cover (the screen then shows what the operator sees at that wait).
inline std::optional<int> RunUpgvelmOn(Machine& machine) {
  try {
    return RunProgram(machine, RunUpgvelm);
  } catch (const KeyScriptExhausted&) {
    return std::nullopt;
  }
}

// A 3.00 VELM.SYS naming DATA\ (its conversion needs ENTER at the notice).
inline ByteString CurrentSystemFile() { return SystemFileBytes("DATA\\"); }

}  // namespace velm::test
