// UPGVELM's batch under a fault at every host call it makes, on the old sample company spelt
// three ways (upper case, lower case, a data path without its last backslash): after each run
// every file is as it was or wholly converted, a transaction file and its .BSM are converted
// both or neither, the report lists as converted only what is converted and tells every file
// left; and a clean next run converts the rest into exactly what a run without faults leaves. A
// stop between the swaps of the pair is completed by the next start alone, and told.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "console/runner.h"
#include "support/fault_sweep.h"
#include "swept_company.h"
#include "tools/old_sample_company.h"
#include "upgvelm/batch.h"
#include "upgvelm/upgvelm.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// The old sample company, one month of transactions (one pair is enough for the sweep), as the
// spelling lays it out in `dir`.
void LayOutOldCompany(const fs::path& dir, Spelling spelling) {
  for (const auto& f : sample::OldCompany()) {
    if (f.path.find("FEB.") != std::string::npos) continue;
    std::string path = f.path;
    ByteString bytes = f.bytes;
    if (spelling == Spelling::Lower) path = LowerCase(path);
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
      const std::string ext = LowerCase(path.size() > 4 ? path.substr(path.size() - 4) : "");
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

INSTANTIATE_TEST_SUITE_P(Faults, UpgvelmSweep, ::testing::ValuesIn(SweepCases()),
                         [](const auto& p) { return p.param.name; });

class UpgvelmPairStop : public ::testing::TestWithParam<SweepCase> {};

TEST_P(UpgvelmPairStop, AStopBetweenThePairsSwapsIsCompletedAndToldByTheNextStart) {
  ScratchDir clean;
  LayOutOldCompany(clean.path(), GetParam().spelling);
  ASSERT_EQ(ConvertCompanyInBatch(clean.path().string(), {}).outcome, BatchCompany::Outcome::Converted);
  const Books after = BooksIn(clean.path());
  std::string records, summary;
  for (const auto& [path, bytes] : after) {
    if (path.ends_with(".TRN")) records = path;
    if (path.ends_with(".BSM")) summary = path;
  }
  ASSERT_FALSE(records.empty() || summary.empty());
  const std::string work = summary.substr(0, summary.size() - 1) + "N";

  Books stopped;
  std::string screens;
  int between = 0;
  SweptProgram upgvelm;
  upgvelm.lay_out = [&](const fs::path& dir) { LayOutOldCompany(dir, GetParam().spelling); };
  upgvelm.run = [](const fs::path& dir, const HostCalls& calls) {
    ConvertCompanyInBatch(dir.string(), {}, calls);
    return std::string();
  };
  upgvelm.next_start = [&](const fs::path& dir) {
    stopped = BooksIn(dir);
    // A start of the menu, ESC at every wait (the menu's ESC ends it).
    screens = StartProgram("UPGVELM", RunUpgvelm, dir, RealHostCalls(), {});
  };
  upgvelm.after_next_start = [&](const SweepRun& run, const Books& books) {
    SCOPED_TRACE(run.Describe() + "\n" + screens);
    const bool split = stopped.count(records) && stopped.at(records) == after.at(records) &&
                       stopped.count(summary) && stopped.at(summary) != after.at(summary) &&
                       stopped.count(work);
    if (!split) {
      EXPECT_EQ(screens.find("Was Stopped Between The Two"), std::string::npos);
      return;
    }
    ++between;
    EXPECT_TRUE(books == after) << AllOldOrAllNew(books, after, after).message();
    EXPECT_NE(screens.find("Has Now Been Converted Too"), std::string::npos);
  };
  Sweep(upgvelm, SweepFault::Stop);
  EXPECT_GT(between, 0) << "no stop fell between the pair's swaps";
  RecordProperty("between", between);
}

// The stops of every spelling.
std::vector<SweepCase> StopCases() {
  std::vector<SweepCase> stops;
  for (const SweepCase& c : SweepCases()) {
    if (c.fault == SweepFault::Stop) stops.push_back(c);
  }
  return stops;
}

INSTANTIATE_TEST_SUITE_P(Stops, UpgvelmPairStop, ::testing::ValuesIn(StopCases()),
                         [](const auto& p) { return p.param.name; });

}  // namespace
}  // namespace velm::test
