// velm-export's out folder against a second user (uid 65534) who may write it and plants links
// where the export writes: nothing is written, truncated or removed through a link, with or
// without --force, one company or many; the export's files are no more readable than the data
// files; a file cut while it is read, and one of more records than a record number reaches, are
// told.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "company_fixture.h"
#include "datafiles/record_count.h"
#include "tool_commands.h"
#include "tools/books/export.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;
using books::ExportOptions;
using books::Format;

constexpr uid_t kOtherUser = 65534;

// Runs `plant` as the other user, in a child process; false when it could not.
bool AsOtherUser(const std::function<bool()>& plant) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0) ::_exit(1);
    ::_exit(plant() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder the other user may write (as a shared export folder often is), with a file of
// root's beside it that only root may read.
struct SharedOut {
  ScratchDir scratch;
  std::string out = scratch.File("out");
  std::string victim = scratch.File("victim");
  SharedOut() {
    fs::permissions(scratch.path(), fs::perms(0755));
    fs::create_directory(out);
    fs::permissions(out, fs::perms(0777));
    WriteBytes(victim, "root's own");
    fs::permissions(victim, fs::perms(0600));
  }
  bool Plant(const std::string& name, const std::string& target) const {
    const std::string at = out + "/" + name;
    return AsOtherUser([&] { return ::symlink(target.c_str(), at.c_str()) == 0; });
  }
};

books::ExportResult Export(Company& c, const std::string& out, bool force) {
  ExportOptions o;
  o.force = force;
  o.company_dir = c.vm.dir.path().string();
  o.out_dir = out;
  return books::ExportCompany(c.vm.host_files, c.vm.errors, o);
}

#define SKIP_UNLESS_ROOT() \
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to plant as a second user"

TEST(VelmExportOut, ALinkPlantedUnderANameTheExportWritesIsRefusedNeverFollowed) {
  SKIP_UNLESS_ROOT();
  for (const char* name : {"CUSTOMER.MAS.csv.part", "CUSTOMER.MAS.csv", "JAN.TRN.csv", "velm-export.json",
                           "velm-export.json.part"}) {
    for (const bool force : {false, true}) {
      SCOPED_TRACE(std::string(name) + (force ? " --force" : ""));
      Company c;
      SharedOut s;
      ASSERT_TRUE(s.Plant(name, s.victim));
      const books::ExportResult r = Export(c, s.out, force);
      EXPECT_FALSE(r.done);
      const std::string expected =
          force ? s.out + "/" + name + " is a symbolic link" : std::string("already holds an export");
      EXPECT_NE(r.refusal.find(expected), std::string::npos) << r.refusal;
      EXPECT_EQ(ReadBytes(s.victim), "root's own");
      EXPECT_EQ(fs::status(s.victim).permissions(), fs::perms(0600));
      EXPECT_TRUE(fs::is_symlink(s.out + "/" + name)) << "left as it is";
      EXPECT_EQ(Names(s.out), std::vector<std::string>{name}) << "nothing else written";
    }
  }
}

// The out folder's own operations, each meeting a link under its name.
TEST(VelmExportOut, TheOutFolderNeitherCreatesRemovesNorRenamesThroughALink) {
  SKIP_UNLESS_ROOT();
  SharedOut s;
  ASSERT_TRUE(s.Plant("link", s.victim));
  fs::create_directory(s.scratch.File("elsewhere"));
  ASSERT_TRUE(s.Plant("folder", s.scratch.File("elsewhere")));
  std::string why;
  const std::optional<books::OutFolder> out = books::OutFolder::Open(s.out, why);
  ASSERT_TRUE(out) << why;
  EXPECT_EQ(out->CreateNew("link", 0600, why), -1);
  EXPECT_EQ(why, s.out + "/link is a symbolic link; velm-export follows none in its out folder");
  EXPECT_FALSE(out->RemoveFile("link", why));
  EXPECT_FALSE(out->Below("folder/acme", why));
  EXPECT_EQ(why, s.out + "/folder is a symbolic link; velm-export follows none in its out folder");
  const int fd = out->CreateNew("new", 0600, why);
  ASSERT_GE(fd, 0) << why;
  ::close(fd);
  EXPECT_FALSE(out->Rename("new", "link", true, why));
  EXPECT_NE(why.find("link is a symbolic link"), std::string::npos);
  EXPECT_TRUE(out->Rename("new", "kept", false, why)) << why;
  EXPECT_EQ(ReadBytes(s.victim), "root's own");
  EXPECT_TRUE(fs::is_empty(s.scratch.File("elsewhere")));
  EXPECT_EQ(Names(s.out), (std::vector<std::string>{"folder", "kept", "link"}));
}

// Many companies: a company's folder below OUTDIR that is a link is refused with its name, and
// --force removes nothing where it points; a company folder named as the list at the top has
// its export beside the list.
TEST(VelmExportOut, BelowOutdirNoLinkIsEnteredAndNoCompanyNameMeetsTheList) {
  SKIP_UNLESS_ROOT();
  SharedOut s;
  ScratchDir tree;
  std::string error;
  for (const char* company : {"acme", "velm-export.json"}) {
    ASSERT_TRUE(sample::WriteCompany(tree.File(company), sample::SmallCompany(), error)) << error;
  }
  const std::string elsewhere = s.scratch.File("elsewhere");
  fs::create_directory(elsewhere);
  WriteBytes(elsewhere + "/CUSTOMER.MAS.csv", "root's, not an export");
  ASSERT_TRUE(s.Plant("acme", elsewhere));
  const std::string command =
      Tool("velm-export") + " --force --recurse " + Q(tree.path().string()) + " " + Q(s.out);
  const Ran r = Shell(command, true);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find(s.out + "/acme is a symbolic link"), std::string::npos) << r.out;
  EXPECT_EQ(Names(elsewhere), std::vector<std::string>{"CUSTOMER.MAS.csv"});
  EXPECT_EQ(ReadBytes(elsewhere + "/CUSTOMER.MAS.csv"), "root's, not an export");

  const ByteString list = ReadBytes(s.out + "/velm-export.json");
  EXPECT_NE(list.find("\"folder\": \"velm-export.json-company\", \"exported\": true"), std::string::npos)
      << list;
  EXPECT_NE(list.find("\"folder\": \"acme\", \"exported\": false"), std::string::npos) << list;
  EXPECT_TRUE(FileThere(s.out + "/velm-export.json-company/CUSTOMER.MAS.csv"));

  // A link in place of the list at the top: refused before any company is written.
  fs::remove(s.out + "/velm-export.json");
  ASSERT_TRUE(s.Plant("velm-export.json", s.victim));
  const Ran linked = Shell(command, true);
  EXPECT_EQ(linked.status, 2);
  EXPECT_NE(linked.out.find(s.out + "/velm-export.json is a symbolic link"), std::string::npos) << linked.out;
  EXPECT_EQ(ReadBytes(s.victim), "root's own");
}

