// velm-export: the sample company (with a year-to-date summary and a ".BSM") exported as CSV
// and as JSON and read back by Python's csv and json modules, every field of every record
// compared with the company's own bytes; the folders an export is refused; what it leaves out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "company_fixture.h"
#include "console/runner.h"
#include "upgvelm/upgvelm.h"
#include "tools/books/check.h"
#include "tools/books/export.h"
#include "datafiles/ytd_summary.h"
#include "tools/books/fields.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;
using books::ExportOptions;
using books::Format;

ByteString YtdBytes(const std::vector<double>& totals) {
  YtdSummaryRecord r;
  std::copy(totals.begin(), totals.end(), r.YtdTotal.begin());
  return AsString(EncodeYtdSummary(r));
}

// The sample with values of every kind in its summary files, and texts that need quoting.
void CompleteTheBooks(Company& c) {
  std::vector<double> ytd;
  for (int i = 1; i <= 23; ++i) ytd.push_back(1000.25 * i + 0.1);
  WriteBytes(c.Data("VELM.SUM"), YtdBytes(ytd));
  WriteBytes(c.Data("JAN.BSM"), YtdBytes({0.1, -0.0, 1e300, 5e-324, 123456789012345680000.0, -2.5,
                                          std::numeric_limits<double>::quiet_NaN(),
                                          -std::numeric_limits<double>::infinity()}));
  c.EditCustomer(4, [](CustomerRecord& r) { r.Reference = "Said \"net 30\", then paid"; });
  c.EditCustomer(5, [](CustomerRecord& r) { r.PaymentDate = "2/30/88 "; });
  c.EditTransaction("FEB.TRN", 2, [](TransactionRecord& t) { t.Date = "881332xy"; });
}

struct Exported {
  books::ExportResult result;
  std::string dir;
};

Exported Export(Company& c, Format f, const std::string& out, bool force = false) {
  ExportOptions o;
  o.format = f;
  o.force = force;
  o.company_dir = c.vm.dir.path().string();
  o.out_dir = out;
  return {books::ExportCompany(c.vm.host_files, c.vm.errors, o), out};
}

// Runs the Python reader; its summary line, or the failure.
std::string ReadBack(const std::string& company, const std::string& out, const char* format, int& status) {
  const std::string script = (fs::path(__FILE__).parent_path() / "read_export.py").string();
  const std::string command = "python3 '" + script + "' '" + company + "' '" + out + "' " + format + " 2>&1";
  std::FILE* p = ::popen(command.c_str(), "r");
  std::string text;
  char buf[4096];
  while (p && std::fgets(buf, sizeof buf, p)) text += buf;
  status = p ? ::pclose(p) : -1;
  return text;
}
// The same with --same: an old export against the converted company's.
std::string ReadBack(const char* same, const std::string& old_out, const std::string& new_out,
                     const char* format, int& status) {
  const std::string script = (fs::path(__FILE__).parent_path() / "read_export.py").string();
  const std::string command =
      "python3 '" + script + "' " + same + " '" + old_out + "' '" + new_out + "' " + format + " 2>&1";
  std::FILE* p = ::popen(command.c_str(), "r");
  std::string text;
  char buf[4096];
  while (p && std::fgets(buf, sizeof buf, p)) text += buf;
  status = p ? ::pclose(p) : -1;
  return text;
}

