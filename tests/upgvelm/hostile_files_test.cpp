// UPGVELM run by root on the old sample company in a folder a second user may write: every file
// it creates is created new and never through a link (the open flags, as the host-call table
// sees them), a link planted under a work file's name is removed and its target never made, and
// each converted file keeps the mode, owner and group of the file it replaces.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "console/runner.h"
#include "support/other_user.h"
#include "support/virtual_machine.h"
#include "tools/old_sample_company.h"
#include "tools/sample_company.h"
#include "upgvelm/upgvelm.h"
#include "upgvelm_fixture.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

TEST(HostileFiles, EveryFileIsCreatedNewNoLinkIsFollowedAndPermissionsCarryOver) {
  if (!RunningAsRoot()) GTEST_SKIP() << "the second user needs root";
  VirtualMachine vm;
  ScratchDir elsewhere;
  fs::permissions(elsewhere.path(), fs::perms::all);
  std::string error;
  ASSERT_TRUE(sample::WriteCompany(vm.dir.path().string(), sample::OldCompany(), error)) << error;
  for (const auto& f : sample::OldCompany()) {
    ASSERT_EQ(::chown(vm.File(f.path).c_str(), kOtherUser, kOtherGroup), 0) << f.path;
    ASSERT_EQ(::chmod(vm.File(f.path).c_str(), 0640), 0) << f.path;
  }
  fs::permissions(vm.dir.path() / "DATA", fs::perms::all);  // the second user's to write too
  // Links the second user planted under two work files' names, to where root would write.
  const std::vector<std::pair<std::string, std::string>> planted = {
      {vm.File("DATA/CUSTOMER.NEW"), elsewhere.File("master")},
      {vm.File("VELMNEW.SYS"), elsewhere.File("system")}};
  ASSERT_TRUE(AsOtherUser(vm.dir.path(), [&] {
    for (const auto& [link, target] : planted) {
      if (::symlink(target.c_str(), link.c_str()) != 0) ::_exit(1);
    }
  }));

  std::vector<std::pair<std::string, int>> opens;
  vm.calls.open = [&opens](const char* path, int flags, mode_t mode) {
    opens.emplace_back(path, flags);
    return ::open(path, flags, mode);
  };
  OptionOneOverTheOldCompany(vm.keys, "jan");
  const mode_t umask_before = ::umask(077);
  EXPECT_EQ(RunProgram(vm.machine, RunUpgvelm), 0) << Dump(vm.screen);
  ::umask(umask_before);

  for (const auto& [link, target] : planted) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "root wrote through " << link;
  }
  for (const auto& f : sample::OldCompanyConverted()) {
    EXPECT_EQ(ReadBytes(vm.File(f.path)), f.bytes) << f.path;
    struct stat st;
    ASSERT_EQ(::lstat(vm.File(f.path).c_str(), &st), 0) << f.path;
    EXPECT_TRUE(S_ISREG(st.st_mode)) << f.path;
    EXPECT_EQ(st.st_mode & 0777, 0640u) << f.path;
    EXPECT_EQ(st.st_uid, kOtherUser) << f.path;
    EXPECT_EQ(st.st_gid, kOtherGroup) << f.path;
  }
  // The lock file is the claim's own; every other file is created new, and no name is opened
  // through a link.
  for (const auto& [path, flags] : opens) {
    if (path.ends_with("/VELM.LCK") || (flags & O_DIRECTORY)) continue;
    EXPECT_TRUE(flags & O_NOFOLLOW) << path;
    EXPECT_TRUE(!(flags & O_CREAT) || (flags & O_EXCL)) << path;
  }
}

}  // namespace
}  // namespace velm::test
