// VELM.SYS: its layout, the derived values, the monochrome palette and the two refusal
// screens, which end the program after one key.
#include <gtest/gtest.h>

#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "datafiles/system_file.h"
#include "support/refusal_screens.h"
#include "support/virtual_machine.h"
#include "unpost/unpost.h"

namespace velm::test {
namespace {

TEST(SystemRecord, FieldsStandAtTheirOffsets) {
  std::string bytes(386, '.');
  const struct {
    std::size_t offset, width;
    std::string SystemRecord::*field;
  } texts[] = {{0, 30, &SystemRecord::CompanyName},      {30, 29, &SystemRecord::CompanyAddress1},
               {59, 29, &SystemRecord::CompanyAddress2},  {88, 25, &SystemRecord::CompanyCity},
               {113, 15, &SystemRecord::CompanyState},    {128, 10, &SystemRecord::CompanyZip},
               {138, 14, &SystemRecord::CompanyTelephone}, {152, 20, &SystemRecord::DataPath},
               {172, 1, &SystemRecord::DisplayType},      {173, 1, &SystemRecord::Option1},
               {174, 1, &SystemRecord::Option2},          {191, 1, &SystemRecord::DateOrder},
               {192, 2, &SystemRecord::CurrencySymbol},   {194, 30, &SystemRecord::StatementMessage1},
               {224, 30, &SystemRecord::StatementMessage2}, {254, 12, &SystemRecord::StatementTitle},
               {266, 30, &SystemRecord::PastDueMessage1}, {296, 30, &SystemRecord::PastDueMessage2},
               {350, 8, &SystemRecord::CustomerWord},     {358, 3, &SystemRecord::CustomerAbbrev},
               {361, 1, &SystemRecord::Option3},          {362, 24, &SystemRecord::SpareText}};
  char mark = 'A';
  for (const auto& t : texts) {
    for (std::size_t i = 0; i < t.width; ++i) bytes[t.offset + i] = mark;
    bytes[t.offset + t.width - 1] = '\xE9';  // a byte above 127 is carried as it is
    ++mark;
  }
  const double numbers[] = {1.5, -2.25, 3e10, 0.125, -7};
  const std::size_t number_offsets[] = {175, 183, 326, 334, 342};
  for (int i = 0; i < 5; ++i) {
    std::uint64_t bits;
    std::memcpy(&bits, &numbers[i], 8);
    for (std::size_t b = 0; b < 8; ++b) bytes[number_offsets[i] + b] = static_cast<char>(bits >> (8 * b));
  }
  const auto* raw = reinterpret_cast<const unsigned char*>(bytes.data());
  const SystemRecord r = DecodeSystemRecord(codec::Bytes(raw, bytes.size()));
  mark = 'A';
  for (const auto& t : texts) {
    EXPECT_EQ(r.*t.field, std::string(t.width - 1, mark) + "\xE9") << "offset " << t.offset;
    ++mark;
  }
  EXPECT_EQ(r.Setting1, 1.5);
  EXPECT_EQ(r.Setting2, -2.25);
  EXPECT_EQ(r.Setting3, 3e10);
  EXPECT_EQ(r.Setting4, 0.125);
  EXPECT_EQ(r.Setting5, -7);
  const auto again = EncodeSystemRecord(r);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(again.data()), again.size()), bytes);
}

TEST(SystemFile, DerivedValues) {
  EXPECT_EQ(DataPathPrefixOf("C:\\ MY AR \\         "), "C:\\MYAR\\");
  EXPECT_EQ(DataPathPrefixOf(std::string(20, ' ')), "");
  const struct {
    const char *word, *upper, *capitalised;
  } words[] = {{"CLIENT  ", "CLIENT", "Client"}, {"client  ", "CLIENT", "Client"}, {"CUSTOMER", "CUSTOMER", "Customer"},
               {"        ", "", ""},               {" pat\x82  ", "PAT\x82", "Pat\x82"}};
  for (const auto& w : words) {
    EXPECT_EQ(CustomerWordUpperOf(w.word), w.upper) << w.word;
    EXPECT_EQ(CapitalisedOf(CustomerWordUpperOf(w.word)), w.capitalised) << w.word;
  }
}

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

// The refusal screens, in either program that loads the system file.
struct Refusal {
  const char* name;
  std::string file;  // VELM.SYS contents; "missing" for none
  RefusalScreenText screen;
  friend void PrintTo(const Refusal& r, std::ostream* os) { *os << r.name; }
};

class RefusalScreen : public ::testing::TestWithParam<std::tuple<Refusal, MainLine>> {};

TEST_P(RefusalScreen, ShowsItsLinesWaitsForAKeyAndEnds) {
  const auto& [refusal, main_line] = GetParam();
  VirtualMachine vm;
  if (refusal.file != "missing") WriteBytes(vm.File("VELM.SYS"), refusal.file);
  const std::string before = refusal.file == "missing" ? "" : ReadBytes(vm.File("VELM.SYS"));
  struct Probe : KeySource {
    VirtualMachine* vm;
    const Refusal* refusal;
    int waits = 0;
    Key WaitForKey() override {
      ++waits;
      const TextScreen& s = vm->screen;
      for (int r = 1; r <= 25; ++r) {
        std::string expected(80, ' ');
        for (const auto& [row, text] : refusal->screen.rows)
          if (row == r) expected.replace(19, text.size(), text);
        EXPECT_TRUE(CellsAre(s, r, 1, expected, 15, 0)) << Dump(s);
      }
      EXPECT_EQ(s.Border(), 0);
      EXPECT_EQ(s.CursorRow(), refusal->screen.cursor_row);
      EXPECT_EQ(s.CursorCol(), refusal->screen.cursor_col);
      return key::kEsc;
    }
  } probe;
  probe.vm = &vm;
  probe.refusal = &refusal;
  Machine m{vm.errors, vm.screen, probe, vm.host_files};
  EXPECT_EQ(RunProgram(m, main_line), 1);
  EXPECT_EQ(probe.waits, 1);
  // Nothing is created or changed.
  if (refusal.file == "missing") {
    EXPECT_TRUE(Names(vm.dir.path()).empty());
  } else {
    EXPECT_EQ(ReadBytes(vm.File("VELM.SYS")), before);
  }
}

const Refusal kMissing{"Missing", "missing", kMissingSystemFileScreen};
const Refusal kOld{"OldVersion", std::string(168, 'x'), kOldSystemFileScreen};
Refusal Named(Refusal r, const char* name, std::string file) {
  r.name = name;
  r.file = std::move(file);
  return r;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, RefusalScreen,
    ::testing::Combine(::testing::Values(kMissing, kOld, Named(kOld, "Empty", ""),
                                         Named(kOld, "OneShort", std::string(385, ' '))),
                       ::testing::Values(&RunAcctpurg, &RunUnpost)),
    [](const auto& p) {
      return std::string(std::get<0>(p.param).name) + (std::get<1>(p.param) == &RunAcctpurg ? "Acctpurg" : "Unpost");
    });

}  // namespace
}  // namespace velm::test