TEST(VelmExport, EveryFieldOfEveryRecordReadsBackInPython) {
  Company c;
  CompleteTheBooks(c);
  const auto before = c.Snapshot();
  ScratchDir out;
  for (const auto& [format, name] : {std::pair{Format::Csv, "csv"}, std::pair{Format::Json, "json"}}) {
    SCOPED_TRACE(name);
    const std::string dir = out.File(name);
    const Exported e = Export(c, format, dir);
    ASSERT_TRUE(e.result.done) << e.result.refusal;
    const std::string ext = std::string(".") + name;
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"CUSTOMER.MAS" + ext, "FEB.BSM" + ext, "FEB.TRN" + ext,
                                                    "JAN.BSM" + ext, "JAN.TRN" + ext, "MAR.BSM" + ext,
                                                    "MAR.TRN" + ext, "SUMMARY.CAT" + ext, "TRANS.CAT" + ext,
                                                    "VELM.SUM" + ext, "VELM.SYS" + ext, "velm-export.json"}));
    int status = 0;
    const std::string summary = ReadBack(c.vm.dir.path().string(), dir, name, status);
    EXPECT_EQ(status, 0) << summary;
    // The system record, 12 customers, 23 + 8 categories, 40 transactions, VELM.SUM and the three
    // .BSM files, with their Record and ISO columns: 28 + 12 x 23 + 23 x 4 + 8 x 12 + 40 x 15 +
    // 4 x 24 values.
    EXPECT_EQ(summary.substr(0, summary.find('\n')), "{\"files\": 11, \"records\": 88, \"values\": 1188}")
        << summary;
  }
  EXPECT_EQ(c.Snapshot(), before);
}

// The values the reader cannot be trusted to know: how the odd ones are written.
TEST(VelmExport, OddValuesAreWrittenAsDocumented) {
  Company c;
  CompleteTheBooks(c);
  ScratchDir out;
  ASSERT_TRUE(Export(c, Format::Csv, out.File("csv")).result.done);
  ASSERT_TRUE(Export(c, Format::Json, out.File("json")).result.done);
  const ByteString bsm = ReadBytes(out.File("csv/JAN.BSM.csv"));
  EXPECT_NE(bsm.find("\r\n1,0.1,-0,1e+300,5e-324,123456789012345683968,-2.5,NaN,-Infinity,0,"),
            std::string::npos)
      << bsm;
  EXPECT_NE(ReadBytes(out.File("json/JAN.BSM.json"))
                .find("\"YtdTotal7\": \"NaN\", \"YtdTotal8\": \"-Infinity\", \"YtdTotal9\": 0,"),
            std::string::npos);
  const ByteString customers = ReadBytes(out.File("csv/CUSTOMER.MAS.csv"));
  EXPECT_NE(customers.find(",\"Said \"\"net 30\"\", then paid\"\r\n"), std::string::npos);
  EXPECT_NE(customers.find("Bj\xC3\xB6rk Design Studio"), std::string::npos);  // from code page 437
  EXPECT_NE(customers.find(",2/30/88,,"), std::string::npos);                   // no such day: no ISO twin
  EXPECT_NE(ReadBytes(out.File("csv/FEB.TRN.csv")).find("\r\n2,WHITCOMB,881332xy,,2,"), std::string::npos);
  const ByteString manifest = ReadBytes(out.File("csv/velm-export.json"));
  EXPECT_NE(
      manifest.find(
          "{\"file\": \"DATA\\\\JAN.BSM\", \"layout\": \"3.00\", \"records\": 1, \"bytes_left_out\": 0, "
          "\"export\": \"JAN.BSM.csv\"}"),
      std::string::npos)
      << manifest;
}

