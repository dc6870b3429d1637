// UPGVELM in the audit trail: each file it converts is one change with the file's size and
// digest before and after and its backup's name, the system file's too; and a batch over many
// companies writes one trail in each company's data folder.
#include <gtest/gtest.h>

#include "datafiles/audit_trail.h"
#include "upgvelm/batch.h"
#include "upgvelm_fixture.h"

namespace velm::test {
namespace {

// The changes of a trail: the file each begin converts, with its line.
std::map<std::string, const TrailLine*> Conversions(const TrailRead& trail) {
  std::map<std::string, const TrailLine*> out;
  for (const TrailLine& l : trail.lines) {
    if (l["entry"].Str() == "begin") out[l["files"].Items().at(0)["file"].Str()] = &l;
  }
  return out;
}

// Each conversion recorded with the bytes the file had and has, and the trail whole.
void ExpectConversionsRecorded(const TrailRead& trail) {
  ASSERT_EQ(trail.state, TrailRead::State::Read);
  EXPECT_FALSE(VerifyChain(trail).broken);
  EXPECT_EQ(OpenChange(trail), nullptr);
  const auto conversions = Conversions(trail);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"VELM.SYS", "VELMSYS.OLD"},     {"CUSTOMER.MAS", "CUSTOMER.OLD"}, {"SUMMARY.CAT", ""},
      {"VELM.SUM", "SUMFILE.OLD"},     {"TRANS.CAT", "TRANSCAT.OLD"},    {"JAN.TRN", "JAN.TRO"},
      {"JAN.BSM", "JAN.BSO"},          {"FEB.TRN", "FEB.TRO"}};
  for (const auto& [file, backup] : expected) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(conversions.count(file));
    const TrailLine& begin = *conversions.at(file);
    EXPECT_EQ(begin["program"].Str(), "UPGVELM");
    EXPECT_EQ(begin["change"].Str(), "convert");
    const std::string path = file == "VELM.SYS" ? file : "DATA/" + file;
    const TrailJson& f = begin["files"].Items().at(0);
    EXPECT_EQ(f["folder"].Str(), file == "VELM.SYS" ? "package" : "");
    EXPECT_EQ(f["before"]["sha256"].Str(), Sha256Hex(OldFiles().at(path)));
    EXPECT_EQ(f["before"]["size"].Int(), static_cast<std::int64_t>(OldFiles().at(path).size()));
    EXPECT_EQ(f["after"]["sha256"].Str(), Sha256Hex(ConvertedFiles().at(path)));
    EXPECT_EQ(f["after"]["size"].Int(), static_cast<std::int64_t>(ConvertedFiles().at(path).size()));
    EXPECT_EQ(begin["what"]["backup"].Str(), backup);
  }
  std::size_t ends = 0;
  for (const TrailLine& l : trail.lines) ends += l["entry"].Str() == "end" && l["outcome"].Str() == "done";
  EXPECT_EQ(ends, conversions.size());
}

TEST(ConversionTrail, EachFileConvertedIsOneRecordedChange) {
  VirtualMachine vm;
  LayOut(vm, OldFiles());
  OptionOneOverTheOldCompany(vm.keys);
  EXPECT_EQ(RunUpgvelmOn(vm.machine), 0) << Dump(vm.screen);
  ExpectConversionsRecorded(ReadTrail(vm.host_files, "DATA\\AUDIT.LOG"));
  // Nothing left to convert: a second run writes nothing more.
  const ByteString trail = ReadBytes(vm.File("DATA/AUDIT.LOG"));
  Line(vm.keys, "2");
  vm.keys.Add(key::kEnter);  // the customer file's notice
  Line(vm.keys, "0");
  RunUpgvelmOn(vm.machine);
  EXPECT_EQ(ReadBytes(vm.File("DATA/AUDIT.LOG")), trail);
}

TEST(ConversionTrail, ABatchOverManyCompaniesWritesOneTrailInEach) {
  ScratchDir root;
  const std::vector<std::string> companies = {"north", "south", "west/branch"};
  for (const std::string& company : companies) {
    fs::create_directories(root.path() / company / "DATA");
    for (const auto& [path, bytes] : OldFiles()) WriteBytes((root.path() / company / path).string(), bytes);
  }
  const std::string dir = root.path().string();
  std::vector<std::string> args = {"upgvelm", "--batch", "--recurse", "-j", "3", dir};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(RunUpgvelmBatch(static_cast<int>(argv.size()), argv.data()), 0);
  ::testing::internal::GetCapturedStdout();
  std::set<std::string> pids;
  for (const std::string& company : companies) {
    SCOPED_TRACE(company);
    RunTimeErrors errors;
    HostDosFiles files(errors, (root.path() / company).string());
    const TrailRead trail = ReadTrail(files, "DATA\\AUDIT.LOG");
    ExpectConversionsRecorded(trail);
    for (const TrailLine& l : trail.lines) pids.insert(std::to_string(l["pid"].Int()));
  }
  EXPECT_EQ(pids.size(), 1u) << "one run of the batch";
}

}  // namespace
}  // namespace velm::test
