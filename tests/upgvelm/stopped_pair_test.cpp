// A company a kill left between the swaps of JAN.TRN and JAN.BSM (the records converted with
// JAN.TRO beside them, JAN.BSM old with its work file JAN.BSN), at the next start of the menu
// and of the batch: a JAN.BSN that holds exactly what the conversion writes is swapped in and
// the pair told as completed; any other is told, and the pair left as it stands.
#include "datafiles/audit_trail.h"
#include "upgvelm/batch.h"

#include "upgvelm_fixture.h"

namespace velm::test {
namespace {

// The converted sample company as the kill leaves it, the work file holding `work`.
Files StoppedBetweenTheSwaps(const ByteString& work) {
  Files files = ConvertedFiles();
  files["DATA/JAN.BSM"] = OldFiles().at("DATA/JAN.BSM");
  files.erase("DATA/JAN.BSO");
  files["DATA/JAN.BSN"] = work;
  return files;
}

Files WithoutLock(Files files) {
  files.erase("DATA/VELM.LCK");
  return files;
}

struct PairCase {
  const char* name;
  std::function<void(Files&)> change;  // to the company as the kill leaves it
  const char* told;                    // what the start says beyond the stop between the two
  bool completed;
};

constexpr char kNotKnownWhole[] = "Its Work File DATA\\JAN.BSN Cannot Be Known To Be Whole.";

void PrintTo(const PairCase& c, std::ostream* os) { *os << c.name; }

// The one change the start wrote in the trail: JAN.BSM converted, its backup JAN.BSO, its bytes
// before and after, ended as done.
void ExpectSummaryConversionRecorded(DosFiles& files) {
  const TrailRead trail = ReadTrail(files, "DATA\\AUDIT.LOG");
  ASSERT_EQ(trail.state, TrailRead::State::Read);
  EXPECT_FALSE(VerifyChain(trail).broken);
  ASSERT_EQ(trail.lines.size(), 2u);
  const TrailLine& begin = trail.lines[0];
  EXPECT_EQ(begin["program"].Str(), "UPGVELM");
  EXPECT_EQ(begin["change"].Str(), "convert");
  EXPECT_EQ(begin["what"]["backup"].Str(), "JAN.BSO");
  const TrailJson& f = begin["files"].Items().at(0);
  EXPECT_EQ(f["file"].Str(), "JAN.BSM");
  EXPECT_EQ(f["before"]["sha256"].Str(), Sha256Hex(OldFiles().at("DATA/JAN.BSM")));
  EXPECT_EQ(f["after"]["sha256"].Str(), Sha256Hex(ConvertedFiles().at("DATA/JAN.BSM")));
  EXPECT_EQ(trail.lines[1]["outcome"].Str(), "done");
}

class StoppedPair : public ::testing::TestWithParam<PairCase> {};

TEST_P(StoppedPair, TheNextStartCompletesAWholeWorkFileAndTellsAnyOther) {
  const PairCase& c = GetParam();
  Files stopped = StoppedBetweenTheSwaps(ConvertedFiles().at("DATA/JAN.BSM"));
  c.change(stopped);
  const Files expected = c.completed ? ConvertedFiles() : stopped;
  const std::string stop_line =
      "The Conversion Of DATA\\JAN.TRN And DATA\\JAN.BSM Was Stopped Between The Two.";

  VirtualMachine vm;
  LayOut(vm, stopped);
  std::string notice;
  Script script;
  script.Check([&] { notice = Dump(vm.screen); }).Add(key::kEnter);  // the start's notice
  script.Add(key::kEnter).Line("0");                                 // VELM.SYS in 3.00 already
  EXPECT_EQ(RunWith(vm, script), 0);
  EXPECT_NE(notice.find(stop_line), std::string::npos) << notice;
  EXPECT_NE(notice.find(c.told), std::string::npos) << notice;
  EXPECT_TRUE(SameFiles(WithoutLock(FilesOn(vm)), expected));
  if (c.completed) ExpectSummaryConversionRecorded(vm.host_files);

  VirtualMachine batch;
  LayOut(batch, stopped);
  const BatchCompany report = ConvertCompanyInBatch(batch.dir.path().string(), {});
  EXPECT_TRUE(SameFiles(WithoutLock(FilesOn(batch)), expected));
  if (c.completed) {
    EXPECT_EQ(report.outcome, BatchCompany::Outcome::Converted);
    EXPECT_EQ(report.converted, std::vector<std::string>{"DATA\\JAN.BSM"});
    EXPECT_TRUE(report.left.empty());
  } else {
    EXPECT_EQ(report.outcome, BatchCompany::Outcome::Refused);
    ASSERT_EQ(report.left.size(), 1u);
    EXPECT_EQ(report.left[0].file, "DATA\\JAN.BSM");
    EXPECT_EQ(report.left[0].why.find(stop_line), 0u) << report.left[0].why;
    EXPECT_NE(report.left[0].why.find(c.told), std::string::npos) << report.left[0].why;
  }
}

INSTANTIATE_TEST_SUITE_P(
    WorkFiles, StoppedPair,
    ::testing::Values(
        PairCase{"whole", [](Files&) {},
                 "DATA\\JAN.BSM Has Now Been Converted Too: Its Old File Is DATA\\JAN.BSO.", true},
        PairCase{"empty", [](Files& f) { f["DATA/JAN.BSN"].clear(); }, kNotKnownWhole, false},
        PairCase{"short", [](Files& f) { f["DATA/JAN.BSN"].pop_back(); }, kNotKnownWhole, false},
        PairCase{"one_byte_other", [](Files& f) { f["DATA/JAN.BSN"][9] ^= 1; }, kNotKnownWhole, false},
        PairCase{"backup_in_the_way", [](Files& f) { f["DATA/JAN.BSO"] = "in the way"; },
                 "DATA\\JAN.BSO Already Exists:", false}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace velm::test
