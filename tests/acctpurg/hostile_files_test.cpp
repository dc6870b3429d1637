// ACCTPURG run by root in a folder a second user may write: links the second user planted under
// the work file's name or the master's are never followed, and the new master keeps the mode,
// owner and group of the one it replaces whatever root's umask.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "customer_fixture.h"
#include "support/other_user.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// The keys of a run that keeps every customer of the master (X at the first).
void KeepEveryone(VirtualMachine& vm) {
  for (const Key k : {Key('Y'), Key(key::kEnter), Key('X'), Key(key::kEnter)}) vm.keys.Add(k);
}

TEST(HostileFiles, AWorkFileLinkIsRemovedNeverFollowedAndTheMasterKeepsItsPermissions) {
  if (!RunningAsRoot()) GTEST_SKIP() << "the second user needs root";
  VirtualMachine vm;
  ScratchDir elsewhere;
  fs::permissions(elsewhere.path(), fs::perms::all);
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes());
  WriteBytes(vm.File("CUSTOMER.MAS"), StoredMaster(3));
  ASSERT_EQ(::chown(vm.File("CUSTOMER.MAS").c_str(), kOtherUser, kOtherGroup), 0);
  ASSERT_EQ(::chmod(vm.File("CUSTOMER.MAS").c_str(), 0660), 0);
  const std::string target = elsewhere.File("made-by-root");
  const std::string link = vm.File("CUSTOMER.ZZZ");
  ASSERT_TRUE(AsOtherUser(vm.dir.path(), [&] {
    if (::symlink(target.c_str(), link.c_str()) != 0) ::_exit(1);
  }));
  KeepEveryone(vm);
  const mode_t umask_before = ::umask(077);
  EXPECT_EQ(RunProgram(vm.machine, RunAcctpurg), 0);
  ::umask(umask_before);
  EXPECT_FALSE(fs::exists(fs::symlink_status(target))) << "root wrote through the planted link";
  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.MAS")), RewrittenMaster(Range(1, 3)));
  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.OLD")), StoredMaster(3));
  for (const char* name : {"CUSTOMER.MAS", "CUSTOMER.OLD"}) {
    struct stat st;
    ASSERT_EQ(::lstat(vm.File(name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << name;
    EXPECT_EQ(st.st_mode & 0777, 0660u) << name;
    EXPECT_EQ(st.st_uid, kOtherUser) << name;
    EXPECT_EQ(st.st_gid, kOtherGroup) << name;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
}

// A link in the master's place (to a file only root may read) is told as such: nothing is read
// through it, nothing written.
TEST(HostileFiles, AMasterThatIsALinkIsToldAsOne) {
  if (!RunningAsRoot()) GTEST_SKIP() << "the second user needs root";
  VirtualMachine vm;
  ScratchDir elsewhere;
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes());
  const std::string secret = elsewhere.File("root-only");
  WriteBytes(secret, StoredMaster(2));
  ::chmod(secret.c_str(), 0600);
  const std::string master = vm.File("CUSTOMER.MAS");
  ASSERT_TRUE(AsOtherUser(vm.dir.path(), [&] {
    if (::symlink(secret.c_str(), master.c_str()) != 0) ::_exit(1);
  }));
  vm.keys.Add(key::kEnter);
  EXPECT_EQ(RunProgram(vm.machine, RunAcctpurg), 1);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(master)));
  EXPECT_EQ(ReadBytes(secret), StoredMaster(2));
  EXPECT_FALSE(fs::exists(fs::symlink_status(vm.File("CUSTOMER.ZZZ"))));
  EXPECT_FALSE(fs::exists(fs::symlink_status(vm.File("CUSTOMER.OLD"))));
}

}  // namespace
}  // namespace velm::test