// The round trip: the old sample company exported, converted by UPGVELM (menu option 1, both
// transaction files), and exported again: the old export's every value stands in the new one,
// and the converted company is clean.
TEST(VelmExport, BooksBeforeThreeCarryTheValuesOfTheirConversion) {
  Company c(Company::BeforeThree);
  ScratchDir out;
  const auto formats = {std::pair{Format::Csv, "csv"}, std::pair{Format::Json, "json"}};
  for (const auto& [format, name] : formats) {
    const Exported e = Export(c, format, out.File(std::string("old-") + name));
    ASSERT_TRUE(e.result.done) << e.result.refusal;
  }
  EXPECT_EQ(ReadBytes(out.File("old-csv/CUSTOMER.MAS.csv")).substr(0, 200).find("Contact"),
            std::string::npos);
  EXPECT_NE(ReadBytes(out.File("old-csv/SUMMARY.CAT.csv")).find("\r\n22,"), std::string::npos);
  EXPECT_EQ(ReadBytes(out.File("old-csv/SUMMARY.CAT.csv")).find("\r\n23,"), std::string::npos);

  for (const char* line : {"1", "JAN", "FEB"}) {
    c.vm.keys.Type(line);
    c.vm.keys.Add(key::kEnter);
  }
  c.vm.keys.Add(key::kEsc);
  c.vm.keys.Type("0");
  c.vm.keys.Add(key::kEnter);
  ASSERT_EQ(RunProgram(c.vm.machine, RunUpgvelm), 0) << Dump(c.vm.screen);
  ASSERT_EQ(c.vm.keys.Remaining(), 0u);
  const books::Report after = books::CheckCompany(c.vm.host_files, c.vm.host_claims, c.vm.errors);
  EXPECT_EQ(after.ExitStatus(), 0) << after.Text("converted");

  for (const auto& [format, name] : formats) {
    SCOPED_TRACE(name);
    const std::string converted = out.File(std::string("new-") + name);
    const Exported e = Export(c, format, converted);
    ASSERT_TRUE(e.result.done) << e.result.refusal;
    int status = 0;
    const std::string checked = ReadBack(c.vm.dir.path().string(), converted, name, status);
    EXPECT_EQ(status, 0) << checked;
    const std::string same =
        ReadBack("--same", out.File(std::string("old-") + name), converted, name, status);
    EXPECT_EQ(status, 0) << same;
    // VELM.SYS, 12 customers, 22 + 7 categories, VELM.SUM, 21 transactions in two files and
    // their two .BSM files, with their Record and ISO columns: 14 + 12 x 20 + 22 x 4 + 7 x 12 +
    // 23 + 21 x 15 + 2 x 23 values.
    EXPECT_EQ(same.substr(0, same.find('\n')), "{\"files\": 9, \"records\": 66, \"values\": 810}") << same;
  }
}

// Garbage is exported as it reads: every file written, every JSON document one that Python reads.
TEST(VelmExport, GarbageIsExportedWithoutACrash) {
  for (std::uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    Company c;
    ByteString sys = RandomBytes(386, seed);
    sys.replace(152, 20, "DATA\\               ");
    WriteBytes(c.Here("VELM.SYS"), sys);
    std::uint32_t k = seed * 11;
    for (const char* f : {"CUSTOMER.MAS", "TRANS.CAT", "SUMMARY.CAT", "VELM.SUM", "JAN.TRN", "JAN.BSM"}) {
      WriteBytes(c.Data(f), RandomBytes((k * 2654435761u) % 5000, k));
      ++k;
    }
    ScratchDir out;
    const Exported e = Export(c, Format::Json, out.File("j"));
    ASSERT_TRUE(e.result.done) << e.result.refusal;
    int status = 0;
    const std::string command =
        "python3 -c 'import json,sys,glob; [json.load(open(p, encoding=\"utf-8\")) for p in "
        "glob.glob(sys.argv[1] + \"/*.json\")]' '" +
        out.File("j") + "' 2>&1";
    std::FILE* p = ::popen(command.c_str(), "r");
    std::string text;
    char buf[4096];
    while (p && std::fgets(buf, sizeof buf, p)) text += buf;
    status = p ? ::pclose(p) : -1;
    EXPECT_EQ(status, 0) << text;
    EXPECT_TRUE(Export(c, Format::Csv, out.File("c")).result.done);
  }
}

