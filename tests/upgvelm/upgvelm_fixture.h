// What UPGVELM's tests share: the old sample company laid out on a machine, keys typed as lines,
// a run up to the key wait the script does not cover, and the files compared with what the
// conversion must leave.
#pragma once

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <variant>
#include <map>
#include <optional>
#include <string>
#include <vector>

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
    if (e.is_regular_file() && !IsRunRecord(e.path()))
      files[fs::relative(e.path(), vm.dir.path()).generic_string()] = ReadBytes(e.path().string());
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

// Menu option 1 over the whole old sample company: its two months typed as given, ESC, then 0.
inline void OptionOneOverTheOldCompany(ScriptedKeys& keys, std::string_view jan = "JAN",
                                       std::string_view feb = "feb") {
  Line(keys, "1");
  Line(keys, jan);
  Line(keys, feb);
  keys.Add(key::kEsc);
  Line(keys, "0");
}

// Keys, and checks that run when the program waits for the key after them: a test looks at the
// screen and the files just where the operator would, and the run goes on.
class Script : public KeySource {
 public:
  Script& Add(Key k) {
    steps_.emplace_back(k);
    return *this;
  }
  Script& Type(std::string_view text) {
    for (char c : text) Add(Key(c));
    return *this;
  }
  Script& Line(std::string_view text) { return Type(text).Add(key::kEnter); }
  Script& Check(std::function<void()> check) {
    steps_.emplace_back(std::move(check));
    return *this;
  }
  Key WaitForKey() override {
    while (!steps_.empty() && std::holds_alternative<std::function<void()>>(steps_.front())) {
      auto check = std::get<std::function<void()>>(std::move(steps_.front()));
      steps_.pop_front();
      check();
    }
    if (steps_.empty()) throw KeyScriptExhausted();
    const Key k = std::get<Key>(steps_.front());
    steps_.pop_front();
    return k;
  }
  bool Done() const { return steps_.empty(); }

 private:
  std::deque<std::variant<Key, std::function<void()>>> steps_;
};

// The machine of `vm` with the script's keys.
inline Machine WithKeys(VirtualMachine& vm, Script& script) {
  return Machine{vm.errors, vm.screen, script, vm.machine.files, vm.machine.claims};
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

// Runs UPGVELM with the script's keys; every key and check of the script must be used.
inline std::optional<int> RunWith(VirtualMachine& vm, Script& script) {
  Machine machine = WithKeys(vm, script);
  const std::optional<int> result = RunUpgvelmOn(machine);
  if (!script.Done()) ADD_FAILURE() << "the program ended before the script did\n" << Dump(vm.screen);
  return result;
}

// A 3.00 VELM.SYS naming DATA\ (its conversion needs ENTER at the notice).
inline ByteString CurrentSystemFile() { return SystemFileBytes("DATA\\"); }

// The old company with a VELM.SYS already converted: the steps of the menu on their own.
inline Files OldDataFiles() {
  Files files = OldFiles();
  files["VELM.SYS"] = CurrentSystemFile();
  return files;
}

// The files each step converts, with the backups it makes.
enum class Unit { System, Customer, Summary, Ytd, TransCat, JanRecords, JanSummary, FebRecords, FebSummary };

inline std::vector<std::string> PathsOf(Unit u) {
  switch (u) {
    case Unit::System: return {"VELM.SYS", "VELMSYS.OLD"};
    case Unit::Customer: return {"DATA/CUSTOMER.MAS", "DATA/CUSTOMER.OLD"};
    case Unit::Summary: return {"DATA/SUMMARY.CAT"};
    case Unit::Ytd: return {"DATA/VELM.SUM", "DATA/SUMFILE.OLD"};
    case Unit::TransCat: return {"DATA/TRANS.CAT", "DATA/TRANSCAT.OLD"};
    case Unit::JanRecords: return {"DATA/JAN.TRN", "DATA/JAN.TRO"};
    case Unit::JanSummary: return {"DATA/JAN.BSM", "DATA/JAN.BSO"};
    case Unit::FebRecords: return {"DATA/FEB.TRN", "DATA/FEB.TRO"};
    case Unit::FebSummary: return {"DATA/FEB.BSM", "DATA/FEB.BSO"};
  }
  return {};
}

// `base` with the files of the given steps as the conversion leaves them.
inline Files Converted(Files base, std::initializer_list<Unit> units) {
  for (Unit u : units) {
    for (const std::string& path : PathsOf(u)) base[path] = ConvertedFiles().at(path);
  }
  return base;
}

// Every cell of the screen: the texts at their places, blanks elsewhere, all in one colour pair
// (kAnyColour: whichever colours they have).
inline constexpr int kAnyColour = -1;
inline ::testing::AssertionResult ScreenIs(const TextScreen& screen, const std::vector<Placed>& texts, int fg,
                                           int bg) {
  const std::string wanted = LaidOut(texts);  // each row of 80 with its line end
  for (int r = 1; r <= TextScreen::kRows; ++r) {
    for (int c = 1; c <= TextScreen::kCols; ++c) {
      const Cell& cell = screen.At(r, c);
      const char want = wanted[static_cast<std::size_t>((r - 1) * (TextScreen::kCols + 1) + c - 1)];
      const bool colours = fg == kAnyColour || (cell.fg == fg && cell.bg == bg);
      if (cell.ch != static_cast<unsigned char>(want) || !colours) {
        return ::testing::AssertionFailure()
               << "row " << r << ", column " << c << ": expected '" << want << "' " << fg << " on " << bg
               << ", found '" << cell.ch << "' " << int(cell.fg) << " on " << int(cell.bg) << "\n"
               << Dump(screen);
      }
    }
  }
  return ::testing::AssertionSuccess();
}

inline std::vector<Placed> MenuTexts() {
  return {{7, 28, "0 - EXIT to DOS"},           {8, 28, "1 - Convert ALL Files"},
          {9, 28, "2 - Convert CUSTOMER Files"}, {10, 28, "3 - Convert CATEGORY Files"},
          {11, 28, "4 - Convert SUMMARY Files"}, {12, 28, "5 - Convert Transaction Files"},
          {14, 28, "Command: "}};
}

// A step's refusal: its two lines from row 7, both from the column that centres the first.
// A notice's lines from row 7, from the column that centres the first (moved left where a longer
// line would run past column 80), and "Key to CONTINUE ..." under them.
inline std::vector<Placed> RefusalTexts(const std::string& first, const std::string& second,
                                        const std::vector<std::string>& more = {}) {
  std::vector<std::string> lines{first, second};
  lines.insert(lines.end(), more.begin(), more.end());
  std::size_t longest = 0;
  for (const std::string& line : lines) longest = std::max(longest, line.size());
  const int centred = Kit::CentreColumn(static_cast<int>(first.size()));
  const int col = std::max(1, std::min(centred, 81 - static_cast<int>(longest)));
  std::vector<Placed> texts;
  int row = 7;
  for (const std::string& line : lines) texts.push_back({row++, col, line});
  texts.push_back({row, col, "Key to CONTINUE ..."});
  return texts;
}

template <class... More>
std::vector<Placed> With(std::vector<Placed> texts, More... more) {
  (texts.push_back(more), ...);
  return texts;
}

}  // namespace velm::test
