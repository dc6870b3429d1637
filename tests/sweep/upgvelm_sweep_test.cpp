// UPGVELM's batch under a fault at every host call it makes, on the old sample company spelt
// three ways (upper case, lower case, a data path without its last backslash): after each run
// every file is as it was or wholly converted, a transaction file and its .BSM are converted
// both or neither, the report lists as converted only what is converted and tells every file
// left; and a clean next run converts the rest into exactly what a run without faults leaves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "support/fault_sweep.h"
#include "tools/old_sample_company.h"
#include "upgvelm/batch.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

enum class Spelling { Upper, Lower, NoBackslash };

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The old sample company, one month of transactions (one pair is enough for the sweep), as the
// spelling lays it out in `dir`.
void LayOutOldCompany(const fs::path& dir, Spelling spelling) {
  for (const auto& f : sample::OldCompany()) {
    if (f.path.find("FEB.") != std::string::npos) continue;
    std::string path = f.path;
    ByteString bytes = f.bytes;
    if (spelling == Spelling::Lower) path = Lower(path);
    if (spelling == Spelling::NoBackslash) {
      if (path == "VELM.SYS") {
        bytes.replace(129, 20, std::string("DATA") + std::string(16, ' '));  // the old DataPath
      } else {
        // The data files stand where the file layer finds DATA + their name.
        RunTimeErrors errors;
        HostDosFiles files(errors, dir.string(), {});
        path = fs::relative(*files.HostPath("DATA" + path.substr(path.find('/') + 1)), dir).generic_string();
      }
    }
    fs::create_directories((dir / path).parent_path());
    WriteBytes((dir / path).string(), bytes);
  }
}

// The batch's report as the operator reads it.
std::string ReportText(const BatchCompany& r) {
  std::string out = std::string(OutcomeName(r.outcome)) + "\n";
  for (const auto& c : r.converted) out += "  converted " + c + "\n";
  for (const auto& l : r.left) out += "  left " + l.file + ": " + l.why + "\n";
  if (!r.stopped.empty()) out += "  stopped: " + r.stopped + "\n";
  return out;
}

struct SweepCase {
  std::string name;
  Spelling spelling;
  SweepFault fault;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class UpgvelmSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(UpgvelmSweep, EveryFileOldOrConvertedAndEveryFileLeftTold) {
  const SweepCase& c = GetParam();
  ScratchDir clean;
  LayOutOldCompany(clean.path(), c.spelling);
  const Books before = BooksIn(clean.path());
  ASSERT_EQ(ConvertCompanyInBatch(clean.path().string(), {}).outcome, BatchCompany::Outcome::Converted);
  const Books after = BooksIn(clean.path());
  ASSERT_NE(before, after);

  BatchCompany report;
  SweptProgram upgvelm;
  upgvelm.lay_out = [&](const fs::path& dir) { LayOutOldCompany(dir, c.spelling); };
  upgvelm.run = [&](const fs::path& dir, const HostCalls& calls) {
    report = ConvertCompanyInBatch(dir.string(), {}, calls);
    return ReportText(report);
  };
  upgvelm.after_run = [&](const SweepRun&, const std::string& told, const Books& books) {
    SCOPED_TRACE(told);
    EXPECT_TRUE(EachOldOrNew(books, before, after));
    const auto state = [&](const std::string& path) {
      const auto it = books.find(path);
      return it == books.end() ? std::optional<ByteString>() : std::optional<ByteString>(it->second);
    };
    const auto is_new = [&](const std::string& path) {
      return state(path) == (after.count(path) ? std::optional(after.at(path)) : std::nullopt);
    };
    // Both files of a pair, or neither; or, where the records could not be put back (a disk
    // still full), the summary file told as the next run's.
    const bool split_told = told.find("Has Not Been Converted, But") != std::string::npos;
    for (const auto& [path, bytes] : before) {
      const std::string ext = Lower(path.size() > 4 ? path.substr(path.size() - 4) : "");
      if (ext != ".trn") continue;
      const std::string bsm = path.substr(0, path.size() - 3) + (path.back() == 'n' ? "bsm" : "BSM");
      if (!before.count(bsm)) continue;
      EXPECT_TRUE(is_new(path) == is_new(bsm) || split_told) << path << " and " << bsm;
    }
    // Every file the clean run changes and this one did not is told as left (or the company
    // stopped); nothing is called converted that is not.
    std::string left;
    for (const auto& [path, bytes] : before) {
      if (after.count(path) && after.at(path) != bytes && state(path) == bytes) left += " " + path;
    }
    if (!left.empty()) {
      EXPECT_TRUE(!report.left.empty() || !report.stopped.empty()) << "left without a word:" << left;
      EXPECT_NE(report.outcome, BatchCompany::Outcome::Converted);
    }
  };
  upgvelm.next_start = [&](const fs::path& dir) { report = ConvertCompanyInBatch(dir.string(), {}); };
  upgvelm.after_next_start = [&](const SweepRun&, const Books& books) {
    SCOPED_TRACE(ReportText(report));
    EXPECT_TRUE(books == after) << AllOldOrAllNew(books, after, after).message();
  };
  const long runs = Sweep(upgvelm, c.fault);
  // The batch keeps its listings: a few of them, many calls of every other kind.
  EXPECT_GT(runs, c.fault == SweepFault::ListingBreaksOff ? 0 : 20);
  RecordProperty("runs", static_cast<int>(runs));
}

std::vector<SweepCase> Cases() {
  std::vector<SweepCase> cases;
  for (const auto& [spelling, name] : {std::pair{Spelling::Upper, "upper_case"},
                                       {Spelling::Lower, "lower_case"},
                                       {Spelling::NoBackslash, "no_backslash"}}) {
    for (const auto& [fault, walk] : {std::pair{SweepFault::IoError, "io_error"},
                                      {SweepFault::ListingBreaksOff, "listing_breaks_off"},
                                      {SweepFault::DiskFull, "disk_full"}, {SweepFault::Stop, "stop"}}) {
      cases.push_back({std::string(name) + "_" + walk, spelling, fault});
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Faults, UpgvelmSweep, ::testing::ValuesIn(Cases()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace velm::test