TEST(VelmExport, PartsOfRecordsAndMissingFilesAreNamedNotGuessed) {
  Company c;
  c.Edit(c.Data("CUSTOMER.MAS"), [](ByteString& b) { b.append(200, 'Z'); });
  c.Edit(c.Here("VELM.SYS"), [](ByteString& b) { b.append(14, ' '); });
  std::filesystem::remove(c.Data("VELM.SUM"));
  ScratchDir out;
  const Exported e = Export(c, Format::Csv, out.File("x"));
  ASSERT_TRUE(e.result.done) << e.result.refusal;
  EXPECT_EQ(e.result.notices,
            (std::vector<std::string>{
                "VELM.SYS: the 14 bytes after its one record were left out",
                "DATA\\CUSTOMER.MAS: the last 200 bytes are only part of a record and were left out",
                "DATA\\VELM.SUM is not there"}));
  const ByteString customers = ReadBytes(out.File("x/CUSTOMER.MAS.csv"));
  EXPECT_EQ(std::count(customers.begin(), customers.end(), '\n'), 13);  // the header and 12 customers
  EXPECT_NE(
      ReadBytes(out.File("x/velm-export.json")).find("{\"file\": \"DATA\\\\VELM.SUM\", \"missing\": true}"),
      std::string::npos);
}

// An export is never written into the company's folders, and never over an earlier export
// unless asked; with --force the earlier export's files go, and nothing else of the folder.
TEST(VelmExport, RefusesTheCompanysFoldersAndAnEarlierExport) {
  Company c;
  const auto company = c.Snapshot();
  for (bool force : {false, true}) {
    for (const std::string& dir :
         {c.vm.dir.path().string(), c.vm.dir.File("DATA"), c.vm.dir.File("data/../DATA"),
          c.vm.dir.File("data"), c.vm.dir.File("DATA/export")}) {
      const Exported e = Export(c, Format::Csv, dir, force);
      EXPECT_FALSE(e.result.done) << dir;
      EXPECT_NE(e.result.refusal.find("is in the company's folder or its data folder"), std::string::npos);
    }
  }
  EXPECT_EQ(c.Snapshot(), company);

  ScratchDir out;
  const std::string dir = out.File("books");
  ASSERT_TRUE(Export(c, Format::Csv, dir).result.done);
  WriteBytes(dir + "/APR.TRN.csv", "an earlier file");
  WriteBytes(dir + "/notes.txt", "the auditor's own");
  const ByteString master = ReadBytes(dir + "/CUSTOMER.MAS.csv");
  WriteBytes(dir + "/CUSTOMER.MAS.csv", "changed");
  const Exported again = Export(c, Format::Json, dir);
  EXPECT_FALSE(again.result.done);
  EXPECT_NE(again.result.refusal.find("already holds an export"), std::string::npos) << again.result.refusal;
  EXPECT_EQ(ReadBytes(dir + "/CUSTOMER.MAS.csv"), "changed");
  EXPECT_FALSE(FileThere(dir + "/CUSTOMER.MAS.json"));

  const Exported forced = Export(c, Format::Csv, dir, true);
  ASSERT_TRUE(forced.result.done) << forced.result.refusal;
  EXPECT_EQ(ReadBytes(dir + "/CUSTOMER.MAS.csv"), master);
  EXPECT_FALSE(FileThere(dir + "/APR.TRN.csv"));
  EXPECT_EQ(ReadBytes(dir + "/notes.txt"), "the auditor's own");
  EXPECT_EQ(c.Snapshot(), company);
}

TEST(VelmExport, ABookWithoutASystemFileOrDataFolderIsRefused) {
  Company c;
  ScratchDir out;
  WriteBytes(c.Here("VELM.SYS"), SystemFileBytes("ELSEWHERE\\"));
  Exported e = Export(c, Format::Csv, out.File("a"));
  EXPECT_FALSE(e.result.done);
  EXPECT_EQ(e.result.refusal, "the data path \"ELSEWHERE\\\" names no folder that can be read");
  fs::remove(c.Here("VELM.SYS"));
  e = Export(c, Format::Csv, out.File("a"));
  EXPECT_EQ(e.result.refusal, "no VELM.SYS in " + c.vm.dir.path().string());
  EXPECT_FALSE(FileThere(out.File("a")));
}

}  // namespace
}  // namespace velm::test
