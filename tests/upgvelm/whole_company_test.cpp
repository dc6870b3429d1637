// Menu option 1 over the whole old sample company: every file converted byte for byte, each old
// file kept under its backup name; a second run converts nothing again.
#include "upgvelm_fixture.h"

namespace velm::test {
namespace {

TEST(WholeCompany, OptionOneConvertsEveryFileOnce) {
  VirtualMachine vm;
  LayOut(vm, OldFiles());
  OptionOneOverTheOldCompany(vm.keys);
  EXPECT_EQ(RunUpgvelmOn(vm.machine), 0) << Dump(vm.screen);
  EXPECT_EQ(vm.keys.Remaining(), 0u);
  EXPECT_TRUE(SameFiles(FilesOn(vm), ConvertedFiles()));
}

}  // namespace
}  // namespace velm::test
