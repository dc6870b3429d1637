// A data path without its last backslash (DATA) puts its name in front of the files' names, and
// DOS cut each name to 8.3: the files are DATACUST.MAS, DATASUMM.CAT, DATATRAN.CAT, DATAJAN.TRN
// and so on, in the company's own folder. velm-check, velm-export and UPGVELM's batch find the
// same files there as the programs do, and claim that folder.
#include <gtest/gtest.h>

#include <filesystem>

#include "company_fixture.h"
#include "platform/dos_names.h"
#include "platform/listing_cache.h"
#include "tools/books/check.h"
#include "tools/books/export.h"
#include "tools/books/reading.h"
#include "upgvelm/batch.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;
using books::Severity;

// Lays the company's data folder DATA\ out again as the data path DATA: every file of it in the
// company's folder under "DATA" + its name, cut as DOS cut it; VELM.SYS names the path DATA.
void WithoutTheLastBackslash(const Company& c) {
  const fs::path root = c.vm.dir.path();
  for (const auto& e : fs::directory_iterator(root / "DATA")) {
    const std::string name = CutToDosName("DATA" + e.path().filename().string());
    fs::rename(e.path(), root / name);
  }
  fs::remove(root / "DATA");
  c.Edit(c.Here("VELM.SYS"), [](ByteString& b) {
    const std::string was = "DATA\\" + std::string(15, ' ');
    const auto at = b.find(was);
    ASSERT_NE(at, std::string::npos);
    b.replace(at, was.size(), "DATA" + std::string(16, ' '));
  });
}

TEST(DataPathForms, VelmCheckFindsTheFilesWhereTheProgramsDo) {
  Company c;
  WithoutTheLastBackslash(c);
  EXPECT_TRUE(FileThere(c.Here("DATACUST.MAS")));
  const books::Report r = books::CheckCompany(c.vm.host_files, c.vm.host_claims, c.vm.errors);
  EXPECT_EQ(r.Count(Severity::Error), 0) << r.Text("company");
  EXPECT_EQ(r.Count(Severity::Warning), 0) << r.Text("company");
  EXPECT_EQ(r.FilesChecked(), 11) << r.Text("company");  // as with DATA\ (the sample's own)

  // The tools claim the folder the files are in, not a folder "DATA.".
  ListingCache files(c.vm.host_files);
  const books::BooksReading reading = books::ClaimForReading(files, c.vm.host_claims, {});
  EXPECT_EQ(reading.data_path, "DATA");
  EXPECT_EQ(reading.claim.LockPath(), c.Here("VELM.LCK"));
}

TEST(DataPathForms, VelmExportWritesEveryFile) {
  Company with_folder;
  Company without;
  WithoutTheLastBackslash(without);
  const auto exported = [](Company& c, const std::string& out) {
    books::ExportOptions o;
    o.company_dir = c.vm.dir.path().string();
    o.out_dir = out;
    return books::ExportCompany(c.vm.host_files, c.vm.errors, o);
  };
  ScratchDir out_a, out_b;
  const books::ExportResult a = exported(with_folder, (out_a.path() / "x").string());
  const books::ExportResult b = exported(without, (out_b.path() / "x").string());
  ASSERT_TRUE(a.done) << a.refusal;
  ASSERT_TRUE(b.done) << b.refusal;
  EXPECT_EQ(b.written.size(), a.written.size());
}

TEST(DataPathForms, TheBatchConvertsTheFilesUnderTheirCutNamesAndTheCheckAgrees) {
  Company c(Company::BeforeThree);
  WithoutTheLastBackslash(c);
  const std::string folder = c.vm.dir.path().string();
  const BatchCompany report = ConvertCompanyInBatch(folder, {});
  EXPECT_EQ(report.outcome, BatchCompany::Outcome::Converted) << report.stopped;
  EXPECT_TRUE(report.left.empty());
  EXPECT_NE(std::find(report.converted.begin(), report.converted.end(), "DATACUSTOMER.MAS"),
            report.converted.end());
  EXPECT_EQ(ReadBytes(c.Here("DATACUST.MAS")).size() % kCustomerRecordLength, 0u);
  EXPECT_TRUE(FileThere(c.Here("DATACUST.OLD")));
  for (const auto& e : fs::directory_iterator(folder)) {
    EXPECT_LE(e.path().filename().string().size(), 12u) << e.path() << ": not a name DOS could hold";
  }
  const books::Report r = books::CheckCompany(c.vm.host_files, c.vm.host_claims, c.vm.errors);
  EXPECT_EQ(r.Count(Severity::Error), 0) << r.Text("company");
  EXPECT_EQ(r.Count(Severity::Warning), 0) << r.Text("company");
}

}  // namespace
}  // namespace velm::test
