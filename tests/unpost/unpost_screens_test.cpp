// UNPOST's screens in-process: the start-up refusals, the record screen cell by cell in colour
// and monochrome, the record number field's keys, and the record loop's answers and refusals.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/chooser.h"
#include "unpost/record_screen.h"
#include "unpost_fixture.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// What the record number field shows in its places while no digit stands there: character 176, a
// shade block in the PC character set. The ESC cases below expect it.
const std::string kShades4(4, static_cast<char>(176));
const std::string kBlankRow(80, ' ');

// --- Start-up ---

struct MissingCase {
  // The name serves twice: as the suffix of the generated test name, which must be letters and
  // digits, and as what a failure prints.
  const char* name;
  std::vector<const char*> missing;  // of kCompanyFiles
  // Row and text of each message line. Rows count from 1, and all lines of a case start in the
  // same column, col.
  std::vector<std::pair<int, const char*>> lines;
  int col;
  // Where the cursor waits: just after the last line's text. In the first case "Key to CONTINUE
  // ..." has 19 characters and starts in column 20, so the cursor stands in column 39.
  int cursor_row, cursor_col;
};
// GoogleTest finds this by argument lookup and prints the case by name; without it a failure would
// show the struct as raw bytes.
void PrintTo(const MissingCase& c, std::ostream* os) { *os << c.name; }

class MissingFileTest : public ::testing::TestWithParam<MissingCase> {};

TEST_P(MissingFileTest, ShowsItsLinesAndEndsAfterAnyKey) {
  const MissingCase& c = GetParam();
  CompanyFiles files;
  for (const char* name : c.missing) {
    if (std::string_view(name) == "SUMMARY.CAT") files.summary.reset();
    if (std::string_view(name) == "CUSTOMER.MAS") files.customers.reset();
    if (std::string_view(name) == "TRANS.CAT") files.categories.reset();
  }
  UnpostMachine m(files);
  m.Add({key::kEsc});  // any key ends the program there, ESC included
  EXPECT_EQ(m.Run(), 1);
  ASSERT_EQ(m.keys.seen.size(), 1u);
  const TextScreen& s = m.At(0);
  std::vector<Placed> expected;
  for (const auto& [row, text] : c.lines) expected.push_back({row, c.col, text});
  EXPECT_EQ(Dump(s), LaidOut(expected));
  EXPECT_TRUE(CellsAre(s, c.lines[0].first, c.col, c.lines[0].second, 14, 1));
  EXPECT_EQ(s.CursorRow(), c.cursor_row);
  EXPECT_EQ(s.CursorCol(), c.cursor_col);
  EXPECT_EQ(m.vm.screen.TakeBells(), 1);
  EXPECT_TRUE(ScreenIsBlank(m.vm.screen));
  EXPECT_EQ(m.vm.screen.At(1, 1).bg, 1);
  EXPECT_EQ(CompanyNow(m.vm), CompanyOf(files)) << "nothing is created or changed";
}

// The cases fix the order of the checks. The first lacks all three files and shows the summary
// message alone, the second lacks two and shows the customer message, so the order is SUMMARY.CAT,
// CUSTOMER.MAS, TRANS.CAT.
INSTANTIATE_TEST_SUITE_P(StartUp, MissingFileTest,
                         ::testing::Values(
                             // Before it looks for the others.
                             MissingCase{"SummaryFile",
                                         {"SUMMARY.CAT", "CUSTOMER.MAS", "TRANS.CAT"},
                                         {{7, "A SUMMARY file has not been found!"},
                                          {8, "Transactions cannot be unposted."},
                                          {10, "Key to CONTINUE ..."}},
                                         20,
                                         10,
                                         39},
                             MissingCase{"CustomerFile",
                                         {"CUSTOMER.MAS", "TRANS.CAT"},
                                         {{1, "A Customer File Has Not Been Found!!  There must"},
                                          {2, "be customers on file before transactions can be"},
                                          {3, "unposted.  Key to CONTINUE ..."}},
                                         15,
                                         3,
                                         45},
                             MissingCase{"TransCategoryFile",
                                         {"TRANS.CAT"},
                                         {{7, "A Transaction Category File Has Not Been Found!!"},
                                          {8, "This file must be present before transactions can"},
                                          {9, "be unposted.  Key to CONTINUE ..."}},
                                         15,
                                         9,
                                         48}),
                         [](const auto& p) { return std::string(p.param.name); });

