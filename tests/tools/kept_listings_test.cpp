// A reading keeps its folders' listings: a check of the sample company lists each folder once
// after the claim and opens each file once, finds what it finds without them, still refuses a
// name that two host files answer to, and sees the folders afresh once the reading is over; a
// file kept open for reading is let go at a change made through the layer.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <array>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "company_fixture.h"
#include "platform/dos_files.h"
#include "platform/host_books_claims.h"
#include "platform/host_calls.h"
#include "platform/listing_cache.h"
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

// The host's opens of files, counted by path.
struct CountedOpens {
  CountedOpens() {
    calls.open = [this](const char* path, int flags, mode_t mode) {
      ++opened[path];
      return RealHostCalls().open(path, flags, mode);
    };
  }
  HostCalls calls = RealHostCalls();
  std::map<std::string, int> opened;
};

ClaimWait Wait() { return books::ToolWait("kept_listings_test", 5); }

bool HasFinding(const books::Report& report, const std::string& code, const std::string& file) {
  for (const books::Finding* f : report.Ordered()) {
    if (f->code == code && f->file == file) return true;
  }
  return false;
}

bool Lists(DosFiles& files, const std::string& name) {
  const std::vector<std::string> names = files.List("DATA\\", ".TRN");
  return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(KeptListingsTest, ACheckListsEachFolderOnceAndFindsTheSame) {
  Company c;
  const std::string home = c.vm.dir.path().string();

  CountedListings plain;
  RunTimeErrors plain_errors;
  HostDosFiles plain_files(plain_errors, home, {}, plain.calls);
  HostBooksClaims plain_claims(plain_files);
  const std::string unkept = books::CheckCompany(plain_files, plain_claims, plain_errors).Text("co");

  CountedListings kept;
  RunTimeErrors errors;
  HostDosFiles host(errors, home, {}, kept.calls);
  ListingCache files(host);
  HostBooksClaims claims(host);
  const books::BooksReading reading = books::ClaimForReading(files, claims, Wait());
  ASSERT_TRUE(reading.claim.MayGoOn());
  // Before the claim the system file and the data folder were found from one listing; that
  // one is forgotten at the claim, as a change may have ended while the claim waited.
  EXPECT_EQ(kept.opened, (std::map<std::string, int>{{home, 1}}));
  kept.opened.clear();
  const books::Report report = books::CheckCompany(files, claims, errors);
  EXPECT_EQ(report.Text("co"), unkept);
  EXPECT_EQ(report.Count(books::Severity::Error), 0);
  const std::map<std::string, int> once{{home, 1}, {home + "/DATA", 1}};
  EXPECT_EQ(kept.opened, once);
  // Without kept listings the same check lists its folders over and over.
  EXPECT_GT(plain.Total(), 5 * kept.Total()) << plain.Total();
}

TEST(KeptListingsTest, ACheckOpensEachFileOnceAndNoNameTheListingShowsAbsent) {
  Company c;
  const std::string home = c.vm.dir.path().string();
  WriteBytes(c.Data("CUSTOMER.ZZZ"), "left by a stopped run");  // a leftover there is looked at
  RunTimeErrors plain_errors;
  HostDosFiles plain_files(plain_errors, home);
  HostBooksClaims plain_claims(plain_files);
  const std::string unkept = books::CheckCompany(plain_files, plain_claims, plain_errors).Text("co");

  CountedOpens counted;
  RunTimeErrors errors;
  HostDosFiles host(errors, home, {}, counted.calls);
  ListingCache files(host);
  HostBooksClaims claims(host);
  const books::BooksReading reading = books::ClaimForReading(files, claims, Wait());
  ASSERT_TRUE(reading.claim.MayGoOn());
  counted.opened.clear();
  const books::Report report = books::CheckCompany(files, claims, errors);
  EXPECT_EQ(report.Text("co"), unkept);
  EXPECT_TRUE(HasFinding(report, "work-file", "DATA\\CUSTOMER.ZZZ")) << report.Text("co");
  ASSERT_FALSE(counted.opened.empty());
  for (const auto& [path, count] : counted.opened) {
    // Every work and backup name the folder does not hold went unopened.
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
    EXPECT_EQ(count, 1) << path;
  }
  EXPECT_EQ(counted.opened.count(home + "/VELM.SYS"), 1U);
  EXPECT_EQ(counted.opened.count(home + "/DATA/JAN.TRN"), 1U);
}

TEST(KeptListingsTest, AFileKeptOpenIsLetGoAtAChange) {
  struct Change {
    const char* what;
    void (*make)(DosFiles&);
  };
  const Change changes[] = {
      {"replaced", [](DosFiles& f) { EXPECT_TRUE(f.Replace("NEW.DAT", "FILE.DAT")); }},
      {"deleted, then made anew",
       [](DosFiles& f) {
         EXPECT_TRUE(f.Delete("FILE.DAT"));
         auto made = f.Open("FILE.DAT", OpenMode::New);
         ASSERT_NE(made, nullptr);
         const std::string bytes = "new!";
         EXPECT_TRUE(
             made->WriteRecord(1, std::span(reinterpret_cast<const unsigned char*>(bytes.data()), 4)));
         EXPECT_TRUE(made->Close());
       }},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    Company c;
    const std::filesystem::path home = c.vm.dir.path();
    WriteBytes((home / "FILE.DAT").string(), "old.");
    WriteBytes((home / "NEW.DAT").string(), "new!");
    RunTimeErrors errors;
    HostDosFiles host(errors, home.string());
    ListingCache files(host);
    files.KeepListings(true);
    const auto read = [&] {
      std::array<unsigned char, 4> bytes{};
      auto f = files.Open("FILE.DAT", OpenMode::RandomReadOnly);
      if (f == nullptr || f->ReadRecord(1, bytes) != 4) return std::string("unread");
      return std::string(bytes.begin(), bytes.end());
    };
    ASSERT_TRUE(files.Exists("FILE.DAT").There());
    EXPECT_EQ(read(), "old.");
    change.make(files);
    EXPECT_EQ(read(), "new!");
    files.KeepListings(false);
  }
}

TEST(KeptListingsTest, AHostThatGivesNoSecondDescriptorOpensTheFileAgain) {
  Company c;
  HostCalls calls = RealHostCalls();
  int opens = 0;
  calls.open = [&](const char* path, int flags, mode_t mode) {
    ++opens;
    return RealHostCalls().open(path, flags, mode);
  };
  calls.fcntl = [](int fd, int cmd, int arg) {
    if (cmd == F_DUPFD_CLOEXEC) {
      errno = EMFILE;
      return -1;
    }
    return RealHostCalls().fcntl(fd, cmd, arg);
  };
  RunTimeErrors errors;
  HostDosFiles host(errors, c.vm.dir.path().string(), {}, calls);
  ListingCache files(host);
  files.KeepListings(true);
  ASSERT_TRUE(files.Exists("DATA\\CUSTOMER.MAS").There());
  auto f = files.Open("DATA\\CUSTOMER.MAS", OpenMode::RandomReadOnly);
  ASSERT_NE(f, nullptr);
  std::array<unsigned char, 12> id{};
  EXPECT_EQ(f->ReadRecord(1, id), id.size());
  EXPECT_EQ(std::string(id.begin(), id.end()), ReadBytes(c.Data("CUSTOMER.MAS")).substr(0, 12));
  EXPECT_EQ(opens, 2);
  EXPECT_EQ(errors.Count(), 0);
}

TEST(KeptListingsTest, ANameSpeltTwiceInCaseIsStillAnError) {
  Company c;
  WriteBytes(c.Data("customer.mas"), ReadBytes(c.Data("CUSTOMER.MAS")));
  RunTimeErrors plain_errors;
  HostDosFiles plain_files(plain_errors, c.vm.dir.path().string());
  HostBooksClaims plain_claims(plain_files);
  const std::string unkept = books::CheckCompany(plain_files, plain_claims, plain_errors).Text("co");

  RunTimeErrors errors;
  HostDosFiles host(errors, c.vm.dir.path().string());
  ListingCache files(host);
  HostBooksClaims claims(host);
  const books::BooksReading reading = books::ClaimForReading(files, claims, Wait());
  const books::Report report = books::CheckCompany(files, claims, errors);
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
  HostDosFiles host(errors, c.vm.dir.path().string(), {}, counted.calls);
  ListingCache files(host);
  HostBooksClaims claims(host);
  {
    const books::BooksReading reading = books::ClaimForReading(files, claims, Wait());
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

// The cache is a layer in front of the host's: once it is gone, the host's layer lists afresh
// and holds none of the files the cache kept open, as though it had never been there.
TEST(KeptListingsTest, TheHostListsAfreshOnceTheCacheIsGone) {
  Company c;
  CountedListings counted;
  int descriptors = 0;  // opened and not yet closed
  counted.calls.open = [&](const char* path, int flags, mode_t mode) {
    const int fd = RealHostCalls().open(path, flags, mode);
    if (fd >= 0) ++descriptors;
    return fd;
  };
  counted.calls.fcntl = [&](int fd, int cmd, int arg) {
    const int r = RealHostCalls().fcntl(fd, cmd, arg);
    if (cmd == F_DUPFD_CLOEXEC && r >= 0) ++descriptors;
    return r;
  };
  counted.calls.close = [&](int fd) {
    --descriptors;
    return RealHostCalls().close(fd);
  };
  RunTimeErrors errors;
  HostDosFiles host(errors, c.vm.dir.path().string(), {}, counted.calls);
  {
    ListingCache files(host);
    files.KeepListings(true);
    EXPECT_TRUE(files.Exists("DATA\\CUSTOMER.MAS").There());
    EXPECT_TRUE(files.Exists("DATA\\LATE.TRN").Missing());
    EXPECT_GT(descriptors, 0) << "the file found is kept open for the reading after it";
  }
  EXPECT_EQ(descriptors, 0);
  WriteBytes(c.Data("late.trn"), "x");
  const int before = counted.Total();
  EXPECT_TRUE(host.Exists("DATA\\LATE.TRN").There());
  EXPECT_TRUE(Lists(host, "late.trn"));
  EXPECT_GT(counted.Total(), before + 1);
}

}  // namespace
}  // namespace velm::test