// Each exported file is no more readable than the data file it comes from, whatever the umask;
// the list of a company's export no more than the least readable of them.
TEST(VelmExportOut, AnExportedFileIsNoMoreReadableThanItsDataFile) {
  Company c;
  fs::permissions(c.Data("CUSTOMER.MAS"), fs::perms(0640));
  fs::permissions(c.Here("VELM.SYS"), fs::perms(0600));
  fs::permissions(c.Data("JAN.TRN"), fs::perms(0644));
  ScratchDir out;
  const mode_t umask_before = ::umask(0);
  const books::ExportResult r = Export(c, out.File("x"), false);
  ::umask(umask_before);
  ASSERT_TRUE(r.done) << r.refusal;
  const auto mode = [&](const char* name) {
    return fs::status(out.File(std::string("x/") + name)).permissions();
  };
  EXPECT_EQ(mode("CUSTOMER.MAS.csv"), fs::perms(0640));
  EXPECT_EQ(mode("VELM.SYS.csv"), fs::perms(0600));
  EXPECT_EQ(mode("JAN.TRN.csv"), fs::perms(0644));
  EXPECT_EQ(mode("velm-export.json"), fs::perms(0600));
}

// A file cut while the export reads it: refused with what happened, nothing of it left.
TEST(VelmExportOut, AFileThatShrinksWhileItIsReadIsToldWithItsReason) {
  Company c;
  const std::string master = c.Data("CUSTOMER.MAS");
  struct stat st {};
  ASSERT_EQ(::stat(master.c_str(), &st), 0);
  const ino_t inode = st.st_ino;
  const auto real_pread = c.vm.calls.pread;
  bool cut = false;
  c.vm.calls.pread = [&](int fd, void* buf, std::size_t count, off_t at) {
    struct stat of {};
    if (!cut && ::fstat(fd, &of) == 0 && of.st_ino == inode) {
      cut = true;
      std::filesystem::resize_file(master, 5 * kCustomerRecordLength);
    }
    return real_pread(fd, buf, count, at);
  };
  ScratchDir out;
  const books::ExportResult r = Export(c, out.File("x"), false);
  EXPECT_FALSE(r.done);
  EXPECT_EQ(r.refusal,
            "cannot read DATA\\CUSTOMER.MAS: it became shorter while it was read (3624 bytes when the export "
            "began, 1510 at record 6)");
  EXPECT_FALSE(FileThere(out.File("x/CUSTOMER.MAS.csv")));
  EXPECT_FALSE(FileThere(out.File("x/CUSTOMER.MAS.csv.part")));
}

// A sparse transaction file of millions of records takes a few blocks of disk: only the 32,767
// records a record number reaches are exported, and the rest is told.
TEST(VelmExportOut, NoRecordPastTheLastARecordNumberReachesIsExported) {
  Company c;
  const std::string jan = c.Data("JAN.TRN");
  const std::uintmax_t records = 2'000'000;
  std::filesystem::resize_file(jan, records * kTransactionRecordLength);
  ScratchDir out;
  const books::ExportResult r = Export(c, out.File("x"), false);
  ASSERT_TRUE(r.done) << r.refusal;
  const ByteString csv = ReadBytes(out.File("x/JAN.TRN.csv"));
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), kMostRecords + 1);  // and the header
  EXPECT_NE(std::find(r.notices.begin(), r.notices.end(),
                      "DATA\\JAN.TRN: it holds 2000000 records; the first 32,767, all that a record number "
                      "reaches, were exported and the rest left out"),
            r.notices.end());
  const ByteString list = ReadBytes(out.File("x/velm-export.json"));
  EXPECT_NE(list.find("\"records\": 32767, \"bytes_left_out\": " +
                      std::to_string((records - kMostRecords) * kTransactionRecordLength)),
            std::string::npos)
      << list;
}

}  // namespace
}  // namespace velm::test
