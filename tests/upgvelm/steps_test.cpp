// Each conversion step on its own: converting once and then showing its notice, the sizes at
// which a file counts as converted or as holding no record, the question of the transaction
// categories, and the transaction files chosen by name with and without their summary files.
#include "datafiles/old_layouts.h"
#include "datafiles/ytd_summary.h"
#include "tools/old_records.h"
#include "upgvelm/conversion.h"
#include "upgvelm_fixture.h"

namespace velm::test {
namespace {

// White on black is what the screen starts with, and it stays so while an already converted system
// file sets no colours. Yellow on blue appears once the program has set its normal colours.
constexpr int kYellow = 14, kBlue = 1, kWhite = 7, kBlack = 0;

// Each number gives a different customer: 1 becomes C10001 with charges 10.25, 302 becomes C10302
// with 3,095.50. A record that is dropped, repeated or moved therefore changes the file's bytes.
// Multiples of 10.25 are exact in binary, so no rounding enters the comparison.
CustomerRecord Customer(int i) {
  CustomerRecord c = SampleCustomer("C" + std::to_string(10000 + i));
  c.Charges = 10.25 * i;
  return c;
}
ByteString OldMaster(int n) {
  ByteString out;
  for (int i = 1; i <= n; ++i) out += AsString(sample::EncodeOldCustomer(Customer(i)));
  return out;
}
// Holds the same customers as OldMaster, but already encoded in the new layout, so the two differ
// only in their records' form and length: 207 bytes old, 302 bytes new.
ByteString NewMaster(int n) {
  ByteString out;
  for (int i = 1; i <= n; ++i) out += AsString(EncodeCustomer(Customer(i)));
  return out;
}

// The old file's records as the conversion turns them; the last one, when the file holds only
// part of it, read blank where it has no bytes.
template <std::size_t N>
ByteString ConvertRecords(const ByteString& old, std::size_t length, long count, codec::Bytes blank,
                          std::array<unsigned char, N> (*convert)(codec::Bytes)) {
  // For the 104-byte master with length 207 and count 1, the first 104 bytes of the blank record
  // are overwritten and the rest stays blank. The count comes from the caller because it need not
  // follow from the size: the summary cases ask for 22 records even from a file of ten.
  ByteString out;
  for (long n = 0; n < count; ++n) {
    ByteString rec(blank.begin(), blank.end());
    const std::size_t at = static_cast<std::size_t>(n) * length;
    // The guard keeps records wholly past the end blank. With 290 bytes and length 29, record 10
    // starts at 290 and is skipped; for record 11, at 319, the subtraction would wrap round and
    // substr would throw. The replaced and inserted parts have equal length, so the record keeps
    // its size.
    if (at < old.size()) rec.replace(0, std::min(length, old.size() - at), old.substr(at, length));
    out += AsString(convert(AsBytes(rec)));
  }
  return out;
}

const ByteString kOldSummary = OldFiles().at("DATA/SUMMARY.CAT");
const ByteString kOldYtd = OldFiles().at("DATA/VELM.SUM");
const ByteString kOldTrn = OldFiles().at("DATA/JAN.TRN");
long JanRecords() { return static_cast<long>(kOldTrn.size() / 117); }
const ByteString kAppliedCredits = AsString(EncodeSummaryCategory(AppliedCreditsCategory()));

// One file of a chosen size, the option that handles it and the outcome. With neither a notice nor
// converted bytes, the step must pass the file over silently and leave it as it was.
struct SizeCase {
  const char* name;
  const char* option;
  std::string path;
  ByteString bytes;
  const char* notice = nullptr;                         // the notice shown; none: straight back to the menu
  // Optional rather than an empty string, so that "unchanged" stays distinct from "converted to an
  // empty file".
  std::optional<ByteString> converted = std::nullopt;  // the file afterwards; none: unchanged
  std::string backup = "";                              // where the old bytes then stand
};

// googletest finds this by argument-dependent lookup and prints the case's name on a failure
// instead of the raw bytes of the struct. It has to stay in the namespace of SizeCase.
void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class FileSize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(FileSize, DecidesWhatTheStepDoes) {
  const SizeCase& c = GetParam();
  VirtualMachine vm;
  // Only the system file and the file under test exist. Option 4 handles two files, so in its
  // cases the other one is absent, and the script leaves no room for a prompt about it.
  LayOut(vm, {{"VELM.SYS", CurrentSystemFile()}, {c.path, c.bytes}});
  Script script;
  // The system file counts as converted, so the program first shows that notice; the empty line
  // answers it before the option is typed.
  script.Line("").Line(c.option);
  // string_view compares the characters; a plain == on the two pointers would compare addresses.
  // Option 5 asks for a file name, and its cases all use DATA/JAN.TRN.
  if (std::string_view(c.option) == "5") script.Line("JAN");
  if (c.notice) {
    script.Check([&] {
      EXPECT_EQ(vm.screen.Text(1, 10, static_cast<int>(std::string_view(c.notice).size())), c.notice)
          << Dump(vm.screen);
      EXPECT_EQ(vm.screen.Text(2, 10, 21), "ENTER to CONTINUE ...");
    });
    script.Line("");
  }
  // After a transaction file, option 5 asks for the next name, so ESC is needed to get back to the
  // menu.
  if (std::string_view(c.option) == "5") script.Add(key::kEsc);
  // Seeing the menu prompt before "0" is typed proves that no unexpected notice or question is
  // still waiting for a key.
  script.Check([&] { EXPECT_EQ(vm.screen.Text(14, 28, 9), "Command: ") << Dump(vm.screen); }).Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  Files expected = {{"VELM.SYS", CurrentSystemFile()}, {c.path, c.converted.value_or(c.bytes)}};
  // The backup must hold the original bytes unaltered, even when the file ended in a partial
  // record. Cases that name no backup, such as the summary categories, expect no further file.
  if (!c.backup.empty()) expected[c.backup] = c.bytes;
  EXPECT_TRUE(SameFiles(FilesOn(vm), expected));
}

// Just over half of a 207-byte record. 104 bytes count as one record while 103 count as none; the
// transaction cases show the same limit at 59 and 58 of 117 bytes.
const ByteString kPartialCustomer = OldMaster(1).substr(0, 104);

// The cases sit in pairs on either side of a limit: 666 and 667 bytes for the summary categories,
// where 667 is 23 times 29, and 176 and 177 for the year-to-date file. 302 old records and 207 new
// ones have the same size, 207 times 302, so only the contents can tell them apart. The 770 bytes
// of categories are ten records of 77, joined from six and four.
INSTANTIATE_TEST_SUITE_P(
    Steps, FileSize,
    ::testing::Values(
        SizeCase{"empty_master", "2", "DATA/CUSTOMER.MAS", "", "Customer File Already Converted."},
        SizeCase{"master_of_two_new_records", "2", "DATA/CUSTOMER.MAS", NewMaster(2),
                 "Customer File Already Converted."},
        // 60,400 bytes: past what a 16-bit size holds.
        SizeCase{"master_of_200_new_records", "2", "DATA/CUSTOMER.MAS", NewMaster(200),
                 "Customer File Already Converted."},
        SizeCase{"master_of_103_bytes_counts_no_record", "2", "DATA/CUSTOMER.MAS",
                 OldMaster(1).substr(0, 103)},
        SizeCase{"master_of_104_bytes_counts_one", "2", "DATA/CUSTOMER.MAS", kPartialCustomer, nullptr,
                 ConvertRecords(kPartialCustomer, 207, 1, BlankOldCustomerBytes(), ConvertOldCustomer),
                 "DATA/CUSTOMER.OLD"},
        SizeCase{"master_of_three_old_records", "2", "DATA/CUSTOMER.MAS", OldMaster(3), nullptr,
                 ConvertRecords(OldMaster(3), 207, 3, BlankOldCustomerBytes(), ConvertOldCustomer),
                 "DATA/CUSTOMER.OLD"},
        // 62,514 bytes either way: the records tell.
        SizeCase{"master_of_302_old_records", "2", "DATA/CUSTOMER.MAS", OldMaster(302), nullptr,
                 ConvertRecords(OldMaster(302), 207, 302, BlankOldCustomerBytes(), ConvertOldCustomer),
                 "DATA/CUSTOMER.OLD"},
        SizeCase{"master_of_207_new_records", "2", "DATA/CUSTOMER.MAS", NewMaster(207),
                 "Customer File Already Converted."},
        SizeCase{
            "summary_of_638_bytes", "4", "DATA/SUMMARY.CAT", kOldSummary, nullptr,
            ConvertRecords(kOldSummary, 29, 22, BlankOldSummaryCategoryBytes(), ConvertOldSummaryCategory) +
                kAppliedCredits},
        SizeCase{
            "summary_of_666_bytes", "4", "DATA/SUMMARY.CAT", kOldSummary + ByteString(28, 'x'), nullptr,
            ConvertRecords(kOldSummary, 29, 22, BlankOldSummaryCategoryBytes(), ConvertOldSummaryCategory) +
                kAppliedCredits},
        // Fewer than 22 records: the missing ones read blank.
        SizeCase{"summary_of_ten_records", "4", "DATA/SUMMARY.CAT", kOldSummary.substr(0, 290), nullptr,
                 ConvertRecords(kOldSummary.substr(0, 290), 29, 22, BlankOldSummaryCategoryBytes(),
                                ConvertOldSummaryCategory) +
                     kAppliedCredits},
        SizeCase{"summary_of_667_bytes", "4", "DATA/SUMMARY.CAT", kOldSummary + ByteString(29, 'x'),
                 "Summary Categories Already Converted."},
        SizeCase{"ytd_of_176_bytes", "4", "DATA/VELM.SUM", kOldYtd, nullptr,
                 AsString(ConvertOldYtdSummary(AsBytes(kOldYtd))), "DATA/SUMFILE.OLD"},
        SizeCase{"ytd_of_177_bytes", "4", "DATA/VELM.SUM", kOldYtd + "x",
                 "DATA\\VELM.SUM Already Converted."},
        SizeCase{
            "categories_of_770_bytes_asks_nothing", "3", "DATA/TRANS.CAT",
            OldFiles().at("DATA/TRANS.CAT").substr(0, 462) + OldFiles().at("DATA/TRANS.CAT").substr(0, 308),
            nullptr,
            ConvertRecords(OldFiles().at("DATA/TRANS.CAT").substr(0, 462) +
                               OldFiles().at("DATA/TRANS.CAT").substr(0, 308),
                           77, 10, BlankOldTransCategoryBytes(), ConvertOldTransCategory),
            "DATA/TRANSCAT.OLD"},
        SizeCase{"transactions_of_58_bytes_count_none", "5", "DATA/JAN.TRN", kOldTrn.substr(0, 58)},
        SizeCase{
            "transactions_of_59_bytes_count_one", "5", "DATA/JAN.TRN", kOldTrn.substr(0, 59), nullptr,
            ConvertRecords(kOldTrn.substr(0, 59), 117, 1, BlankOldTransactionBytes(), ConvertOldTransaction),
            "DATA/JAN.TRO"},
        SizeCase{
            "transactions_of_two_records", "5", "DATA/JAN.TRN", kOldTrn.substr(0, 234), nullptr,
            ConvertRecords(kOldTrn.substr(0, 234), 117, 2, BlankOldTransactionBytes(), ConvertOldTransaction),
            "DATA/JAN.TRO"}));

// The summary file beside a transaction file: up to 177 bytes it is converted, from 178 on it
// counts as converted.
TEST(TransactionSummaryFile, IsConvertedUpTo177Bytes) {
  // 176 bytes, so adding "x" gives 177 and "xy" gives 178. The limit lies one byte higher than for
  // DATA/VELM.SUM, where 177 bytes already bring the notice.
  const ByteString old_bsm = OldFiles().at("DATA/JAN.BSM");
  const std::pair<ByteString, const char*> cases[] = {
      // The notice names the summary file itself, with its data path.
      {old_bsm, nullptr}, {old_bsm + "x", nullptr}, {old_bsm + "xy", "DATA\\JAN.BSM Already Converted."},
      {ConvertedFiles().at("DATA/JAN.BSM"), "DATA\\JAN.BSM Already Converted."}};
  for (const auto& [bsm, notice] : cases) {
    VirtualMachine vm;
    LayOut(vm, {{"VELM.SYS", CurrentSystemFile()}, {"DATA/JAN.TRN", kOldTrn}, {"DATA/JAN.BSM", bsm}});
    Script script;
    script.Line("").Line("5").Line("jan");
    if (notice) {
      // A structured binding can't be captured portably by reference before C++20, so the pointer
      // is copied into a capture of its own.
      script.Check([&, notice = notice] {
        EXPECT_TRUE(ScreenIs(vm.screen, {{1, 10, notice}, {2, 10, "ENTER to CONTINUE ..."}}, 15, kBlue));
      });
      script.Line("");
    }
    script.Add(key::kEsc).Line("0");
    EXPECT_EQ(RunWith(vm, script), 0);
    // The map given to Converted has no DATA/JAN.TRN; Unit::JanRecords brings in what the record
    // conversion leaves on the disk. The records are converted in every case, whatever happens to
    // the summary file.
    Files expected =
        Converted({{"VELM.SYS", CurrentSystemFile()}, {"DATA/JAN.BSM", bsm}}, {Unit::JanRecords});
    // Worked out from this case's own bytes instead of Unit::JanSummary, because the file may
    // carry an extra byte. The backup keeps that byte: 177 bytes in, 177 bytes in JAN.BSO.
    if (!notice) {
      expected["DATA/JAN.BSM"] = AsString(ConvertOldYtdSummary(AsBytes(bsm)));
      expected["DATA/JAN.BSO"] = bsm;
    }
    EXPECT_TRUE(SameFiles(FilesOn(vm), expected)) << bsm.size() << " bytes";
  }
}

TEST(Steps, EachConvertsOnceAndThenShowsItsNotice) {
  VirtualMachine vm;
  // Both runs use this one disk, so the second starts from exactly what the first left.
  LayOut(vm, OldDataFiles());
  Script first;
  first.Line("").Line("2").Line("4").Check([&] {
    EXPECT_TRUE(ScreenIs(vm.screen, With(MenuTexts(), Placed{2, 1, "Converted YTD File"}), kWhite, kBlack));
  });
  first.Line("3").Check([&] {
    EXPECT_TRUE(ScreenIs(vm.screen, With(MenuTexts(), Placed{2, 1, "Converted Transaction Category File"}),
                         kWhite, kBlack));
  });
  first.Line("5").Line("JAN").Add(key::kEsc).Line("0");
  EXPECT_EQ(RunWith(vm, first), 0);
  const Files converted = Converted(OldDataFiles(), {Unit::Customer, Unit::Summary, Unit::Ytd, Unit::TransCat,
                                                     Unit::JanRecords, Unit::JanSummary});
  EXPECT_TRUE(SameFiles(FilesOn(vm), converted));

  // Again: each step shows its notice (the transaction categories their question), nothing changes.
  // (The colours are whatever the screen was left in.)
  const auto notice = [&](const char* text) {
    return [&vm, text] {
      EXPECT_TRUE(
          ScreenIs(vm.screen, {{1, 10, text}, {2, 10, "ENTER to CONTINUE ..."}}, kAnyColour, kAnyColour));
    };
  };
  Script again;
  again.Line("");
  again.Line("2").Check(notice("Customer File Already Converted.")).Line("");
  // Option 4 now shows two notices in turn, one for each of its files, and each needs its own
  // ENTER.
  again.Line("4").Check(notice("Summary Categories Already Converted.")).Line("");
  again.Check(notice("DATA\\VELM.SUM Already Converted.")).Line("");
  again.Line("3")
      .Check([&] { EXPECT_EQ(vm.screen.Text(1, 10, 44), "Transaction Category File Probably Converted"); })
      .Line("N");
  // The transaction file's records are 3.00 ones now; its summary file counts as converted.
  again.Line("5").Line("JAN").Check([&] {
    EXPECT_TRUE(ScreenIs(
        vm.screen, RefusalTexts("DATA\\JAN.TRN Is Already In The 3.00 Layout.", "It Has Not Been Converted."),
        kYellow, kBlue));
  });
  // ENTER leaves the refusal of the records, and the step still goes on to the summary file. The
  // empty line answers that notice, ESC leaves the name prompt and "0" ends the program.
  again.Add(key::kEnter).Check(notice("DATA\\JAN.BSM Already Converted.")).Line("").Add(key::kEsc).Line("0");
  EXPECT_EQ(RunWith(vm, again), 0);
  EXPECT_TRUE(SameFiles(FilesOn(vm), converted));
}

struct QuestionCase {
  const char* name;
  ByteString categories;
  const char* answer;
  bool converted;
};

void PrintTo(const QuestionCase& c, std::ostream* os) { *os << c.name; }

class CategoryQuestion : public ::testing::TestWithParam<QuestionCase> {};

// Repeats the sample categories until there are enough and cuts them at n records, so 47 gives
// 3,619 bytes. The sample file must not be empty, or the loop would never end.
ByteString OldCategories(int n) {
  const ByteString seven = OldFiles().at("DATA/TRANS.CAT");
  ByteString out;
  while (out.size() < static_cast<std::size_t>(n) * 77) out += seven;
  return out.substr(0, static_cast<std::size_t>(n) * 77);
}

// A size within 5 bytes of a whole number of 3.00 records asks; only Y or y converts.
TEST_P(CategoryQuestion, IsAskedWhenTheSizeFitsTheNewLayout) {
  const QuestionCase& c = GetParam();
  VirtualMachine vm;
  LayOut(vm, {{"VELM.SYS", CurrentSystemFile()}, {"DATA/TRANS.CAT", c.categories}});
  Script script;
  script.Line("").Line("3").Check([&] {
    EXPECT_TRUE(ScreenIs(vm.screen,
                         {{1, 10, "Transaction Category File Probably Converted"},
                          {2, 10, "If you havn't converted it, answer 'Y'"},
                          {3, 10, "Do You Want To Convert (Y or N): "}},
                         kWhite, kBlack));
    EXPECT_EQ(vm.screen.CursorRow(), 3);
    // The question starts in column 10 and is 33 characters long with its closing blank, so the
    // answer is typed from column 43.
    EXPECT_EQ(vm.screen.CursorCol(), 43);
  });
  script.Line(c.answer).Check([&] {
    // After a conversion its message stands in row 2 above the menu; after a refusal the menu
    // comes back alone.
    const std::vector<Placed> line = {{2, 1, "Converted Transaction Category File"}};
    EXPECT_TRUE(ScreenIs(vm.screen, c.converted ? With(MenuTexts(), line[0]) : MenuTexts(), kWhite, kBlack));
  });
  script.Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  Files expected = {{"VELM.SYS", CurrentSystemFile()}, {"DATA/TRANS.CAT", c.categories}};
  if (c.converted) {
    // An empty file gives a count of 0 and so an empty result, yet the backup is still expected
    // beside it.
    expected["DATA/TRANS.CAT"] = ConvertRecords(c.categories, 77, static_cast<long>(c.categories.size() / 77),
                                                BlankOldTransCategoryBytes(), ConvertOldTransCategory);
    expected["DATA/TRANSCAT.OLD"] = c.categories;
  }
  EXPECT_TRUE(SameFiles(FilesOn(vm), expected));
}

// "Yes" converts because its first letter decides, and a bare ENTER counts as no.
INSTANTIATE_TEST_SUITE_P(
    Answers, CategoryQuestion,
    ::testing::Values(QuestionCase{"47_records_answered_y", OldCategories(47), "y", true},
                      QuestionCase{"47_records_answered_yes", OldCategories(47), "Yes", true},
                      QuestionCase{"47_records_answered_n", OldCategories(47), "n", false},
                      QuestionCase{"47_records_answered_nothing", OldCategories(47), "", false},
                      // Nothing to convert: an empty file and an empty backup.
                      QuestionCase{"empty_file_answered_y", "", "Y", true}));

// Chosen by name, one after another: a file with its summary file, one without, and a name that
// does not exist.
TEST(TransactionFiles, AreConvertedOneByOneAsTheyAreNamed) {
  VirtualMachine vm;
  Files files = OldDataFiles();
  // FEB now has records but no summary file, which must neither stop its conversion nor bring up a
  // notice.
  files.erase("DATA/FEB.BSM");
  LayOut(vm, files);
  const std::vector<Placed> prompt = {{7, 5, "Name of Transaction Data File (ENTER for Directory): "},
                                      {8, 5, "ESC to EXIT"}};
  Script script;
  script.Line("").Line("5").Line("jan").Check([&] {
    EXPECT_TRUE(SameFiles(FilesOn(vm), Converted(files, {Unit::JanRecords, Unit::JanSummary})));
    // Back at the prompt on a cleared screen.
    EXPECT_EQ(vm.screen.Text(7, 5, 53), prompt[0].text);
    EXPECT_EQ(vm.screen.Text(8, 5, 11), "ESC to EXIT");
    // The prompt's 53 characters from column 5 put the name field at column 58. Its eight cells
    // hold the filler again, so nothing of "jan" is left in it.
    EXPECT_EQ(vm.screen.Text(7, 58, 8), std::string(8, '\xB0'));
  });
  // A leading blank, lower case and the extension are all accepted; the name still leads to
  // DATA/FEB.TRN.
  script.Line(" feb.trn").Check([&] {
    EXPECT_TRUE(
        SameFiles(FilesOn(vm), Converted(files, {Unit::JanRecords, Unit::JanSummary, Unit::FebRecords})));
  });
  // An unknown name is only reported: after a key the prompt is back, as the ESC that follows
  // needs, and the files stay as they were.
  script.Line("MAR").Check(
      [&] { EXPECT_EQ(vm.screen.Text(9, 15, 48), "Transaction File Not Found!  Key to CONTINUE ..."); });
  script.Add(key::kEnter)
      .Add(key::kEsc)
      .Check([&] { EXPECT_EQ(vm.screen.Text(14, 28, 9), "Command: "); })
      .Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  EXPECT_TRUE(
      SameFiles(FilesOn(vm), Converted(files, {Unit::JanRecords, Unit::JanSummary, Unit::FebRecords})));
}

// A 3.00 transaction file whose dates hold bytes 0 in their last two characters: its records fit
// neither layout plainly, so nothing in them shows that they are converted already.
ByteString UnclearTransactions() {
  ByteString trn = ConvertedFiles().at("DATA/JAN.TRN");
  for (std::size_t at = 0; at + 117 <= trn.size(); at += 117) trn[at + 18] = trn[at + 19] = '\0';
  return trn;
}

// Converted as old ones, its IEEE numbers would become garbage: only the operator's Y converts
// it (and its summary file with it); any other answer leaves both.
TEST(TransactionFiles, WhoseRecordsDoNotTellAreConvertedOnlyOnTheOperatorsWord) {
  for (const auto& [answer, converted] : {std::pair{"n", false}, {"", false}, {"y", true}}) {
    SCOPED_TRACE(answer);
    VirtualMachine vm;
    Files files = OldDataFiles();
    files["DATA/JAN.TRN"] = UnclearTransactions();
    LayOut(vm, files);
    Script script;
    script.Line("").Line("5").Line("JAN").Check([&] {
      EXPECT_TRUE(ScreenIs(vm.screen,
                           {{1, 10, "DATA\\JAN.TRN May Already Be Converted"},
                            {2, 10, "If you havn't converted it, answer 'Y'"},
                            {3, 10, "Do You Want To Convert (Y or N): "}},
                           kAnyColour, kAnyColour));
    });
    script.Line(answer)
        .Check([&] { EXPECT_EQ(vm.screen.Text(8, 5, 11), "ESC to EXIT") << Dump(vm.screen); })
        .Add(key::kEsc)
        .Line("0");
    EXPECT_EQ(RunWith(vm, script), 0);
    Files expected = files;
    if (converted) {
      expected = Converted(files, {Unit::JanSummary});
      expected["DATA/JAN.TRN"] = ConvertRecords(UnclearTransactions(), 117, JanRecords(),
                                                BlankOldTransactionBytes(), ConvertOldTransaction);
      expected["DATA/JAN.TRO"] = UnclearTransactions();
    }
    EXPECT_TRUE(SameFiles(FilesOn(vm), expected));
  }
}

// The file went away between the choice and the conversion.
TEST(TransactionFiles, AFileGoneMissingIsReported) {
  VirtualMachine vm;
  Script script;
  script
      .Check([&] {
        EXPECT_TRUE(ScreenIs(vm.screen, {{7, 23, "FILE NOT FOUND ... Key to CONTINUE"}}, kYellow, kBlue));
      })
      .Add(key::kEnter);
  Machine machine = WithKeys(vm, script);
  Kit kit(machine);
  kit.ErrorTrap();
  kit.SetNormalColours();
  ScreenTeller screen(kit);
  Upgvelm u{kit, screen, "", 0, {}};
  ConvertTransactionFile(u, "GONE");
  EXPECT_TRUE(script.Done());
  EXPECT_TRUE(ScreenIs(vm.screen, {}, kYellow, kBlue));
  EXPECT_TRUE(Names(vm.dir.path()).empty());
}

// "All the transaction files" over a folder whose listing fails: none is taken for there being
// none; the listing is told as not read, with the host's reason, and nothing is converted.
TEST(TransactionFiles, AListingThatFailsIsToldNotTakenForNoFiles) {
  VirtualMachine vm;
  std::filesystem::create_directories(vm.dir.path() / "DATA");
  const ByteString jan = OldFiles().at("DATA/JAN.TRN");
  WriteBytes(vm.File("DATA/JAN.TRN"), jan);
  FailListings(vm.calls, "/DATA", EIO, true);
  std::string seen;
  Script script;
  script.Check([&] { seen = Dump(vm.screen); }).Add(key::kEnter);
  Machine machine = WithKeys(vm, script);
  Kit kit(machine);
  kit.ErrorTrap();
  kit.SetNormalColours();
  ScreenTeller screen(kit);
  Upgvelm u{kit, screen, "DATA\\", 0, {}};
  ConvertEveryTransactionFile(u);
  EXPECT_TRUE(script.Done());
  EXPECT_NE(seen.find("DATA\\*.TRN Could Not Be Read."), std::string::npos) << seen;
  EXPECT_NE(seen.find("Input/output error"), std::string::npos) << seen;
  EXPECT_EQ(ReadBytes(vm.File("DATA/JAN.TRN")), jan);
  EXPECT_EQ(Names(vm.dir.path() / "DATA"), std::vector<std::string>{"JAN.TRN"});
}

}  // namespace
}  // namespace velm::test
