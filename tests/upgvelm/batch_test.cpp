// UPGVELM's batch against the menu: a company converted by the batch holds, byte for byte, what
// option 1 and the transaction files named one by one leave, also where the menu shows a
// refusal or asks; where the menu would ask and the records do not tell, the batch leaves the
// file and says so; a second batch finds everything in 3.00 already.
#include "upgvelm/batch.h"

#include <map>

#include "upgvelm_fixture.h"

namespace velm::test {
namespace {

using Outcome = BatchCompany::Outcome;

// The files but the claim's lock file, which holds the process id of whoever claimed last.
Files BooksOn(const VirtualMachine& vm) {
  Files files = FilesOn(vm);
  files.erase("DATA/VELM.LCK");
  return files;
}

// An old TRANS.CAT of 47 records (the first seven repeated): its size leaves a remainder of 1
// by 201, so the menu asks, and its records are plainly old ones.
ByteString FortySevenOldTransCategories() {
  const ByteString& seven = OldFiles().at("DATA/TRANS.CAT");
  ByteString out;
  for (int r = 0; r < 47; ++r) out += seven.substr(static_cast<std::size_t>(r % 7) * 77, 77);
  return out;
}

struct Case {
  const char* name;
  std::function<void(Files&)> change;   // to the old sample company
  std::vector<std::string> menu_lines;  // typed at the menu after "1", before JAN and FEB
  Outcome outcome;
  std::size_t left;
};

TEST(UpgvelmBatch, ConvertsEachCompanyAsOptionOneAndTheTransactionFilesDo) {
  const std::vector<Case> cases = {
      {"the old sample", [](Files&) {}, {}, Outcome::Converted, 0},
      // The menu's notice takes a key; the batch reports the file and goes on with the rest.
      {"a backup in the way",
       [](Files& f) { f["DATA/CUSTOMER.OLD"] = "left from an earlier run"; },
       {" "},
       Outcome::PartlyConverted,
       1},
      // The menu asks and the operator says Y; the batch converts it as plainly old.
      {"a TRANS.CAT the menu asks about",
       [](Files& f) { f["DATA/TRANS.CAT"] = FortySevenOldTransCategories(); },
       {"Y"},
       Outcome::Converted,
       0},
      // Files copied from a DOS disk in lower case are named at the prompt in capitals.
      {"lower-case names",
       [](Files& f) {
         f["DATA/jan.trn"] = f.at("DATA/JAN.TRN");
         f.erase("DATA/JAN.TRN");
       },
       {},
       Outcome::Converted,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Files start = OldFiles();
    c.change(start);

    VirtualMachine menu;
    LayOut(menu, start);
    Script keys;
    keys.Line("1");
    for (const auto& line : c.menu_lines) line == " " ? keys.Add(Key(' ')) : keys.Line(line);
    keys.Line("JAN").Line("FEB").Add(key::kEsc).Line("0");
    EXPECT_EQ(RunWith(menu, keys), 0) << Dump(menu.screen);

    VirtualMachine batch;
    LayOut(batch, start);
    const BatchCompany report = ConvertCompanyInBatch(batch.dir.path().string(), {});
    EXPECT_EQ(OutcomeName(report.outcome), std::string(OutcomeName(c.outcome))) << report.stopped;
    EXPECT_EQ(report.left.size(), c.left);
    EXPECT_TRUE(SameFiles(BooksOn(batch), BooksOn(menu)));
  }
}

TEST(UpgvelmBatch, ReportsWhatItLeavesAndASecondRunFindsThreeHundred) {
  VirtualMachine vm;
  LayOut(vm, OldFiles());
  WriteBytes(vm.File("DATA/CUSTOMER.OLD"), "in the way");
  BatchCompany first = ConvertCompanyInBatch(vm.dir.path().string(), {});
  EXPECT_EQ(first.outcome, Outcome::PartlyConverted);
  ASSERT_EQ(first.left.size(), 1u);
  EXPECT_EQ(first.left[0].file, "DATA\\CUSTOMER.MAS");
  EXPECT_EQ(first.left[0].why,
            "DATA\\CUSTOMER.OLD Already Exists. DATA\\CUSTOMER.MAS Has Not Been Converted. "
            "Move DATA\\CUSTOMER.OLD Away, Then Run UPGVELM Again.");
  EXPECT_EQ(first.converted,
            (std::vector<std::string>{"VELM.SYS", "DATA\\SUMMARY.CAT", "DATA\\VELM.SUM", "DATA\\TRANS.CAT",
                                      "DATA\\FEB.TRN", "DATA\\FEB.BSM", "DATA\\JAN.TRN", "DATA\\JAN.BSM"}));
  // The backup cleared away, the next batch converts the master and finds the rest done.
  std::filesystem::remove(vm.File("DATA/CUSTOMER.OLD"));
  const BatchCompany second = ConvertCompanyInBatch(vm.dir.path().string(), {});
  EXPECT_EQ(second.outcome, Outcome::Converted);
  EXPECT_EQ(second.converted, std::vector<std::string>{"DATA\\CUSTOMER.MAS"});
  EXPECT_TRUE(SameFiles(BooksOn(vm), ConvertedFiles()));
  const BatchCompany third = ConvertCompanyInBatch(vm.dir.path().string(), {});
  EXPECT_EQ(third.outcome, Outcome::AlreadyCurrent);
  EXPECT_TRUE(third.converted.empty());
  EXPECT_TRUE(third.left.empty());
  EXPECT_TRUE(SameFiles(BooksOn(vm), ConvertedFiles()));
}

TEST(UpgvelmBatch, NeverAnswersForTheOperator) {
  // An empty TRANS.CAT: its size is a whole number of 3.00 records, and no record tells. The
  // menu would ask; the batch leaves it as it is and says so.
  VirtualMachine vm;
  Files start = OldFiles();
  start["DATA/TRANS.CAT"] = "";
  LayOut(vm, start);
  const BatchCompany report = ConvertCompanyInBatch(vm.dir.path().string(), {});
  EXPECT_EQ(report.outcome, Outcome::PartlyConverted);
  ASSERT_EQ(report.left.size(), 1u);
  EXPECT_EQ(report.left[0].file, "DATA\\TRANS.CAT");
  EXPECT_NE(report.left[0].why.find("Probably Converted"), std::string::npos) << report.left[0].why;
  EXPECT_EQ(ReadBytes(vm.File("DATA/TRANS.CAT")), "");
  EXPECT_FALSE(FileThere(vm.File("DATA/TRANSCAT.OLD")));
  EXPECT_FALSE(FileThere(vm.File("DATA/TRANSCAT.NEW")));

  // A transaction file whose records do not show their layout: the menu would ask; the batch
  // leaves it, and its summary file with it, and names both.
  VirtualMachine unclear;
  Files with_unclear = OldFiles();
  ByteString trn = ConvertedFiles().at("DATA/JAN.TRN");
  for (std::size_t at = 0; at + 117 <= trn.size(); at += 117) trn[at + 18] = trn[at + 19] = '\0';
  with_unclear["DATA/JAN.TRN"] = trn;
  LayOut(unclear, with_unclear);
  const BatchCompany asked = ConvertCompanyInBatch(unclear.dir.path().string(), {});
  EXPECT_EQ(asked.outcome, Outcome::PartlyConverted);
  ASSERT_EQ(asked.left.size(), 2u);
  EXPECT_EQ(asked.left[0].file, "DATA\\JAN.TRN");
  EXPECT_NE(asked.left[0].why.find("Layout Unclear"), std::string::npos) << asked.left[0].why;
  EXPECT_EQ(asked.left[1].file, "DATA\\JAN.BSM");
  EXPECT_EQ(asked.left[1].why, "DATA\\JAN.BSM Has Not Been Converted Either.");
  EXPECT_EQ(ReadBytes(unclear.File("DATA/JAN.TRN")), trn);
  EXPECT_EQ(ReadBytes(unclear.File("DATA/JAN.BSM")), with_unclear.at("DATA/JAN.BSM"));
  EXPECT_FALSE(FileThere(unclear.File("DATA/JAN.TRO")));
  EXPECT_FALSE(FileThere(unclear.File("DATA/JAN.NEW")));

  // A transaction file the prompt cannot name is left as it is, and said so.
  VirtualMachine long_name;
  Files with_long = OldFiles();
  with_long["DATA/JANUARY99.TRN"] = with_long.at("DATA/JAN.TRN");
  LayOut(long_name, with_long);
  const BatchCompany named = ConvertCompanyInBatch(long_name.dir.path().string(), {});
  EXPECT_EQ(named.outcome, Outcome::PartlyConverted);
  ASSERT_EQ(named.left.size(), 1u);
  EXPECT_EQ(named.left[0].file, "DATA\\JANUARY99.TRN");
  EXPECT_NE(named.left[0].why.find("Cannot Be Typed At The Prompt"), std::string::npos) << named.left[0].why;
  EXPECT_EQ(ReadBytes(long_name.File("DATA/JANUARY99.TRN")), with_long.at("DATA/JAN.TRN"));
  EXPECT_EQ(named.converted.size(), 9u);

  // A system file no version wrote: nothing is changed and the company is refused with why.
  VirtualMachine short_system;
  LayOut(short_system, OldFiles());
  WriteBytes(short_system.File("VELM.SYS"), std::string(100, 'x'));
  const Files before = BooksOn(short_system);
  const BatchCompany refused = ConvertCompanyInBatch(short_system.dir.path().string(), {});
  EXPECT_EQ(refused.outcome, Outcome::Refused);
  EXPECT_NE(refused.stopped.find("too short"), std::string::npos) << refused.stopped;
  EXPECT_TRUE(SameFiles(BooksOn(short_system), before));

  // A data path that names a drive no variable maps: the kit's own notice would wait for a key;
  // the batch ends the company there and reports that notice.
  VirtualMachine unmapped;
  Files drive = OldFiles();
  LayOut(unmapped, drive);
  WriteBytes(unmapped.File("VELM.SYS"), SystemFileBytes("Q:\\AR\\"));
  const BatchCompany stopped = ConvertCompanyInBatch(unmapped.dir.path().string(), {});
  EXPECT_EQ(stopped.outcome, Outcome::Refused);
  EXPECT_FALSE(stopped.stopped.empty());
  EXPECT_TRUE(stopped.converted.empty());
}

// A data folder that cannot be listed is no folder without files: in a company with lower-case
// names the batch neither passes over the master or UNPOST's journal as absent nor makes an
// upper-case file beside a lower-case one; it says it could not read the folder.
TEST(UpgvelmBatch, ADataFolderThatCannotBeListedIsToldAndLeftAsItIs) {
  for (const bool part_way : {false, true}) {
    SCOPED_TRACE(part_way ? "readdir fails" : "opendir fails");
    VirtualMachine vm;
    for (const auto& [path, bytes] : OldFiles()) {
      std::string lower = path;
      if (lower.starts_with("DATA/")) {
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      }
      fs::create_directories(fs::path(vm.File(lower)).parent_path());
      WriteBytes(vm.File(lower), bytes);
    }
    const Files before = BooksOn(vm);
    HostCalls calls = RealHostCalls();
    FailListings(calls, "/data", EIO, part_way);
    const BatchCompany report = ConvertCompanyInBatch(vm.dir.path().string(), {}, calls);
    EXPECT_NE(report.outcome, Outcome::Converted) << report.stopped;
    // The start finds it cannot tell whether UNPOST left a journal there, and changes nothing.
    EXPECT_NE(report.stopped.find("Could Not Be Read"), std::string::npos) << report.stopped;
    EXPECT_NE(report.stopped.find("Input/output error"), std::string::npos) << report.stopped;
    EXPECT_TRUE(report.converted.empty());
    Files after = BooksOn(vm);
    after.erase("data/VELM.LCK");
    for (const auto& [path, bytes] : before) {
      if (path.starts_with("data/")) {
        EXPECT_EQ(after.at(path), bytes) << path;
      }
    }
    EXPECT_EQ(after, before);
  }
}

// While the books are claimed the batch lists each folder of the company once, not once for
// every name it looks up: a company of many more transaction files is listed no more often
// (and the same books come of it: see the tests above against the menu).
TEST(UpgvelmBatch, ListsEachFolderOnceWhileTheBooksAreClaimed) {
  const auto listings = [](std::size_t more_files) {
    VirtualMachine vm;
    Files files = OldFiles();
    for (std::size_t i = 0; i < more_files; ++i) {
      const std::string base = "DATA/T" + std::to_string(10 + i);
      files[base + ".TRN"] = files.at("DATA/JAN.TRN");
      files[base + ".BSM"] = files.at("DATA/JAN.BSM");
    }
    LayOut(vm, files);
    HostCalls calls = RealHostCalls();
    int listed = 0;
    calls.opendir = [&listed, opendir = calls.opendir](const char* path) {
      if (fs::path(path).filename() == "DATA") ++listed;
      return opendir(path);
    };
    const BatchCompany report = ConvertCompanyInBatch(vm.dir.path().string(), {}, calls);
    EXPECT_EQ(report.outcome, Outcome::Converted) << report.stopped;
    EXPECT_EQ(report.converted.size(), 9 + 2 * more_files);
    return listed;
  };
  EXPECT_EQ(listings(20), listings(0));
}

}  // namespace
}  // namespace velm::test
