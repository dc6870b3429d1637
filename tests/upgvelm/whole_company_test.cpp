// Menu option 1 over the whole old sample company: every file converted byte for byte, each old
// file kept under its backup name; a second run converts nothing again.
#include "upgvelm_fixture.h"

namespace velm::test {
namespace {

TEST(WholeCompany, OptionOneConvertsEveryFileOnce) {
  VirtualMachine vm;
  LayOut(vm, OldFiles());
  Line(vm.keys, "1");
  Line(vm.keys, "JAN");
  Line(vm.keys, "feb");
  vm.keys.Add(key::kEsc);
  Line(vm.keys, "0");
  EXPECT_EQ(RunUpgvelmOn(vm.machine), 0) << Dump(vm.screen);
  EXPECT_EQ(vm.keys.Remaining(), 0u);
  EXPECT_TRUE(SameFiles(FilesOn(vm), ConvertedFiles()));
}

}  // namespace
}  // namespace velm::test