// Record numbers are held in 16 signed bits (CurrentRecord is an int16_t), whose largest value is
// 32767. One record more must end the program with a message before a number can overflow.
TEST(UnpostStartUp, MoreThan32767TransactionsOrCustomersAreRefused) {
  for (const char* which : {"customers", "transactions"}) {
    CompanyFiles files;
    // A reference to the string inside files, so the resize below changes the file that the
    // machine is then given. It has to happen before the UnpostMachine is built.
    std::string& big = std::string_view(which) == "customers" ? *files.customers : *files.transactions;
    const std::size_t length =
        std::string_view(which) == "customers" ? kCustomerRecordLength : kTransactionRecordLength;
    // 32768 is the smallest count that must be refused. The records already there stay, and the
    // rest of the file is spaces.
    big.resize(32768 * length, ' ');
    UnpostMachine m(files);
    m.Type("jan");
    // The first ENTER takes the file name, the second answers the message. Without the refusal the
    // second would go to the record number field, and the run would end without an exit code.
    m.Add({key::kEnter, key::kEnter});
    EXPECT_EQ(m.Run(), 1) << which;
    const std::string first = std::string_view(which) == "customers"
                                  ? "The Customer File Holds More Than 32,767 Records!!!"
                                  : "The Transaction File Holds More Than 32,767 Records!!!";
    // The column comes from the length of the first line, and the two shorter lines start in that
    // same column instead of being centred themselves.
    const int col = Kit::CentreColumn(static_cast<int>(first.size()));
    EXPECT_TRUE(CellsAre(m.Last(), 7, col, first, 14, 1)) << Dump(m.Last());
    EXPECT_TRUE(CellsAre(m.Last(), 8, col, "Nothing Has Been Changed.", 14, 1));
    EXPECT_TRUE(CellsAre(m.Last(), 9, col, "Key to CONTINUE ...", 14, 1));
    EXPECT_EQ(CompanyNow(m.vm), CompanyOf(files));
  }
}

TEST(UnpostStartUp, EscAtTheChooserEnds) {
  UnpostMachine m;
  m.Add({key::kEsc});
  EXPECT_EQ(m.Run(), 0);
  EXPECT_TRUE(CellsAre(m.At(0), 7, 5, "Name of Transaction Data File (ENTER for Directory): ", 14, 1));
  EXPECT_TRUE(CellsAre(m.At(0), 24, 30, "ESC To EXIT", 14, 1));
  EXPECT_TRUE(m.At(0).CursorVisible());
  EXPECT_TRUE(ScreenIsBlank(m.vm.screen));
}

// --- The record screen ---

struct Display {
  const char* name;
  const char* display_type;
  // The screen attributes that depend on the display type. The entered values are expected in
  // colour 15 on both displays, so that number is written out in the test.
  int frame_fg, bg, normal_fg, highlight_bg, border;
};
void PrintTo(const Display& d, std::ostream* os) { *os << d.name; }

class RecordScreenTest : public ::testing::TestWithParam<Display> {};

