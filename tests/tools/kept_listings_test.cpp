// A reading keeps its folders' listings: a check of the sample company lists each folder once
// after the claim, finds what it finds without them, still refuses a name that two host files
// answer to, and sees the folders afresh once the reading is over.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "company_fixture.h"
#include "platform/dos_files.h"
#include "platform/host_calls.h"
#include "tools/books/check.h"
#include "tools/books/reading.h"

namespace velm::test {
namespace {

// The host's calls, with each folder's listings counted by path.
struct CountedListings {
  CountedListings() {
    calls.opendir = [this](const char* path) {
      ++opened[path];
      return RealHostCalls().opendir(path);
    };
  }
  HostCalls calls = RealHostCalls();
  std::map<std::string, int> opened;
  int Total() const {
    int n = 0;
    for (const auto& [path, count] : opened) n += count;
    return n;
  }
};

ClaimWait Wait() { return books::ToolWait("kept_listings_test", 5); }

bool HasFinding(const books::Report& report, const std::string& code, const std::string& file) {
  for (const books::Finding* f : report.Ordered()) {
    if (f->code == code && f->file == file) return true;
  }
  return false;
}

bool Lists(HostDosFiles& files, const std::string& name) {
  const std::vector<std::string> names = files.List("DATA\\", ".TRN");
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(KeptListingsTest, ACheckListsEachFolderOnceAndFindsTheSame) {
  Company c;
  const std::string home = c.vm.dir.path().string();

  CountedListings plain;
  RunTimeErrors plain_errors;
  HostDosFiles plain_files(plain_errors, home, {}, plain.calls);
  const std::string unkept = books::CheckCompany(plain_files, plain_errors).Text("co");

  CountedListings kept;
  RunTimeErrors errors;
  HostDosFiles files(errors, home, {}, kept.calls);
  const books::BooksReading reading = books::ClaimForReading(files, Wait());
  ASSERT_TRUE(reading.claim.MayGoOn());
  // Before the claim the system file and the data folder were found from one listing; that
  // one is forgotten at the claim, as a change may have ended while the claim waited.
  EXPECT_EQ(kept.opened, (std::map<std::string, int>{{home, 1}}));
  kept.opened.clear();
  const books::Report report = books::CheckCompany(files, errors);
  EXPECT_EQ(report.Text("co"), unkept);
  EXPECT_EQ(report.Count(books::Severity::Error), 0);
  const std::map<std::string, int> once{{home, 1}, {home + "/DATA", 1}};
  EXPECT_EQ(kept.opened, once);
  // Without kept listings the same check lists its folders over and over.
  EXPECT_GT(plain.Total(), 5 * kept.Total()) << plain.Total();
}

TEST(KeptListingsTest, ANameSpeltTwiceInCaseIsStillAnError) {
  Company c;
  WriteBytes(c.Data("customer.mas"), ReadBytes(c.Data("CUSTOMER.MAS")));
  RunTimeErrors plain_errors;
  HostDosFiles plain_files(plain_errors, c.vm.dir.path().string());
  const std::string unkept = books::CheckCompany(plain_files, plain_errors).Text("co");

  RunTimeErrors errors;
  HostDosFiles files(errors, c.vm.dir.path().string());
  const books::BooksReading reading = books::ClaimForReading(files, Wait());
  const books::Report report = books::CheckCompany(files, errors);
  EXPECT_TRUE(HasFinding(report, "case-twins", "DATA\\CUSTOMER.MAS")) << report.Text("co");
  EXPECT_EQ(report.Text("co"), unkept);

  // Asked again and again, every spelling of the name is refused, from the listing kept.
  for (const char* name : {"DATA\\CUSTOMER.MAS", "data\\customer.mas", "DATA\\Customer.Mas"}) {
    SCOPED_TRACE(name);
    const auto refused = files.CheckName(name);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(refused->kind, RunTimeErrorKind::NameAmbiguous);
    EXPECT_TRUE(files.Exists(name).Unreadable());
    const long before = errors.Count();
    EXPECT_EQ(files.Open(name, OpenMode::RandomReadOnly), nullptr);
    ASSERT_EQ(errors.Count(), before + 1);
    EXPECT_EQ(errors.Last().kind, RunTimeErrorKind::NameAmbiguous);
  }
}

TEST(KeptListingsTest, TheListingsEndWithTheReading) {
  Company c;
  CountedListings counted;
  RunTimeErrors errors;
  HostDosFiles files(errors, c.vm.dir.path().string(), {}, counted.calls);
  {
    const books::BooksReading reading = books::ClaimForReading(files, Wait());
    EXPECT_TRUE(files.Exists("DATA\\LATE.TRN").Missing());
    // A file that comes while the reading lasts (no program that honours the claim makes
    // one) is not seen: the folder is not listed again.
    WriteBytes(c.Data("late.trn"), "x");
    EXPECT_TRUE(files.Exists("DATA\\LATE.TRN").Missing());
    EXPECT_FALSE(Lists(files, "late.trn"));
  }
  // The reading is over: each name is looked up afresh.
  EXPECT_TRUE(files.Exists("DATA\\LATE.TRN").There());
  EXPECT_TRUE(Lists(files, "late.trn"));
  const int after = counted.Total();
  EXPECT_TRUE(files.Exists("DATA\\LATE.TRN").There());
  EXPECT_GT(counted.Total(), after);
}

}  // namespace
}  // namespace velm::test
