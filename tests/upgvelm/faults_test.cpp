// UPGVELM on a disk that lets it down, and on files that are not what their step expects: a
// backup name already taken, records already in the 3.00 layout, work files left by a pass that
// did not finish, and a failing write, flush, close, link, replace or directory flush at every
// step. Whatever happens, each file holds either its old contents or its whole conversion (with
// its backup), every other file is as it was, no work file is left behind, the operator is told
// which file and why, and the option's other steps still run.
#include <signal.h>
#include <sys/stat.h>

#include "support/faulty_files.h"
#include "upgvelm/batch.h"
#include "upgvelm_fixture.h"

namespace velm::test {
namespace {

const std::string kEsc = "ESC";
constexpr std::size_t kAtStart = static_cast<std::size_t>(-1);  // the message shows before the menu

struct Case {
  const char* name;
  std::vector<std::string> lines;  // typed after the system file (each ended by ENTER; "ESC" is the key)
  std::size_t shows_after;         // the message shows once lines[0..shows_after] are typed (or kAtStart)
  std::string first, second;       // its lines
  std::vector<Unit> converted;     // what the run converts all the same
  std::optional<Fault> fault = std::nullopt;
  Files before = {};  // laid out besides the old company
  Files after = {};   // of those, what stands afterwards (other files as `converted` says)
  bool old_system = false;  // the company's own old VELM.SYS (converted first) instead of a 3.00 one
  std::string line = "";    // what stands at row 2 at the menu: only another step's "Converted ..."
  Files (*large)() =
      nullptr;  // files too large to be made before they are needed, laid out and kept as they are
  std::vector<std::string> more = {};  // the message's lines after the second
  std::string open_fails = "";  // the host fails every opening of the path that ends so (EACCES)
};

// The case with more lines to its message.
Case More(Case c, std::vector<std::string> more) {
  c.more = std::move(more);
  return c;
}
// The case whose transaction file is left old: its summary file is left too, and the message
// says so as its last line.
const char kJanSummaryLeft[] = "DATA\\JAN.BSM Has Not Been Converted Either.";
// And the other way round: the summary file refused, its records stay old with it.
const char kJanRecordsLeft[] = "DATA\\JAN.TRN Has Not Been Converted Either.";

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StepRefused : public ::testing::TestWithParam<Case> {};

TEST_P(StepRefused, LeavesItsFileAsItWasAndTellsWhy) {
  const Case& c = GetParam();
  FaultyMachine m;
  VirtualMachine& vm = m.vm;
  const Files base = c.old_system ? OldFiles() : OldDataFiles();
  Files laid_out = base;
  const Files large = c.large ? c.large() : Files{};
  for (const auto& [path, bytes] : c.before) laid_out[path] = bytes;
  for (const auto& [path, bytes] : large) laid_out[path] = bytes;
  LayOut(vm, laid_out);
  if (c.fault) m.files.Inject(*c.fault);
  if (!c.open_fails.empty()) FailOpens(vm, c.open_fails, EACCES);

  Script script;
  if (!c.old_system) script.Line("");
  const auto message = [&] {
    EXPECT_TRUE(ScreenIs(vm.screen, RefusalTexts(c.first, c.second, c.more), 14, 1));
    EXPECT_GT(vm.screen.TakeBells(), 0);
    for (const char* work : {"VELMNEW.SYS", "DATA/CUSTOMER.NEW", "DATA/SUMMARY.NEW", "DATA/SUMFILE.NEW",
                             "DATA/TRANSCAT.NEW", "DATA/JAN.NEW"}) {
      EXPECT_EQ(FileThere(vm.File(work)), c.after.count(work) > 0) << work;
    }
  };
  if (c.shows_after == kAtStart) script.Check(message).Add(key::kEnter);
  for (std::size_t i = 0; i < c.lines.size(); ++i) {
    if (c.lines[i] == kEsc) {
      script.Add(key::kEsc);
    } else {
      script.Line(c.lines[i]);
    }
    if (i == c.shows_after) script.Check(message).Add(key::kEnter);
  }
  script.Check([&] {
    // Back at the menu; nothing says the refused file was converted.
    EXPECT_EQ(vm.screen.Text(14, 28, 9), "Command: ") << Dump(vm.screen);
    EXPECT_EQ(vm.screen.Text(2, 1, 40), c.line + std::string(40 - c.line.size(), ' ')) << Dump(vm.screen);
  });
  script.Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  if (c.fault) {
    EXPECT_TRUE(m.files.AllFired());
  }
  Files expected = base;
  for (Unit u : c.converted) expected = Converted(expected, {u});
  for (const auto& [path, bytes] : c.after) expected[path] = bytes;
  for (const auto& [path, bytes] : large) expected[path] = bytes;
  EXPECT_TRUE(SameFiles(FilesOn(vm), expected));
}

const ByteString kPriorBackup = "a backup of an earlier run";
const ByteString kLeftover(5000, 'Z');
const long kJanRecords = static_cast<long>(OldFiles().at("DATA/JAN.TRN").size() / 117);

INSTANTIATE_TEST_SUITE_P(
    BackupInTheWay, StepRefused,
    ::testing::Values(
        // Each says what to do about the file in the way.
        More(Case{"customer_old",
                  {"2"},
                  0,
                  "DATA\\CUSTOMER.OLD Already Exists.",
                  "DATA\\CUSTOMER.MAS Has Not Been Converted.",
                  {},
                  std::nullopt,
                  {{"DATA/CUSTOMER.OLD", kPriorBackup}},
                  {{"DATA/CUSTOMER.OLD", kPriorBackup}}},
             {"Move DATA\\CUSTOMER.OLD Away, Then Run UPGVELM Again."}),
        More(Case{"transcat_old",
                  {"3"},
                  0,
                  "DATA\\TRANSCAT.OLD Already Exists.",
                  "DATA\\TRANS.CAT Has Not Been Converted.",
                  {},
                  std::nullopt,
                  {{"DATA/TRANSCAT.OLD", kPriorBackup}},
                  {{"DATA/TRANSCAT.OLD", kPriorBackup}}},
             {"Move DATA\\TRANSCAT.OLD Away, Then Run UPGVELM Again."}),
        // The summary categories are converted all the same.
        More(Case{"sumfile_old",
                  {"4"},
                  0,
                  "DATA\\SUMFILE.OLD Already Exists.",
                  "DATA\\VELM.SUM Has Not Been Converted.",
                  {Unit::Summary},
                  std::nullopt,
                  {{"DATA/SUMFILE.OLD", kPriorBackup}},
                  {{"DATA/SUMFILE.OLD", kPriorBackup}}},
             {"Move DATA\\SUMFILE.OLD Away, Then Run UPGVELM Again."}),
        // The pair is converted both or neither: the summary file is left old with its records.
        More(Case{"tro",
                  {"5", "JAN", kEsc},
                  1,
                  "DATA\\JAN.TRO Already Exists.",
                  "DATA\\JAN.TRN Has Not Been Converted.",
                  {},
                  std::nullopt,
                  {{"DATA/JAN.TRO", kPriorBackup}},
                  {{"DATA/JAN.TRO", kPriorBackup}}},
             {"Move DATA\\JAN.TRO Away, Then Run UPGVELM Again.", kJanSummaryLeft}),
        // The summary file's backup name is looked at before either file is touched: the
        // records are left old with it.
        More(Case{"bso",
                  {"5", "JAN", kEsc},
                  1,
                  "DATA\\JAN.BSO Already Exists.",
                  "DATA\\JAN.BSM Has Not Been Converted.",
                  {},
                  std::nullopt,
                  {{"DATA/JAN.BSO", kPriorBackup}},
                  {{"DATA/JAN.BSO", kPriorBackup}}},
             {"Move DATA\\JAN.BSO Away, Then Run UPGVELM Again.", kJanRecordsLeft}),
        // A backup name that cannot be looked at is not a name that is taken: it is told as a
        // file that could not be read, with the host's reason.
        [] {
          Case c = More(Case{"customer_old_not_read",
                             {"2"},
                             0,
                             "DATA\\CUSTOMER.OLD Could Not Be Read.",
                             "Permission denied.",
                             {},
                             std::nullopt,
                             {{"DATA/CUSTOMER.OLD", kPriorBackup}},
                             {{"DATA/CUSTOMER.OLD", kPriorBackup}}},
                        {"DATA\\CUSTOMER.MAS Has Not Been Converted."});
          c.open_fails = "/DATA/CUSTOMER.OLD";
          return c;
        }(),
        // Option 1 goes on with its other steps.
        More(Case{"customer_old_in_option_one",
                  {"1", "JAN", "FEB", kEsc},
                  0,
                  "DATA\\CUSTOMER.OLD Already Exists.",
                  "DATA\\CUSTOMER.MAS Has Not Been Converted.",
                  {Unit::Summary, Unit::Ytd, Unit::TransCat, Unit::JanRecords, Unit::JanSummary,
                   Unit::FebRecords, Unit::FebSummary},
                  std::nullopt,
                  {{"DATA/CUSTOMER.OLD", kPriorBackup}},
                  {{"DATA/CUSTOMER.OLD", kPriorBackup}}},
             {"Move DATA\\CUSTOMER.OLD Away, Then Run UPGVELM Again."})));

ByteString Repeated(const ByteString& file, std::size_t length, long times) {
  ByteString out;
  out.reserve(length * static_cast<std::size_t>(times));
  for (long i = 0; i < times; ++i) out += file.substr(0, length);
  return out;
}
Files TooManyCustomers() {
  return {{"DATA/CUSTOMER.MAS", Repeated(OldFiles().at("DATA/CUSTOMER.MAS"), 207, 32768)}};
}
Files TooManyTransactions() {
  return {{"DATA/JAN.TRN", Repeated(OldFiles().at("DATA/JAN.TRN"), 117, 32768)}};
}

// More records than a record number can hold: refused before anything is written.
INSTANTIATE_TEST_SUITE_P(TooManyRecords, StepRefused,
                         ::testing::Values(Case{"customers",
                                                {"2"},
                                                0,
                                                "DATA\\CUSTOMER.MAS Holds More Than 32,767 Records.",
                                                "It Has Not Been Converted.",
                                                {},
                                                std::nullopt,
                                                {},
                                                {},
                                                false,
                                                "",
                                                TooManyCustomers},
                                           More(Case{"transactions",
                                                     {"5", "JAN", kEsc},
                                                     1,
                                                     "DATA\\JAN.TRN Holds More Than 32,767 Records.",
                                                     "It Has Not Been Converted.",
                                                     {},
                                                     std::nullopt,
                                                     {},
                                                     {},
                                                     false,
                                                     "",
                                                     TooManyTransactions},
                                                {kJanSummaryLeft})));

// Records already in the 3.00 layout, chosen again: refused, not garbled.
INSTANTIATE_TEST_SUITE_P(
    AlreadyConverted, StepRefused,
    ::testing::Values(
        // Its backup gone; the summary file beside it is still an old one and is converted, as
        // the message says.
        More(Case{"transactions",
                  {"5", "JAN", kEsc},
                  1,
                  "DATA\\JAN.TRN Is Already In The 3.00 Layout.",
                  "It Has Not Been Converted.",
                  {Unit::JanSummary},
                  std::nullopt,
                  {{"DATA/JAN.TRN", ConvertedFiles().at("DATA/JAN.TRN")}},
                  {{"DATA/JAN.TRN", ConvertedFiles().at("DATA/JAN.TRN")}}},
             {"DATA\\JAN.BSM Beside It Is Still Old: It Is Converted Now."}),
        // Y at the question, but the records are plainly 201-byte 3.00 ones.
        Case{"categories_answered_y",
             {"3", "Y"},
             1,
             "DATA\\TRANS.CAT Is Already In The 3.00 Layout.",
             "It Has Not Been Converted.",
             {},
             std::nullopt,
             {{"DATA/TRANS.CAT", ConvertedFiles().at("DATA/TRANS.CAT")}},
             {{"DATA/TRANS.CAT", ConvertedFiles().at("DATA/TRANS.CAT")}}}));

// A file that is there but that the host does not open for reading: not a missing file (the
// step would end without a word), but one that could not be read, named with the host's
// reason, and not converted.
Case NotOpened(const char* name, std::vector<std::string> lines, std::size_t shows_after,
               const std::string& dos_name, std::vector<Unit> converted,
               std::vector<std::string> more = {"It Has Not Been Converted."}) {
  std::string tail = "/" + dos_name;
  std::replace(tail.begin(), tail.end(), '\\', '/');
  Case c{name,         std::move(lines), shows_after, dos_name + " Could Not Be Read.", "Permission denied.",
         std::move(converted)};
  c.more = std::move(more);
  c.open_fails = tail;
  const bool ytd_converted =
      std::find(c.converted.begin(), c.converted.end(), Unit::Ytd) != c.converted.end();
  if (c.lines[0] == "4" && ytd_converted) {
    c.line = "Converted YTD File";
  }
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    ThereButNotOpened, StepRefused,
    ::testing::Values(NotOpened("customers", {"2"}, 0, "DATA\\CUSTOMER.MAS", {}),
                      NotOpened("transaction_categories", {"3"}, 0, "DATA\\TRANS.CAT", {}),
                      NotOpened("summary_categories", {"4"}, 0, "DATA\\SUMMARY.CAT", {Unit::Ytd}),
                      NotOpened("ytd_summary", {"4"}, 0, "DATA\\VELM.SUM", {Unit::Summary}),
                      // (A transaction file the chooser tells itself.) A summary file that cannot be
                      // read leaves its records old with it: both or neither.
                      NotOpened("transaction_summary", {"5", "JAN", kEsc}, 1, "DATA\\JAN.BSM", {},
                                {"It Has Not Been Converted.",
                                 "DATA\\JAN.TRN Has Not Been Converted Either."})));

// A 3.00 file with a partial last record: by its size an old one, by its whole records plainly
// a 3.00 one. Converted as old it would be garbage; it is refused with what was found.
const ByteString kMaster300 = ConvertedFiles().at("DATA/CUSTOMER.MAS");
const ByteString kTransCat300 = ConvertedFiles().at("DATA/TRANS.CAT");
const ByteString kSummary300 = ConvertedFiles().at("DATA/SUMMARY.CAT");

INSTANTIATE_TEST_SUITE_P(
    PartialRecord, StepRefused,
    ::testing::Values(
        More(Case{"customers",
                  {"2"},
                  0,
                  "DATA\\CUSTOMER.MAS Is Already In The 3.00 Layout:",
                  std::to_string(kMaster300.size() / 302) + " Records Of 302 Bytes And 1 Byte More.",
                  {},
                  std::nullopt,
                  {{"DATA/CUSTOMER.MAS", kMaster300 + "x"}},
                  {{"DATA/CUSTOMER.MAS", kMaster300 + "x"}}},
             {"It Has Not Been Converted."}),
        // Six bytes or more past the 3.00 records: no question, the size says old.
        More(Case{"transaction_categories",
                  {"3"},
                  0,
                  "DATA\\TRANS.CAT Is Already In The 3.00 Layout:",
                  std::to_string(kTransCat300.size() / 201) + " Records Of 201 Bytes And 10 Bytes More.",
                  {},
                  std::nullopt,
                  {{"DATA/TRANS.CAT", kTransCat300 + "0123456789"}},
                  {{"DATA/TRANS.CAT", kTransCat300 + "0123456789"}}},
             {"It Has Not Been Converted."}),
        // Cut short in its last category: fewer than 23 by its size, IEEE totals by its records.
        // VELM.SUM, the option's next step, is converted all the same.
        More(Case{"summary_categories",
                  {"4"},
                  0,
                  "DATA\\SUMMARY.CAT Is Already In The 3.00 Layout:",
                  "22 Records Of 29 Bytes And 28 Bytes More.",
                  {Unit::Ytd},
                  std::nullopt,
                  {{"DATA/SUMMARY.CAT", kSummary300.substr(0, 666)}},
                  {{"DATA/SUMMARY.CAT", kSummary300.substr(0, 666)}},
                  false,
                  "Converted YTD File"},
             {"It Has Not Been Converted."})));

Case FaultCase(const char* name, std::vector<std::string> lines, std::size_t shows_after, std::string first,
               std::string second, std::vector<Unit> converted, Fault fault, Files before = {},
               Files after = {}, std::vector<std::string> more = {}) {
  // Option 4's second step says when it has converted VELM.SUM.
  std::string line = lines[0] == "4" ? "Converted YTD File" : "";
  Case c{name,  std::move(lines),  shows_after, std::move(first), std::move(second), std::move(converted),
         fault, std::move(before), std::move(after), false, std::move(line)};
  c.more = std::move(more);
  return c;
}

// A file that could not be read is told with the host's reason (the failing layer's is an I/O
// error), then that it has not been converted.
const char kReason[] = "Input/output error.";
const char kNotConverted[] = "It Has Not Been Converted.";

const char kCustomerNotConverted[] = "DATA\\CUSTOMER.MAS Has Not Been Converted.";
const char kSummaryNotConverted[] = "DATA\\SUMMARY.CAT Has Not Been Converted.";
const char kJanNotConverted[] = "DATA\\JAN.TRN Has Not Been Converted.";

INSTANTIATE_TEST_SUITE_P(
    CustomerFile, StepRefused,
    ::testing::Values(
        FaultCase("write_fails", {"2"}, 0, "The Work File DATA\\CUSTOMER.NEW Could Not Be Written.",
                  kCustomerNotConverted, {}, {FileOp::WriteRecord, 5, "CUSTOMER.NEW"}),
        // A full disk that takes the last record without a word: the work file is short.
        FaultCase("last_write_lost", {"2"}, 0, "The Work File DATA\\CUSTOMER.NEW Could Not Be Written.",
                  kCustomerNotConverted, {}, {FileOp::WriteRecord, 12, "CUSTOMER.NEW", true}),
        FaultCase("flush_fails", {"2"}, 0, "The Work File DATA\\CUSTOMER.NEW Could Not Be Written.",
                  kCustomerNotConverted, {}, {FileOp::Flush, 1, "CUSTOMER.NEW"}),
        FaultCase("close_fails", {"2"}, 0, "The Work File DATA\\CUSTOMER.NEW Could Not Be Written.",
                  kCustomerNotConverted, {}, {FileOp::Close, 1, "CUSTOMER.NEW"}),
        FaultCase("work_file_cannot_be_made", {"2"}, 0,
                  "The Work File DATA\\CUSTOMER.NEW Could Not Be Written.", kCustomerNotConverted, {},
                  {FileOp::Open, 1, "CUSTOMER.NEW"}),
        FaultCase("leftover_work_file_cannot_be_removed", {"2"}, 0,
                  "The Work File DATA\\CUSTOMER.NEW Could Not Be Emptied.", kCustomerNotConverted, {},
                  {FileOp::Delete, 1, "CUSTOMER.NEW"}, {{"DATA/CUSTOMER.NEW", kLeftover}},
                  {{"DATA/CUSTOMER.NEW", kLeftover}}),
        // Opens of the master: the measure, the look at its records, the pass (the existence test
        // opens it on its own).
        FaultCase("master_read_fails", {"2"}, 0, "DATA\\CUSTOMER.MAS Could Not Be Read.", kReason, {},
                  {FileOp::ReadRecord, 7, "CUSTOMER.MAS"}, {}, {}, {kNotConverted}),
        FaultCase("master_cannot_be_opened_for_the_pass", {"2"}, 0, "DATA\\CUSTOMER.MAS Could Not Be Read.",
                  kReason, {}, {FileOp::Open, 3, "CUSTOMER.MAS"}, {}, {}, {kNotConverted}),
        FaultCase("backup_cannot_be_made", {"2"}, 0, "The Backup DATA\\CUSTOMER.OLD Could Not Be Made.",
                  kCustomerNotConverted, {}, {FileOp::Link, 1, "CUSTOMER"}),
        FaultCase("replace_fails", {"2"}, 0, "DATA\\CUSTOMER.MAS Could Not Be Replaced.",
                  "It Has Not Been Converted.", {}, {FileOp::Replace, 1, "CUSTOMER"}),
        // Converted, with its backup, but the disk did not confirm the names.
        FaultCase("directory_flush_fails", {"2"}, 0,
                  "DATA\\CUSTOMER.MAS Was Converted, But The Disk Did Not Confirm It.",
                  "A Power Loss Now Could Undo It: Check The Disk.", {Unit::Customer},
                  {FileOp::SyncDirectory, 1, "CUSTOMER"})));

// SUMMARY.CAT keeps no backup: it is built whole and replaces the old file at once, so it never
// holds totals in both number formats. VELM.SUM, the option's next step, is converted all the same.
INSTANTIATE_TEST_SUITE_P(
    SummaryCategories, StepRefused,
    ::testing::Values(FaultCase("applied_credits_not_written", {"4"}, 0,
                                "The Work File DATA\\SUMMARY.NEW Could Not Be Written.", kSummaryNotConverted,
                                {Unit::Ytd}, {FileOp::WriteRecord, 23, "SUMMARY.NEW"}),
                      FaultCase("write_fails_half_way", {"4"}, 0,
                                "The Work File DATA\\SUMMARY.NEW Could Not Be Written.", kSummaryNotConverted,
                                {Unit::Ytd}, {FileOp::WriteRecord, 11, "SUMMARY.NEW"}),
                      FaultCase("flush_fails", {"4"}, 0,
                                "The Work File DATA\\SUMMARY.NEW Could Not Be Written.", kSummaryNotConverted,
                                {Unit::Ytd}, {FileOp::Flush, 1, "SUMMARY.NEW"}),
                      FaultCase("read_fails", {"4"}, 0, "DATA\\SUMMARY.CAT Could Not Be Read.", kReason,
                                {Unit::Ytd}, {FileOp::ReadRecord, 9, "SUMMARY.CAT"}, {}, {}, {kNotConverted}),
                      FaultCase("replace_fails", {"4"}, 0, "DATA\\SUMMARY.CAT Could Not Be Replaced.",
                                "It Has Not Been Converted.", {Unit::Ytd}, {FileOp::Replace, 1, "SUMMARY"}),
                      FaultCase("directory_flush_fails", {"4"}, 0,
                                "DATA\\SUMMARY.CAT Was Converted, But The Disk Did Not Confirm It.",
                                "A Power Loss Now Could Undo It: Check The Disk.", {Unit::Summary, Unit::Ytd},
                                {FileOp::SyncDirectory, 1, "SUMMARY"})));

// A transaction file and its summary file are converted both or neither: when either is refused,
// the other is left old too, and the message says so.
INSTANTIATE_TEST_SUITE_P(
    TransactionFile, StepRefused,
    ::testing::Values(
        FaultCase("write_fails", {"5", "JAN", kEsc}, 1, "The Work File DATA\\JAN.NEW Could Not Be Written.",
                  kJanNotConverted, {}, {FileOp::WriteRecord, 4, "JAN.NEW"}, {}, {}, {kJanSummaryLeft}),
        FaultCase("last_write_lost", {"5", "JAN", kEsc}, 1,
                  "The Work File DATA\\JAN.NEW Could Not Be Written.", kJanNotConverted, {},
                  {FileOp::WriteRecord, static_cast<int>(kJanRecords), "JAN.NEW", true}, {}, {},
                  {kJanSummaryLeft}),
        FaultCase("flush_fails", {"5", "JAN", kEsc}, 1, "The Work File DATA\\JAN.NEW Could Not Be Written.",
                  kJanNotConverted, {}, {FileOp::Flush, 1, "JAN.NEW"}, {}, {}, {kJanSummaryLeft}),
        // The first reads are the look at which layout the records are in.
        FaultCase("first_read_fails", {"5", "JAN", kEsc}, 1, "DATA\\JAN.TRN Could Not Be Read.", kReason, {},
                  {FileOp::ReadRecord, 1, "JAN.TRN"}, {}, {}, {kNotConverted, kJanSummaryLeft}),
        // The pass reads the records a chunk at a time: a file this small is one read.
        FaultCase("read_in_the_pass_fails", {"5", "JAN", kEsc}, 1, "DATA\\JAN.TRN Could Not Be Read.",
                  kReason, {}, {FileOp::ReadRecord, 2 * static_cast<int>(kJanRecords) + 1, "JAN.TRN"}, {}, {},
                  {kNotConverted, kJanSummaryLeft}),
        FaultCase("backup_cannot_be_made", {"5", "JAN", kEsc}, 1,
                  "The Backup DATA\\JAN.TRO Could Not Be Made.", kJanNotConverted, {},
                  {FileOp::Link, 1, "JAN.TRN"}, {}, {}, {kJanSummaryLeft}),
        FaultCase("replace_fails", {"5", "JAN", kEsc}, 1, "DATA\\JAN.TRN Could Not Be Replaced.",
                  "It Has Not Been Converted.", {}, {FileOp::Replace, 1, "JAN.TRN"}, {}, {},
                  {kJanSummaryLeft}),
        // A leftover JAN.NEW holding records of an earlier pass: emptied, then the summary fails
        // before either file is swapped.
        FaultCase("summary_write_fails", {"5", "JAN", kEsc}, 1,
                  "The Work File DATA\\JAN.BSN Could Not Be Written.",
                  "DATA\\JAN.BSM Has Not Been Converted.", {},
                  {FileOp::WriteRecord, 1, "JAN.BSN"}, {{"DATA/JAN.NEW", kLeftover}}, {}, {kJanRecordsLeft}),
        // The records were swapped in already: they are put back.
        FaultCase("summary_replace_fails", {"5", "JAN", kEsc}, 1, "DATA\\JAN.BSM Could Not Be Replaced.",
                  "It Has Not Been Converted.", {}, {FileOp::Replace, 1, "JAN.BSM"}, {}, {},
                  {kJanRecordsLeft})));

// VELM.SYS not replaced: it stays as it was and the run goes on with the old record's data path.
INSTANTIATE_TEST_SUITE_P(
    SystemFile, StepRefused,
    ::testing::Values(Case{"work_file_not_written",
                           {"2"},
                           kAtStart,
                           "The Work File VELMNEW.SYS Could Not Be Written.",
                           "VELM.SYS Has Not Been Converted.",
                           {Unit::Customer},
                           Fault{FileOp::WriteRecord, 1, "VELMNEW.SYS"},
                           {},
                           {},
                           true},
                      Case{"replace_fails",
                           {"2"},
                           kAtStart,
                           "VELM.SYS Could Not Be Replaced.",
                           "It Has Not Been Converted.",
                           {Unit::Customer},
                           Fault{FileOp::Replace, 1, "VELM.SYS"},
                           {},
                           {},
                           true}));

// Work files left by passes that did not finish, each larger than what its step writes: every
// one is emptied before use, so each new file holds its new records and nothing else.
TEST(WorkFiles, LeftoversAreEmptiedBeforeUse) {
  VirtualMachine vm;
  Files files = OldFiles();
  for (const char* work : {"VELMNEW.SYS", "DATA/CUSTOMER.NEW", "DATA/SUMMARY.NEW", "DATA/SUMFILE.NEW",
                           "DATA/TRANSCAT.NEW", "DATA/JAN.NEW", "DATA/FEB.NEW"}) {
    files[work] = kLeftover;
  }
  LayOut(vm, files);
  Script script;
  script.Line("1").Line("JAN").Line("FEB").Add(key::kEsc).Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  EXPECT_TRUE(SameFiles(FilesOn(vm), ConvertedFiles()));
}

// A work file the host will not remove (a folder that does not let it go) after a write that
// failed: the refusal's last line names it, so the operator knows what was left behind.
TEST(WorkFiles, OneThatCannotBeRemovedIsTold) {
  FaultyMachine m;
  VirtualMachine& vm = m.vm;
  LayOut(vm, OldDataFiles());
  m.files.Inject({FileOp::WriteRecord, 1, "CUSTOMER.NEW"});
  vm.calls.unlink = [](const char* path) {
    if (std::string_view(path).ends_with("/CUSTOMER.NEW")) return errno = EPERM, -1;
    return ::unlink(path);
  };
  Script script;
  script.Line("").Line("2");
  script.Check([&] {
    EXPECT_TRUE(ScreenIs(vm.screen,
                         RefusalTexts("The Work File DATA\\CUSTOMER.NEW Could Not Be Written.",
                                      "DATA\\CUSTOMER.MAS Has Not Been Converted.",
                                      {"The Work File DATA\\CUSTOMER.NEW Could Not Be Removed."}),
                         14, 1));
  });
  script.Add(key::kEnter).Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  EXPECT_EQ(ReadBytes(vm.File("DATA/CUSTOMER.MAS")), OldDataFiles().at("DATA/CUSTOMER.MAS"));
}

// A run stopped between giving a file its backup name and putting the work file in its place
// leaves the backup holding the file's very bytes, and the work file: the next run gives that
// backup up and converts the file, as if the stopped run had never begun.
TEST(WorkFiles, ABackupLeftByAStoppedSwapIsGivenUp) {
  VirtualMachine vm;
  Files files = OldFiles();
  const std::pair<const char*, const char*> swaps[] = {
      {"VELM.SYS", "VELMSYS.OLD"},         {"DATA/CUSTOMER.MAS", "DATA/CUSTOMER.OLD"},
      {"DATA/TRANS.CAT", "DATA/TRANSCAT.OLD"}, {"DATA/VELM.SUM", "DATA/SUMFILE.OLD"},
      {"DATA/JAN.TRN", "DATA/JAN.TRO"},    {"DATA/FEB.BSM", "DATA/FEB.BSO"}};
  for (const auto& [file, backup] : swaps) files[backup] = files.at(file);
  files["DATA/CUSTOMER.NEW"] = kLeftover;
  LayOut(vm, files);
  Script script;
  script.Line("1").Line("JAN").Line("FEB").Add(key::kEsc).Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  EXPECT_TRUE(SameFiles(FilesOn(vm), ConvertedFiles()));
}

// The records refused (their backup in the way) while a leftover JAN.NEW holds transaction
// records: the summary file is left old with them (the pair is converted both or neither), and
// the work file is not touched.
TEST(WorkFiles, TheSummaryFileIsLeftWithTheRefusedRecords) {
  VirtualMachine vm;
  Files files = OldDataFiles();
  files["DATA/JAN.TRO"] = kPriorBackup;
  files["DATA/JAN.NEW"] = ConvertedFiles().at("DATA/JAN.TRN");
  LayOut(vm, files);
  Script script;
  script.Line("").Line("5").Line("JAN").Add(key::kEnter).Add(key::kEsc).Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  EXPECT_TRUE(SameFiles(FilesOn(vm), files));
}

// The summary file could not follow its records and the records could not be put back either:
// the records stay converted and the operator is told that the summary file is the next run's,
// which converts it.
TEST(TransactionPair, SummaryLeftBehindItsRecordsIsToldAndTheNextRunConvertsIt) {
  FaultyMachine m;
  VirtualMachine& vm = m.vm;
  const Files files = OldDataFiles();
  LayOut(vm, files);
  m.files.Inject({FileOp::Replace, 1, "JAN.BSM"});
  m.files.Inject({FileOp::Replace, 1, "JAN.TRO"});  // the records put back
  Script script;
  script.Line("").Line("5").Line("JAN").Check([&] {
    EXPECT_TRUE(ScreenIs(vm.screen,
                         RefusalTexts("DATA\\JAN.BSM Has Not Been Converted, But DATA\\JAN.TRN Has.",
                                      "Run UPGVELM Again To Convert DATA\\JAN.BSM."),
                         14, 1));
  });
  script.Add(key::kEnter).Add(key::kEsc).Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  EXPECT_TRUE(m.files.AllFired());
  EXPECT_TRUE(SameFiles(FilesOn(vm), Converted(files, {Unit::JanRecords})));

  Script again;
  again.Line("").Line("5").Line("JAN").Check([&] {
    EXPECT_NE(vm.screen.Text(7, 1, 80).find("DATA\\JAN.TRN Is Already In The 3.00 Layout."),
              std::string::npos)
        << Dump(vm.screen);
  });
  again.Add(key::kEnter).Add(key::kEsc).Line("0");
  EXPECT_EQ(RunWith(vm, again), 0);
  EXPECT_TRUE(SameFiles(FilesOn(vm), Converted(files, {Unit::JanRecords, Unit::JanSummary})));
}

// A termination signal that comes between the two swaps waits until both are made.
TEST(TransactionPair, ASignalBetweenTheTwoSwapsWaitsForTheSecond) {
  FaultyMachine m;
  VirtualMachine& vm = m.vm;
  LayOut(vm, OldDataFiles());
  static std::string summary_path;
  static off_t summary_size_at_signal;
  summary_path = vm.File("DATA/JAN.BSM");
  summary_size_at_signal = -1;
  struct sigaction on_term {}, before {};
  on_term.sa_handler = [](int) {
    struct stat st {};
    summary_size_at_signal = ::stat(summary_path.c_str(), &st) == 0 ? st.st_size : -2;
  };
  sigemptyset(&on_term.sa_mask);
  ASSERT_EQ(::sigaction(SIGTERM, &on_term, &before), 0);
  int replaces = 0;
  m.files.Watch([&](FileOp op) {
    if (op == FileOp::Replace && ++replaces == 1) ::raise(SIGTERM);  // the records' swap is done
  });
  Script script;
  script.Line("").Line("5").Line("JAN").Add(key::kEsc).Line("0");
  EXPECT_EQ(RunWith(vm, script), 0);
  ::sigaction(SIGTERM, &before, nullptr);
  EXPECT_EQ(summary_size_at_signal, 205) << "the signal came with the summary file still old";
  EXPECT_TRUE(SameFiles(FilesOn(vm), Converted(OldDataFiles(), {Unit::JanRecords, Unit::JanSummary})));
}

// The batch's list of files left names both files of a pair.
TEST(TransactionPair, TheBatchNamesBothFilesLeft) {
  VirtualMachine vm;
  Files files = OldFiles();
  files["DATA/JAN.BSO"] = kPriorBackup;
  LayOut(vm, files);
  const BatchCompany report = ConvertCompanyInBatch(vm.dir.path().string(), {});
  std::vector<std::string> left;
  for (const auto& l : report.left) left.push_back(l.file);
  EXPECT_EQ(left, (std::vector<std::string>{"DATA\\JAN.BSM", "DATA\\JAN.TRN"}));
  EXPECT_EQ(report.left[1].why, kJanRecordsLeft);
  EXPECT_EQ(ReadBytes(vm.File("DATA/JAN.TRN")), files.at("DATA/JAN.TRN"));
  EXPECT_EQ(ReadBytes(vm.File("DATA/JAN.BSM")), files.at("DATA/JAN.BSM"));
  EXPECT_FALSE(FileThere(vm.File("DATA/JAN.TRO")));
}

}  // namespace
}  // namespace velm::test
