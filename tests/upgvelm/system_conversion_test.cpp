// The system file at UPGVELM's start: an old VELM.SYS converted and kept as VELMSYS.OLD, a 3.00
// one loaded after its notice, and the files that are neither refused without a change.
#include <cerrno>

#include "datafiles/old_layouts.h"
#include "tools/old_records.h"
#include "upgvelm_fixture.h"

namespace velm::test {
namespace {

constexpr int kYellow = 14, kBlue = 1, kBrightWhite = 15, kBlack = 0, kWhite = 7;

SystemRecord OldValues(std::string data_path, std::string display_type) {
  SystemRecord r;
  r.CompanyName = "Harbour Lane Hardware Co.";  // all 25 characters the old field has
  r.CompanyAddress1 = "14 Harbour Lane";
  r.CompanyCity = "Port Ellis";
  r.CompanyState = "ME";
  r.CompanyZip = "04101";
  r.CompanyTelephone = "(207) 555-0142";
  r.DataPath = std::move(data_path);
  r.DisplayType = std::move(display_type);
  r.Option1 = "Y";
  r.Option2 = "N";
  r.Setting1 = 1.0;
  r.Setting2 = 0;
  return r;
}

ByteString OldSystemFile(std::string data_path, std::string display_type) {
  return AsString(sample::EncodeOldSystemRecord(OldValues(std::move(data_path), std::move(display_type))));
}

TEST(SystemFileConversion, AnOldOneIsConvertedAndItsColoursTakeEffect) {
  VirtualMachine vm;
  const ByteString old = OldSystemFile("C:\\AR\\", "M");
  WriteBytes(vm.File("VELM.SYS"), old);
  Script script;
  script.Check([&] { EXPECT_TRUE(ScreenIs(vm.screen, MenuTexts(), kBrightWhite, kBlack)); }).Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  const ByteString now = ReadBytes(vm.File("VELM.SYS"));
  ASSERT_EQ(now.size(), 386u);
  EXPECT_EQ(now.substr(0, 30), "Harbour Lane Hardware Co.     ");
  EXPECT_EQ(now.substr(113, 15), "ME             ");
  EXPECT_EQ(now.substr(152, 20), "C:\\AR\\              ");
  EXPECT_EQ(now.substr(175, 8), std::string("\0\0\0\0\0\0\xF0\x3F", 8));  // Setting1, 1.0
  EXPECT_EQ(now.substr(254, 12), "STATEMENT   ");
  EXPECT_EQ(now, AsString(ConvertOldSystemRecord(AsBytes(old))));
  EXPECT_EQ(ReadBytes(vm.File("VELMSYS.OLD")), old);
  EXPECT_EQ(Names(vm.dir.path()), (std::vector<std::string>{"VELM.SYS", "VELMSYS.OLD"}));
}

// The data path of the old record is the one the steps use, and a 400-byte file of an old record
// is converted from its first 168 bytes and kept whole.
TEST(SystemFileConversion, ALongerOldOneIsConvertedFromItsFirstRecord) {
  VirtualMachine vm;
  LayOut(vm, OldFiles());
  const ByteString longer = OldFiles().at("VELM.SYS") + ByteString(232, ' ');
  WriteBytes(vm.File("VELM.SYS"), longer);
  Script script;
  script.Line("2").Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  Files expected = Converted(OldFiles(), {Unit::System, Unit::Customer});
  expected["VELMSYS.OLD"] = longer;
  EXPECT_TRUE(SameFiles(FilesOn(vm), expected));
}

struct NoticeCase {
  const char* what;
  ByteString system_file;
};

void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.what; }

class CurrentSystemFileTest : public ::testing::TestWithParam<NoticeCase> {};

// 386 bytes, or longer ones whose first 386 bytes are plainly a 3.00 record (converting them as old
// would take the data path from the middle of the company's telephone number).
TEST_P(CurrentSystemFileTest, ShowsTheNoticeAndWritesNothing) {
  VirtualMachine vm;
  LayOut(vm, OldFiles());
  WriteBytes(vm.File("VELM.SYS"), GetParam().system_file);
  const Files before = FilesOn(vm);
  Script script;
  script.Check([&] {
    EXPECT_TRUE(ScreenIs(vm.screen,
                         {{1, 10, "System File Already Converted."}, {2, 10, "ENTER to CONTINUE ..."}},
                         kWhite, kBlack));
    EXPECT_EQ(vm.screen.CursorRow(), 2);
    EXPECT_EQ(vm.screen.CursorCol(), 31);
  });
  script.Line("").Check([&] { EXPECT_EQ(vm.screen.Text(7, 28, 15), "0 - EXIT to DOS"); }).Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  EXPECT_TRUE(SameFiles(FilesOn(vm), before));
}

INSTANTIATE_TEST_SUITE_P(Sizes, CurrentSystemFileTest,
                         ::testing::Values(NoticeCase{"of_386_bytes", CurrentSystemFile()},
                                           NoticeCase{"of_400_bytes",
                                                      CurrentSystemFile() + ByteString(14, 'x')}));

struct RefusedCase {
  const char* what;
  std::optional<ByteString> system_file;
  std::vector<Placed> screen;
  int cursor_row, cursor_col;
  int open_fails = 0;  // the host fails the opening of VELM.SYS with this error
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.what; }

class RefusedSystemFile : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedSystemFile, ShowsItsScreenAndEndsWithoutAChange) {
  const RefusedCase& c = GetParam();
  VirtualMachine vm;
  if (c.system_file) WriteBytes(vm.File("VELM.SYS"), *c.system_file);
  if (c.open_fails != 0) FailOpens(vm, "/VELM.SYS", c.open_fails);
  Script script;
  script.Check([&] {
    EXPECT_TRUE(ScreenIs(vm.screen, c.screen, kBrightWhite, kBlack));
    EXPECT_EQ(vm.screen.CursorRow(), c.cursor_row);
    EXPECT_EQ(vm.screen.CursorCol(), c.cursor_col);
  });
  script.Add(key::kEsc);
  EXPECT_EQ(RunWith(vm, script), 1);
  EXPECT_TRUE(ScreenIs(vm.screen, {}, kBrightWhite, kBlack));
  const std::vector<std::string> names =
      c.system_file ? std::vector<std::string>{"VELM.SYS"} : std::vector<std::string>{};
  EXPECT_EQ(Names(vm.dir.path()), names);
  if (c.system_file) {
    EXPECT_EQ(ReadBytes(vm.File("VELM.SYS")), *c.system_file);
  }
}

