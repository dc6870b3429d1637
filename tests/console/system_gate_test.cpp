// VELM.SYS loaded through the kit's gate: the data path, the customer word, the currency and
// the palette the display type chooses.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/system_gate.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

class LoadSystemFileTest : public ::testing::Test {
 protected:
  VirtualMachine vm;
  Kit kit{vm.machine};
  void SetUp() override { kit.ErrorTrap(); }
};

TEST_F(LoadSystemFileTest, LoadsAndDerives) {
  std::filesystem::create_directories(vm.dir.path() / "AR");
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes("AR\\ 87 \\", "C", "client", "\x9c "));
  // Only the system file in the current directory counts, never one in the data directory.
  WriteBytes(vm.File("AR/VELM.SYS"), "short");
  const SystemFile sys = LoadSystemFile(kit);
  EXPECT_EQ(sys.DataPathPrefix, "AR\\87\\");
  EXPECT_EQ(sys.CustomerWordCapitalised, "Client");
  EXPECT_EQ(kit.CurrencySymbol, "\x9c ");
  EXPECT_EQ(kit.MonoFlag, kFalse);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(kit.Palette[static_cast<std::size_t>(i)], i);
}

TEST_F(LoadSystemFileTest, DisplayTypeMSetsTheMonochromePalette) {
  const struct {
    const char* type;
    bool mono;
  } cases[] = {{"M", true}, {"m", false}, {" ", false}, {"C", false}};
  for (const auto& c : cases) {
    WriteBytes(vm.File("VELM.SYS"), SystemFileBytes("", c.type));
    LoadSystemFile(kit);
    EXPECT_EQ(kit.MonoFlag, c.mono ? kTrue : kFalse) << c.type;
    EXPECT_EQ(kit.Palette[9], c.mono ? 0 : 9);
    EXPECT_EQ(kit.Palette[11], c.mono ? 7 : 11);
    EXPECT_EQ(kit.Palette[12], c.mono ? 7 : 12);
    EXPECT_EQ(kit.Palette[14], c.mono ? 15 : 14);
    EXPECT_EQ(kit.Palette[1], 1);
  }
}

TEST_F(LoadSystemFileTest, LongerFilesLoadFromTheirFirst386Bytes) {
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes("DATA\\") + std::string(14, 'Z'));
  EXPECT_EQ(LoadSystemFile(kit).DataPathPrefix, "DATA\\");
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes("X\\"));
  EXPECT_EQ(LoadSystemFile(kit).DataPathPrefix, "X\\");
}

}  // namespace
}  // namespace velm::test