// The waits are numbered by the keys: 0 to 3 for j, a, n and ENTER, 4 for the record number field,
// 5 for the question. The script ends there, which makes six copies of the screen.
TEST_P(RecordScreenTest, CellByCell) {
  const Display& d = GetParam();
  CompanyFiles files;
  files.system = SystemFileBytes("DATA\\", d.display_type);
  UnpostMachine m(files);
  m.Type("jan");
  m.Add({key::kEnter, key::kEnter});
  // Run gives an optional, so this asks whether there is an exit code at all. A program that ended
  // with code 0 would fail it, because an optional holding 0 is still true.
  EXPECT_FALSE(m.Run()) << "it waits at the question";
  ASSERT_EQ(m.keys.seen.size(), 6u);

  // The empty screen, as the record number field waits.
  const TextScreen& s = m.At(4);
  EXPECT_TRUE(CellsAre(s, 4, 30, "UNPOST TRANSACTIONS", d.normal_fg, d.bg));
  // The frame is drawn with half blocks: 220 along the top, 223 along the bottom, 221 and 222 down
  // the sides. It is 50 wide from column 17, so its right side stands in column 17 + 50 - 1 = 66.
  EXPECT_TRUE(CellsAre(s, 5, 17, std::string(50, static_cast<char>(220)), d.frame_fg, d.bg));
  EXPECT_TRUE(CellsAre(s, 16, 17, std::string(50, static_cast<char>(223)), d.frame_fg, d.bg));
  for (int row = 6; row <= 15; ++row) {
    EXPECT_TRUE(CellsAre(s, row, 17, std::string(1, static_cast<char>(221)), d.frame_fg, d.bg)) << row;
    EXPECT_TRUE(CellsAre(s, row, 66, std::string(1, static_cast<char>(222)), d.frame_fg, d.bg)) << row;
  }
  // Row and column of each label. The space at the end of a label is checked with it, and the
  // value mostly follows at once: "Record No: " has 11 characters from column 19, so the number
  // starts in column 30.
  const std::pair<std::pair<int, int>, const char*> labels[] = {
      {{7, 19}, "Record No: "},    {{8, 19}, "Customer ID: "}, {{9, 19}, "Date: "},
      {{10, 19}, "Description: "}, {{11, 19}, "Comment: "},    {{12, 19}, "Summary Category: "},
      {{13, 19}, "Billed: "},      {{14, 19}, "Amount: "},     {{14, 46}, "Sales Tax "},
  };
  for (const auto& [at, text] : labels)
    EXPECT_TRUE(CellsAre(s, at.first, at.second, text, d.normal_fg, d.bg)) << text;
  EXPECT_TRUE(CellsAre(s, 17, 19, "ESC to EXIT", d.normal_fg, d.bg));
  // The number of the last record is offered in the highlight colour while the field waits; once
  // it is entered, the copy at the question shows it on the plain background.
  EXPECT_TRUE(CellsAre(s, 7, 30, " 12", 15, d.highlight_bg));
  EXPECT_TRUE(CellsAre(s, 20, 24, "The Last Record On File Is No. 12", d.normal_fg, d.bg));
  // Columns 32 to 65, from the place of the customer ID to just inside the frame: no record is
  // shown before its number has been entered.
  EXPECT_EQ(s.RowText(8).substr(31, 34), std::string(34, ' '));
  // The line above starts in column 24 and has 33 characters, so it ends in column 56. Columns 57
  // to 80 must be empty, with nothing printed after the number.
  EXPECT_EQ(s.RowText(20).substr(56), std::string(24, ' '));
  EXPECT_EQ(s.Border(), d.border);

  // Record 12 shown, and the question.
  const TextScreen& q = m.Last();
  EXPECT_TRUE(CellsAre(q, 7, 30, " 12", 15, d.bg));
  // Text fields are shown at their full width, here 12 places, so the value of a longer record
  // shown earlier would be overwritten.
  EXPECT_TRUE(CellsAre(q, 8, 32, "C-300       ", 15, d.bg));
  EXPECT_TRUE(CellsAre(q, 9, 25, "03/15/87", 15, d.bg));
  EXPECT_TRUE(CellsAre(q, 10, 32, "Lumber, 2x4 studs             ", 15, d.bg));
  EXPECT_TRUE(CellsAre(q, 11, 32, "Keep this comment             ", 15, d.bg));
  EXPECT_TRUE(CellsAre(q, 12, 37, "10", 15, d.bg));
  EXPECT_TRUE(CellsAre(q, 13, 27, "NO", 15, d.bg));
  // Amounts stand right-aligned in eight places with two decimals.
  EXPECT_TRUE(CellsAre(q, 14, 27, "  112.00", 15, d.bg));
  EXPECT_TRUE(CellsAre(q, 14, 57, "    6.00", 15, d.bg));
  EXPECT_TRUE(CellsAre(q, 17, 19, "Unpost This Transaction (Y or N): ", 15, d.bg));
  // N is offered, so ENTER alone leaves the record as it is. The question has 34 characters from
  // column 19, which puts the answer and the cursor in column 53.
  EXPECT_TRUE(CellsAre(q, 17, 53, "N", 15, d.highlight_bg));
  EXPECT_TRUE(q.CursorVisible());
  EXPECT_EQ(q.CursorRow(), 17);
  EXPECT_EQ(q.CursorCol(), 53);
}