const std::vector<Placed> kTooShort = {{7, 20, "The SYSTEM file is too short to be a"},
                                       {8, 20, "SYSTEM file of any version of VELM."},
                                       {9, 20, "Nothing has been changed."},
                                       {11, 20, "Key to CONTINUE ..."}};

INSTANTIATE_TEST_SUITE_P(
    Files, RefusedSystemFile,
    ::testing::Values(
        RefusedCase{"missing",
                    std::nullopt,
                    {{7, 20, "A SYSTEM file has not been found!!"}, {9, 20, "Key to CONTINUE ..."}},
                    10,
                    1},
        RefusedCase{"empty", ByteString(), kTooShort, 12, 1},
        RefusedCase{"of_167_bytes", OldSystemFile("DATA\\", "C").substr(0, 167), kTooShort, 12, 1},
        // There, but the host does not open it: not a missing file, and nothing is converted.
        RefusedCase{"not_opened",
                    OldSystemFile("DATA\\", "C"),
                    {{7, 20, "The SYSTEM file could not be read!!"},
                     {8, 20, "VELM.SYS: Permission denied."},
                     {9, 20, "Nothing has been changed."},
                     {10, 20, "Check the disk, then try again."},
                     {12, 20, "Key to CONTINUE ..."}},
                    13,
                    1,
                    EACCES}));

// VELMSYS.OLD in the way: VELM.SYS stays as it is, the operator is told which file is in the way,
// and the run goes on with the values of the old record (its data path and colours).
TEST(SystemFileConversion, ABackupInTheWayLeavesItAsItWasAndTheRunGoesOn) {
  VirtualMachine vm;
  LayOut(vm, OldFiles());
  WriteBytes(vm.File("VELMSYS.OLD"), "an earlier backup");
  Script script;
  script.Check([&] {
    EXPECT_TRUE(ScreenIs(vm.screen,
                         RefusalTexts("VELMSYS.OLD Already Exists.", "VELM.SYS Has Not Been Converted.",
                                      {"Move VELMSYS.OLD Away, Then Run UPGVELM Again."}),
                         kYellow, kBlue));
    EXPECT_GT(vm.screen.PendingBells(), 0);
  });
  script.Add(key::kEnter).Check([&] { EXPECT_TRUE(ScreenIs(vm.screen, MenuTexts(), kYellow, kBlue)); });
  script.Line("2").Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  Files expected = Converted(OldFiles(), {Unit::Customer});
  expected["VELMSYS.OLD"] = "an earlier backup";
  EXPECT_TRUE(SameFiles(FilesOn(vm), expected));
}

// A work file left by a run that did not finish is emptied first: the new VELM.SYS holds the one
// record and nothing of it.
TEST(SystemFileConversion, ALeftoverWorkFileIsEmptiedFirst) {
  VirtualMachine vm;
  LayOut(vm, OldFiles());
  WriteBytes(vm.File("VELMNEW.SYS"), ByteString(1000, 'Z'));
  Script script;
  script.Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  EXPECT_TRUE(SameFiles(FilesOn(vm), Converted(OldFiles(), {Unit::System})));
}

}  // namespace
}  // namespace velm::test
