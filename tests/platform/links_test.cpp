// The file layer against a second user who may write the company's folder: a file the layer
// creates is created new and never through a link, a link under a data file's name is never
// followed (a folder of the name may be one), no link is ever put in a file's place, and a
// replaced file keeps the permissions, owner and group of the file it replaces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/durable_replace.h"
#include "support/other_user.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

constexpr char kSymbolicLink[] = "It is a symbolic link, which is not followed";

class LinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!RunningAsRoot()) GTEST_SKIP() << "the second user needs root";
    std::filesystem::permissions(elsewhere.path(), std::filesystem::perms::all);
  }
  // Plants a symbolic link as the second user; false when it could not.
  bool PlantLink(const std::string& target, const char* name) {
    const std::string at = dir.File(name);
    return AsOtherUser(dir.path(), [&] {
      if (::symlink(target.c_str(), at.c_str()) != 0) ::_exit(1);
    });
  }

  ScratchDir dir;
  ScratchDir elsewhere;  // outside the company, where a followed link would write
  RunTimeErrors errors;
  std::vector<int> open_flags;  // of every open the layer made, in order
  HostCalls calls = [this] {
    HostCalls c = RealHostCalls();
    c.open = [this](const char* path, int flags, mode_t mode) {
      open_flags.push_back(flags);
      return ::open(path, flags, mode);
    };
    return c;
  }();
  HostDosFiles files{errors, dir.path().string(), {}, calls};
};

// A dangling link at a work file's name is taken for what it is: not a missing file, never
// opened through (its target is not made), and removed as a link.
TEST_F(LinksTest, AWorkFileIsCreatedNewAndNeverThroughALink) {
  const std::string target = elsewhere.File("planted");
  ASSERT_TRUE(PlantLink(target, "DATA.ZZZ"));
  for (const OpenMode mode : {OpenMode::New, OpenMode::Random}) {
    EXPECT_EQ(files.Open("DATA.ZZZ", mode), nullptr);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(target)))
        << "root made the link's target";
  }
  const Existence found = files.Exists("DATA.ZZZ");
  EXPECT_TRUE(found.Unreadable());
  EXPECT_TRUE(found.not_a_file);
  EXPECT_EQ(found.reason, kSymbolicLink);

  EXPECT_TRUE(files.Delete("DATA.ZZZ"));
  EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(dir.File("DATA.ZZZ"))));
  open_flags.clear();
  auto work = files.Open("DATA.ZZZ", OpenMode::New);
  ASSERT_NE(work, nullptr);
  ASSERT_EQ(open_flags.size(), 1u);
  EXPECT_EQ(open_flags[0] & (O_CREAT | O_EXCL | O_NOFOLLOW), O_CREAT | O_EXCL | O_NOFOLLOW);
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(dir.File("DATA.ZZZ"))));
  // Created new: a second opening of the same name is refused.
  EXPECT_EQ(files.Open("DATA.ZZZ", OpenMode::New), nullptr);
}

// A link under a data file's name (to a file only root may read) is not followed: told as a link;
// the folder that holds the data files may be a link.
TEST_F(LinksTest, ADataFileThatIsALinkIsNotFollowedButItsFolderMayBeOne) {
  const std::string secret = elsewhere.File("secret");
  WriteBytes(secret, "root's own");
  ::chmod(secret.c_str(), 0600);
  ASSERT_TRUE(PlantLink(secret, "CUSTOMER.MAS"));
  open_flags.clear();
  for (const OpenMode mode : {OpenMode::Input, OpenMode::RandomReadOnly, OpenMode::Random}) {
    const long before = errors.Count();
    EXPECT_EQ(files.Open("CUSTOMER.MAS", mode), nullptr);
    ASSERT_GT(errors.Count(), before);
    EXPECT_EQ(errors.Last().reason, kSymbolicLink);
  }
  EXPECT_EQ(files.Exists("CUSTOMER.MAS").reason, kSymbolicLink);
  for (const int flags : open_flags) EXPECT_TRUE(flags & O_NOFOLLOW);
  EXPECT_EQ(ReadBytes(secret), "root's own");

  std::filesystem::create_directory(elsewhere.File("books"));
  WriteBytes(elsewhere.File("books/CUSTOMER.MAS"), "the books");
  std::filesystem::create_directory_symlink(elsewhere.File("books"), dir.File("DATA"));
  EXPECT_TRUE(files.Exists("DATA\\CUSTOMER.MAS").There());
  EXPECT_NE(files.Open("DATA\\CUSTOMER.MAS", OpenMode::Input), nullptr);
}

// No rename, replace or link gives a data file's name to a link planted under a work name.
TEST_F(LinksTest, NoLinkIsPutInAFilesPlace) {
  WriteBytes(dir.File("DATA.MAS"), "the master");
  WriteBytes(elsewhere.File("planted"), "the second user's master");
  ASSERT_TRUE(PlantLink(elsewhere.File("planted"), "DATA.ZZZ"));
  EXPECT_FALSE(files.Replace("DATA.ZZZ", "DATA.MAS"));
  EXPECT_EQ(errors.Last().reason, kSymbolicLink);
  EXPECT_FALSE(files.Rename("DATA.ZZZ", "DATA.NEW"));
  EXPECT_FALSE(files.Link("DATA.ZZZ", "DATA.OLD"));
  EXPECT_FALSE(std::filesystem::is_symlink(std::filesystem::symlink_status(dir.File("DATA.MAS"))));
  EXPECT_EQ(ReadBytes(dir.File("DATA.MAS")), "the master");
  EXPECT_FALSE(FileThere(dir.File("DATA.NEW")));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(dir.File("DATA.OLD"))));
}

// Root's replace of the second user's file under root's umask 077: the new file and its backup
// (a copy where the host refuses links) are the second user's, with the old file's mode.
TEST_F(LinksTest, TheReplacedFilesPermissionsOwnerAndGroupCarryOver) {
  const mode_t umask_before = ::umask(077);
  for (const bool links : {true, false}) {
    SCOPED_TRACE(links ? "with hard links" : "without hard links");
    if (!links) calls.link = [](const char*, const char*) { return errno = EPERM, -1; };
    std::filesystem::remove(dir.File("DATA.OLD"));
    WriteBytes(dir.File("DATA.MAS"), "the old file");
    ASSERT_EQ(::chown(dir.File("DATA.MAS").c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(::chmod(dir.File("DATA.MAS").c_str(), 0640), 0);
    auto work = files.Open("DATA.ZZZ", OpenMode::New);
    ASSERT_NE(work, nullptr);
    ASSERT_TRUE(work->WriteRecord(1, Bytes("the new file")));
    const ReplacePlan plan{"DATA.MAS", "DATA.ZZZ", "DATA.OLD", BackupRule::MustBeFree, 12};
    ASSERT_EQ(DurableReplace(files, std::move(work), plan), ReplaceResult::Done);
    for (const char* name : {"DATA.MAS", "DATA.OLD"}) {
      struct stat st;
      ASSERT_EQ(::lstat(dir.File(name).c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0640u) << name;
      EXPECT_EQ(st.st_uid, kOtherUser) << name;
      EXPECT_EQ(st.st_gid, kOtherGroup) << name;
    }
    EXPECT_EQ(ReadBytes(dir.File("DATA.MAS")), "the new file");
  }
  ::umask(umask_before);
}

}  // namespace
}  // namespace velm::test