// On the monochrome display the plain and the highlight background are both 0, so it takes the
// colour case to show that the field and the answer are highlighted.
INSTANTIATE_TEST_SUITE_P(Displays, RecordScreenTest,
                         ::testing::Values(Display{"Colour", "C", 12, 1, 14, 3, 9},
                                           Display{"Monochrome", "M", 7, 0, 15, 0, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- The record number field ---

struct FieldCase {
  const char* name;
  std::vector<Key> keys;
  std::int16_t record;  // CurrentRecord afterwards
  bool esc;
  // Compared with five cells from column 30, since a number too wide for its three places is shown
  // in full after a percent sign: 1234 becomes "%1234".
  std::string shown;    // the field's four places afterwards
  int fg;               // of the first shown place
};
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class RecordNumberFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Calls the field directly, without the program around it. It starts from record 12, so a case
// that ends with 12 shows that the offered number was kept.
TEST_P(RecordNumberFieldTest, Keys) {
  const FieldCase& c = GetParam();
  VirtualMachine vm;
  Kit kit(vm.machine);
  for (Key k : c.keys) vm.keys.Add(k);
  UnpostRun run;
  run.CurrentRecord = 12;
  RecordNumberField(kit, run);
  EXPECT_EQ(run.CurrentRecord, c.record);
  // ESC is reported through the flag and leaves CurrentRecord alone, even when a digit had been
  // typed before it.
  EXPECT_EQ(kit.EscFlag != kFalse, c.esc);
  EXPECT_EQ(TextAt(vm.screen, 7, 30, 5), c.shown);
  EXPECT_EQ(vm.screen.At(7, 30).fg, c.fg);
  // The field must take all the scripted keys; a key left over would mean that it returned too
  // early.
  EXPECT_EQ(vm.keys.Remaining(), 0u);
}

// ENTER alone keeps 12, but Backspace as the first key empties the entry, which then counts as 0.
// Of 1 2 3 4 5 the fifth digit is dropped, so a Backspace after them removes the 4 and leaves 123.
INSTANTIATE_TEST_SUITE_P(
    Field, RecordNumberFieldTest,
    ::testing::Values(
        FieldCase{"EnterKeeps", {key::kEnter}, 12, false, " 12  ", 15},
        FieldCase{"FourDigitsKept", {'1', '2', '3', '4', '5', key::kEnter}, 1234, false, "%1234", 15},
        FieldCase{"BackspaceThenEnter",
                  {'1', '2', '3', '4', '5', key::kBackspace, key::kEnter},
                  123,
                  false,
                  "123  ",
                  15},
        FieldCase{"LettersAndKeysIgnored",
                  {'a', '.', '-', key::Up(), key::kTab, '7', key::kEnter},
                  7,
                  false,
                  "  7  ",
                  15},
        FieldCase{"EmptyEntryIsZero", {key::kBackspace, key::kEnter}, 0, false, "  0  ", 15},
        FieldCase{"EscFirst", {key::kEsc}, 12, true, kShades4 + " ", 11},
        FieldCase{"EscAfterTyping", {'7', key::kEsc}, 12, true, "7" + kShades4.substr(0, 3) + " ", 15}),
    [](const auto& p) { return std::string(p.param.name); });

// --- The record loop ---

// Types the record number and ENTER.
void Record(UnpostMachine& m, const char* number) {
  m.Type(number);
  m.Add({key::kEnter});
}
// Uses up waits 0 to 3, so in the tests below At(4) is the first wait of the record number field.
UnpostMachine& Chosen(UnpostMachine& m) {
  m.Type("jan");
  m.Add({key::kEnter});
  return m;
}

// The waits: 4 and 5 take "0" and ENTER, 6 is the field again, 6 to 8 take "13" and ENTER, 9 is
// the message that x answers, and 10 is the field once more.
TEST(RecordLoop, ZeroRedrawsAndANumberPastTheEndIsNotFound) {
  UnpostMachine m;
  Chosen(m);
  Record(m, "0");
  Record(m, "13");
  m.Add({'x'});
  EXPECT_FALSE(m.Run());
  // 0: the screen again, 0 in the field, no message.
  const TextScreen& zero = m.At(6);
  // The field offers the 0 that was entered and does not go back to 12, as it does after the
  // message for 13.
  EXPECT_TRUE(CellsAre(zero, 7, 30, "  0", 15, 3)) << Dump(zero);
  EXPECT_EQ(zero.RowText(2), kBlankRow);
  EXPECT_EQ(zero.RowText(8).substr(31, 12), std::string(12, ' '));
  // 13: the message, then 12 offered again.
  const TextScreen& message = m.At(9);
  EXPECT_TRUE(CellsAre(message, 2, 22, "RECORD NOT FOUND ... Key to CONTINUE", 15, 1)) << Dump(message);
  EXPECT_TRUE(CellsAre(m.Last(), 7, 30, " 12", 15, 3));
  EXPECT_EQ(m.Last().RowText(2), kBlankRow);
}

struct RefusalCase {
  const char* name;
  const char* record;
  const char* message;
  // Shows that the record was put on the screen before it was refused.
  const char* billed;  // what stands beside "Billed: "
};
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, RefusedAndTheLastRecordOfferedAgain) {
  const RefusalCase& c = GetParam();
  CompanyFiles files;
  UnpostMachine m(files);
  Chosen(m);
  Record(m, c.record);
  m.Add({'x'});
  EXPECT_FALSE(m.Run());
  // The last copy is the field waiting again, so the one before it is the message, taken as x was
  // about to answer it.
  const TextScreen& message = m.At(m.keys.seen.size() - 2);
  const int col = Kit::CentreColumn(static_cast<int>(std::string_view(c.message).size()));
  EXPECT_TRUE(CellsAre(message, 2, col, c.message, 15, 1)) << Dump(message);
  EXPECT_TRUE(CellsAre(message, 13, 27, c.billed, 15, 1));
  // The question would start in this same place, row 17 column 19, and overwrite the text.
  EXPECT_EQ(message.RowText(17).substr(18, 11), "ESC to EXIT") << "no question is asked";
  // A refusal goes back to the last record on file, not to the one after the refused number as the
  // answer N does.
  EXPECT_TRUE(CellsAre(m.Last(), 7, 30, " 12", 15, 3));
  EXPECT_EQ(CompanyNow(m.vm), CompanyOf(files));
}

// Record 8 is both billed and not posted, which fixes the order: the billed check comes first.
INSTANTIATE_TEST_SUITE_P(
    Loop, RefusalTest,
    ::testing::Values(RefusalCase{"Billed", "5", "CANNOT UNPOST A BILLED RECORD ... Key to CONTINUE", "YES"},
                      RefusalCase{"NotPosted", "6", "CANNOT UNPOST A RECORD NOT POSTED ... Key to CONTINUE",
                                  "NO"},
                      RefusalCase{"Deleted", "7", "CANNOT UNPOST A DELETED RECORD ... Key to CONTINUE", "NO"},
                      RefusalCase{"BilledAndNotPostedGetsTheBilledMessage", "8",
                                  "CANNOT UNPOST A BILLED RECORD ... Key to CONTINUE", "YES"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(RecordLoop, AnswersOfferTheNextRecordAndEscTheSame) {
  CompanyFiles files;
  UnpostMachine m(files);
  Chosen(m);
  Record(m, "3");
  m.Add({'n', key::kEnter});  // no: record 4 is offered
  m.Add({key::kEnter});       // record 4 shown
  m.Add({key::kEnter});       // the default N: record 5 offered
  Record(m, "4");
  m.Add({key::kEsc});         // ESC at the question: 4 again
  m.Add({key::kEsc});         // ESC in the field ends the program
  EXPECT_EQ(m.Run(), 0);
  const auto field = [&](std::size_t i) { return TextAt(m.At(i), 7, 30, 3); };
  EXPECT_EQ(field(4), " 12");
  EXPECT_EQ(field(8), "  4");
  EXPECT_EQ(field(10), "  5");
  EXPECT_EQ(field(13), "  4");
  EXPECT_EQ(m.keys.seen.size(), 14u);
  EXPECT_TRUE(ScreenIsBlank(m.vm.screen));
  EXPECT_EQ(CompanyNow(m.vm), CompanyOf(files)) << "N, ENTER and ESC change nothing";
}

// Ctrl-C is the break at every prompt, as it was under DOS (today's field editor would take it
// as a key): the program ends there with 130 and a cleared screen, and no file has changed.
TEST(RecordLoop, CtrlCEndsTheProgramAtAnyPrompt) {
  const struct {
    const char* where;
    std::vector<Key> before;
  } cases[] = {
      {"the file name", {'j', 'a'}},
      {"the directory listing", {key::kEnter}},
      {"the record number", {'j', 'a', 'n', key::kEnter}},
      {"the record number, after typing", {'j', 'a', 'n', key::kEnter, '3'}},
      {"the question", {'j', 'a', 'n', key::kEnter, '3', key::kEnter}},
      {"the question, after typing y", {'j', 'a', 'n', key::kEnter, '3', key::kEnter, 'y'}},
      {"a refusal", {'j', 'a', 'n', key::kEnter, '5', key::kEnter}},
  };
  for (const auto& c : cases) {
    CompanyFiles files;
    UnpostMachine m(files);
    for (Key k : c.before) m.Add({k});
    m.Add({Key('\x03')});
    EXPECT_EQ(m.Run(), kExitBreak) << c.where;
    EXPECT_EQ(m.keys.script.Remaining(), 0u) << c.where;
    EXPECT_TRUE(ScreenIsBlank(m.vm.screen)) << c.where << "\n" << Dump(m.vm.screen);
    EXPECT_EQ(CompanyNow(m.vm), CompanyOf(files)) << c.where;
  }
}

TEST(RecordLoop, YesOnTheLastRecordUnpostsItAndOffersItAgain) {
  UnpostMachine m;
  Chosen(m);
  // The first ENTER accepts the offered 12. There is no record 13 to move on to, so 12 is offered
  // again after the unposting.
  m.Add({key::kEnter, 'y', key::kEnter});
  EXPECT_FALSE(m.Run());
  EXPECT_TRUE(CellsAre(m.Last(), 7, 30, " 12", 15, 3));
  const ByteString trn = ReadBytes(m.vm.File("DATA/JAN.TRN"));
  // Record 12 starts after 11 whole records, and its byte 114, counted from 0, must be '1', the
  // value that Posted takes when a transaction is unposted.
  EXPECT_EQ(trn[11 * kTransactionRecordLength + 114], '1');
}

TEST(RecordLoop, AnEmptyFileOffersZeroAndFindsNothing) {
  CompanyFiles files;
  // The file exists but holds no bytes, which is not refused at start-up: the count is 0 and the
  // field offers 0.
  files.transactions = "";
  UnpostMachine m(files);
  Chosen(m);
  Record(m, "1");
  m.Add({'x'});
  EXPECT_FALSE(m.Run());
  EXPECT_TRUE(CellsAre(m.At(4), 7, 30, "  0", 15, 3));
  EXPECT_TRUE(CellsAre(m.At(4), 20, 24, "The Last Record On File Is No. 0", 14, 1));
  EXPECT_TRUE(CellsAre(m.At(6), 2, 22, "RECORD NOT FOUND ... Key to CONTINUE", 15, 1));
}

// A record that a short file holds only in part is shown as far as it goes and never unposted:
// its flags are not there to say what it is.
TEST(RecordLoop, APartialLastRecordIsRefused) {
  CompanyFiles files;
  // Eleven whole records and 100 bytes: the started record counts, so 12 is offered. The flag byte
  // at offset 114 lies past the end of the file.
  files.transactions->resize(11 * kTransactionRecordLength + 100);  // counts 12 records
  UnpostMachine m(files);
  Chosen(m);
  m.Add({key::kEnter, 'x'});
  EXPECT_FALSE(m.Run());
  const std::string message = "CANNOT UNPOST A RECORD THAT CANNOT BE READ ... Key to CONTINUE";
  EXPECT_TRUE(CellsAre(m.At(5), 2, Kit::CentreColumn(static_cast<int>(message.size())), message, 15, 1))
      << Dump(m.At(5));
  // The partial record must also stay as short as it was, not be filled up to full length by a
  // write.
  EXPECT_EQ(CompanyNow(m.vm), CompanyOf(files));
}

}  // namespace
}  // namespace velm::test
