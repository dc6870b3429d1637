// velm-check: a table of damaged companies, each with the findings it must give and no
// others; the sample company gives none; garbage of every kind gives findings and no crash;
// and the check never writes, renames or deletes anything.
#include "tools/books/check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <tuple>

#include "company_fixture.h"
#include "datafiles/category_files.h"
#include "datafiles/record_count.h"
#include "datafiles/unpost_journal.h"
#include "platform/forwarding_files.h"
#include "support/faulty_files.h"
#include "tools/books/reading.h"
#include "unpost/recovery.h"

namespace velm::test {
namespace {

using books::Severity;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A finding reduced to what the tests compare; its sentences are left out. Record 0 and an empty
// field stand for a finding about a whole file.
struct Expected {
  Expected(Severity s, std::string c, std::string f, long r = 0, std::string fld = {})
      : severity(s), code(std::move(c)), file(std::move(f)), record(r), field(std::move(fld)) {}
  Severity severity;
  std::string code;
  std::string file;
  long record;
  std::string field;
  // Order and equality both come from this one tuple, so a std::set and std::find agree on which
  // findings are the same. A member left out here would no longer be compared by any test.
  auto Tie() const { return std::tie(severity, code, file, record, field); }
  bool operator<(const Expected& o) const { return Tie() < o.Tie(); }
  bool operator==(const Expected& o) const { return Tie() == o.Tie(); }
};

std::ostream& operator<<(std::ostream& os, const Expected& e) {
  return os << books::SeverityName(e.severity) << " " << e.code << " " << e.file << " #" << e.record << " "
            << e.field;
}

books::Report Check(Company& c) {
  return books::CheckCompany(c.vm.host_files, c.vm.host_claims, c.vm.errors);
}

// The errors and warnings of a report, and the notes among `wanted`.
std::set<Expected> Found(const books::Report& r, const std::vector<Expected>& wanted) {
  // Being a set, it folds findings that agree in all five parts into one.
  std::set<Expected> out;
  for (const books::Finding* f : r.Ordered()) {
    const Expected e{f->severity, f->code, f->file, f->record, f->field};
    // Even undamaged companies give notes, such as the layout of a file, so a note counts only
    // when the caller asked for it. An empty `wanted` therefore drops every note, while an
    // unexpected error or warning is kept and makes the comparison fail.
    if (f->severity != Severity::Note || std::find(wanted.begin(), wanted.end(), e) != wanted.end()) {
      out.insert(e);
    }
  }
  return out;
}

// One row of the table. `damage` changes a fresh sample company, and `expected` runs after it, so
// a record that `expected` looks up must still be recognisable in its damaged state.
struct DamageCase {
  const char* name;
  std::function<void(Company&)> damage;
  std::function<std::vector<Expected>(Company&)> expected;  // worked out on the damaged company
};

const char kMaster[] = "DATA\\CUSTOMER.MAS";
const char kJan[] = "DATA\\JAN.TRN";

std::vector<DamageCase> Cases() {
  const auto fixed = [](std::vector<Expected> e) { return [e](Company&) { return e; }; };
  // Lays out the sample company of a version before 3.00 in the case's folder.
  const auto old = [](Company& c) {
    std::filesystem::remove_all(c.vm.dir.path() / "DATA");
    std::string error;
    EXPECT_TRUE(sample::WriteCompany(c.vm.dir.path().string(), sample::OldCompany(), error)) << error;
  };
  const auto unpostable = [](Company& c) { return c.FirstTransaction("JAN.TRN", Unpostable); };
  const auto charge = [](Company& c) {
    return c.FirstTransaction("JAN.TRN",
                              [](const TransactionRecord& t) { return t.SummaryCategory == 10.0f; });
  };
  return {
      {"no system file", [](Company& c) { std::filesystem::remove(c.Here("VELM.SYS")); },
       fixed({{Severity::Error, "missing", "VELM.SYS"}})},
      {"system file shorter than any layout",
       [](Company& c) { c.Edit(c.Here("VELM.SYS"), [](ByteString& b) { b.resize(100); }); },
       fixed({{Severity::Error, "system-short", "VELM.SYS"}})},
      {"company before 3.00: the system file sends the operator to UPGVELM", old,
       fixed({{Severity::Warning, "system-old", "VELM.SYS"},
              {Severity::Note, "layout", "DATA\\CUSTOMER.MAS"}})},
      {"a conversion left half done",
       [](Company& c) {
         EachRecord(c.Data("CUSTOMER.MAS"), kCustomerRecordLength, [](codec::Bytes b, long) {
           return AsString(sample::EncodeOldCustomer(DecodeCustomer(b)));
         });
       },
       fixed({{Severity::Error, "mixed-layouts", ""}})},
      {"a backup that stops UPGVELM",
       [old](Company& c) {
         old(c);
         WriteBytes(c.Data("TRANSCAT.OLD"), "x");
       },
       fixed({{Severity::Warning, "system-old", "VELM.SYS"},
              {Severity::Error, "backup-in-the-way", "DATA\\TRANSCAT.OLD"}})},
      {"UNPOST's journal of an interrupted unposting",
       [](Company& c) {
         Journal j;
         j.entries.push_back({"DATA\\JAN.TRN", 117, 3, RecordBytes(117, 'a'), RecordBytes(117, 'b')});
         WriteBytes(c.Data("UNPOST.JNL"), Text(EncodeJournal(j)));
         WriteBytes(c.Data("UNPOST.JNW"), "torn");
       },
       fixed({{Severity::Warning, "journal", "DATA\\UNPOST.JNL"},
              {Severity::Warning, "work-file", "DATA\\UNPOST.JNW"}})},
      // An unposting may be half done under it: never a mere note.
      {"a damaged journal that names no record", [](Company& c) { WriteBytes(c.Data("UNPOST.JNL"), "torn"); },
       fixed({{Severity::Error, "journal", "DATA\\UNPOST.JNL"}})},
      {"a damaged journal names its record by its fixed part",
       [](Company& c) {
         Journal j;
         j.entries.push_back({"DATA\\JAN.TRN", 117, 3, RecordBytes(117, 'a'), RecordBytes(117, 'b')});
         WriteBytes(c.Data("UNPOST.JNL"), Text(EncodeJournal(j)).substr(0, 200));
       },
       fixed({{Severity::Warning, "journal", "DATA\\UNPOST.JNL"}})},
      {"journals a start of UNPOST set aside are part of the books",
       [](Company& c) {
         Journal j;
         j.entries.push_back({"DATA\\JAN.TRN", 117, 3, RecordBytes(117, 'a'), RecordBytes(117, 'b')});
         WriteBytes(c.Data("SETASIDE.J01"), Text(EncodeJournal(j)));
         WriteBytes(c.Data("setaside.j02"), "unreadable");
         WriteBytes(c.Data("SETASIDE.J00"), "not one of them");
       },
       fixed({{Severity::Warning, "set-aside-journal", "DATA\\SETASIDE.J01"},
              {Severity::Warning, "set-aside-journal", "DATA\\SETASIDE.J02"}})},
      {"data path on a drive without a mapping",
       [](Company& c) { WriteBytes(c.Here("VELM.SYS"), SystemFileBytes("Q:\\AR\\")); },
       fixed({{Severity::Error, "data-path", "VELM.SYS", 0, "DataPath"}})},
      {"data path that two folders answer to",
       [](Company& c) { std::filesystem::create_directories(c.vm.dir.path() / "data"); },
       fixed({{Severity::Error, "data-path", "VELM.SYS", 0, "DataPath"}})},
      {"system file longer than a 3.00 record",
       [](Company& c) { c.Edit(c.Here("VELM.SYS"), [](ByteString& b) { b.append(14, 'x'); }); },
       fixed({{Severity::Warning, "system-long", "VELM.SYS"}})},
      {"data path naming no folder",
       [](Company& c) { WriteBytes(c.Here("VELM.SYS"), SystemFileBytes("NOWHERE\\")); },
       fixed({{Severity::Error, "data-path", "VELM.SYS", 0, "DataPath"}})},
      {"no customer master", [](Company& c) { std::filesystem::remove(c.Data("CUSTOMER.MAS")); },
       fixed({{Severity::Error, "missing", kMaster}})},
      {"no category files",
       [](Company& c) {
         std::filesystem::remove(c.Data("TRANS.CAT"));
         std::filesystem::remove(c.Data("SUMMARY.CAT"));
       },
       fixed({{Severity::Error, "missing", "DATA\\TRANS.CAT"},
              {Severity::Error, "missing", "DATA\\SUMMARY.CAT"}})},
      {"no year-to-date summary is only a note",
       [](Company& c) { std::filesystem::remove(c.Data("VELM.SUM")); },
       fixed({{Severity::Note, "missing", "DATA\\VELM.SUM"}})},
      {"partial last customer, counted by the programs",
       [](Company& c) {
         c.Edit(c.Data("CUSTOMER.MAS"), [](ByteString& b) {
           ByteString last = AsString(EncodeCustomer(SampleCustomer("ZZZ")));
           b += last.substr(0, 200);
         });
       },
       // By the size alone it would be an old master: UPGVELM's step refuses it, as it says.
       fixed({{Severity::Warning, "partial-record", kMaster, 13},
              {Severity::Error, "upgvelm-refuses", kMaster}})},
      {"more transactions than a record number reaches",
       [](Company& c) {
         const ByteString one = ReadBytes(c.Data("JAN.TRN")).substr(0, kTransactionRecordLength);
         ByteString many;
         for (long i = 0; i <= kMostRecords; ++i) many += one;
         WriteBytes(c.Data("BIG.TRN"), many);
       },
       fixed({{Severity::Error, "too-many-records", "DATA\\BIG.TRN"}})},
      {"customers out of key order",
       [](Company& c) {
         c.Edit(c.Data("CUSTOMER.MAS"), [](ByteString& b) {
           const std::size_t l = kCustomerRecordLength;
           const ByteString third = b.substr(2 * l, l);
           b.replace(2 * l, l, b.substr(3 * l, l));
           b.replace(3 * l, l, third);
         });
       },
       fixed({{Severity::Error, "key-order", kMaster, 4, "Id"}})},
      {"two customers with one key",
       [](Company& c) {
         c.Edit(c.Data("CUSTOMER.MAS"), [](ByteString& b) {
           const std::size_t l = kCustomerRecordLength;
           b.insert(4 * l, b.substr(3 * l, l));
         });
       },
       fixed({{Severity::Warning, "duplicate-key", kMaster, 5, "Id"}})},
      {"customer amount that is not a number",
       [](Company& c) { c.EditCustomer(2, [](CustomerRecord& r) { r.Charges = kNaN; }); },
       fixed({{Severity::Error, "not-finite", kMaster, 2, "Charges"}})},
      {"transaction of a customer who is not there",
       [unpostable](Company& c) {
         c.EditTransaction("JAN.TRN", unpostable(c), [](TransactionRecord& t) { t.CustomerId = "NOBODY"; });
       },
       [unpostable](Company& c) {
         return std::vector<Expected>{
             {Severity::Error, "unknown-customer", kJan, unpostable(c), "CustomerId"}};
       }},
      {"billed transaction of a customer who is not there is only a note",
       [](Company& c) {
         c.EditTransaction("JAN.TRN", c.FirstTransaction("JAN.TRN", IsBilled),
                           [](TransactionRecord& t) { t.CustomerId = "NOBODY"; });
       },
       [](Company& c) {
         return std::vector<Expected>{{Severity::Note, "unknown-customer", kJan,
                                       c.FirstTransaction("JAN.TRN", IsBilled), "CustomerId"}};
       }},
      {"summary category outside 1 to 23",
       [charge](Company& c) {
         c.EditTransaction("JAN.TRN", charge(c), [](TransactionRecord& t) { t.SummaryCategory = 24.0f; });
       },
       [charge](Company& c) {
         // The category is no longer 10: find the record by its category of 24.
         const long n = c.FirstTransaction(
             "JAN.TRN", [](const TransactionRecord& t) { return t.SummaryCategory == 24.0f; });
         (void)charge;
         return std::vector<Expected>{{Severity::Error, "summary-category", kJan, n, "SummaryCategory"}};
       }},
      {"summary category that is not a whole number",
       [](Company& c) {
         c.EditTransaction("JAN.TRN", 1, [](TransactionRecord& t) { t.SummaryCategory = 6.5f; });
       },
       fixed({{Severity::Warning, "summary-category-fraction", kJan, 1, "SummaryCategory"}})},
      {"transaction category naming no record",
       [charge](Company& c) {
         c.EditTransaction("JAN.TRN", charge(c), [](TransactionRecord& t) { t.TransCategory = 99.0f; });
       },
       [charge](Company& c) {
         return std::vector<Expected>{{Severity::Error, "trans-category", kJan, charge(c), "TransCategory"}};
       }},
      {"transaction category of a sales tax record is not used",
       [](Company& c) {
         const long n = c.FirstTransaction(
             "JAN.TRN", [](const TransactionRecord& t) { return t.SummaryCategory == 21.0f; });
         c.EditTransaction("JAN.TRN", n, [](TransactionRecord& t) { t.TransCategory = 99.0f; });
       },
       fixed({})},
      {"flag that is neither 0 nor 1",
       [](Company& c) { c.EditTransaction("JAN.TRN", 2, [](TransactionRecord& t) { t.Billed = "N"; }); },
       fixed({{Severity::Warning, "flag", kJan, 2, "Billed"}})},
      {"transaction amount that is not a number",
       [](Company& c) {
         c.EditTransaction("JAN.TRN", 3, [](TransactionRecord& t) {
           t.AuxAmount = std::numeric_limits<double>::infinity();
         });
       },
       fixed({{Severity::Error, "not-finite", kJan, 3, "AuxAmount"}})},
      {"transaction file without a whole record to tell its layout by",
       [](Company& c) { WriteBytes(c.Data("TORN.TRN"), ReadBytes(c.Data("JAN.TRN")).substr(0, 50)); },
       fixed({{Severity::Warning, "layout-unclear", "DATA\\TORN.TRN"}})},
      {"year-to-date summary of two records",
       [](Company& c) { WriteBytes(c.Data("VELM.SUM"), ByteString(410, '\0')); },
       fixed({{Severity::Warning, "ytd-count", "DATA\\VELM.SUM"}})},
      {"summary category file of 24 records",
       [](Company& c) {
         c.Edit(c.Data("SUMMARY.CAT"), [](ByteString& b) { b += b.substr(0, kSummaryCategoryRecordLength); });
       },
       fixed({{Severity::Warning, "summary-count", "DATA\\SUMMARY.CAT"}})},
      {"year-to-date total that is not a number",
       [](Company& c) {
         ByteString ytd(205, '\0');
         codec::PutFloat64(std::span(reinterpret_cast<unsigned char*>(ytd.data()), ytd.size()), 8 * 4, kNaN);
         WriteBytes(c.Data("VELM.SUM"), ytd);
       },
       fixed({{Severity::Error, "not-finite", "DATA\\VELM.SUM", 1, "YtdTotal5"}})},
      {"work files of interrupted runs",
       [](Company& c) {
         for (const char* n :
              {"CUSTOMER.ZZZ", "CUSTOMER.NEW", "TRANSCAT.NEW", "SUMFILE.NEW", "JAN.NEW", "SUMMARY.NEW"})
           WriteBytes(c.Data(n), "x");
         WriteBytes(c.Here("VELMNEW.SYS"), "x");
       },
       fixed({{Severity::Warning, "work-file", "DATA\\CUSTOMER.ZZZ"},
              {Severity::Warning, "work-file", "DATA\\SUMMARY.NEW"},
              {Severity::Warning, "work-file", "DATA\\CUSTOMER.NEW"},
              {Severity::Warning, "work-file", "DATA\\TRANSCAT.NEW"},
              {Severity::Warning, "work-file", "DATA\\SUMFILE.NEW"},
              {Severity::Warning, "work-file", "DATA\\JAN.NEW"},
              {Severity::Warning, "work-file", "VELMNEW.SYS"}})},
      // What a swap stopped half way leaves: the next start of a program takes it up.
      {"names of a stopped swap",
       [](Company& c) {
         for (const char* n : {"CUSTOMER.$OL", "CUSTOMER.#OL", "CUSTOMER.$$$", "JAN.#TR", "TRANSCAT.$TR"})
           WriteBytes(c.Data(n), "x");
         WriteBytes(c.Here("VELMSYS.#OL"), "x");
       },
       fixed({{Severity::Warning, "swap-name", "DATA\\CUSTOMER.$OL"},
              {Severity::Warning, "swap-name", "DATA\\CUSTOMER.#OL"},
              {Severity::Warning, "swap-name", "DATA\\CUSTOMER.$$$"},
              {Severity::Warning, "swap-name", "DATA\\JAN.#TR"},
              {Severity::Warning, "swap-name", "VELMSYS.#OL"}})},
      {"a backup that is a second name of its file",
       [](Company& c) {
         ASSERT_EQ(::link(c.Data("CUSTOMER.MAS").c_str(), c.Data("CUSTOMER.OLD").c_str()), 0);
       },
       fixed({{Severity::Error, "backup-second-name", "DATA\\CUSTOMER.OLD"}})},
      {"a link planted under a work file's name",
       [](Company& c) { std::filesystem::create_symlink("/nowhere", c.Data("CUSTOMER.ZZZ")); },
       fixed({{Severity::Warning, "work-file", "DATA\\CUSTOMER.ZZZ"}})},
      // ACCTPURG refuses a swap whose backup name, or that of the backup it sets aside, holds no
      // file; a link under a name the swap's start clears (#OL), or under the backup of a file
      // that is converted, stops nothing.
      {"links planted under a backup's names",
       [](Company& c) {
         for (const char* n : {"CUSTOMER.OLD", "CUSTOMER.$OL", "CUSTOMER.#OL", "JAN.TRO"})
           std::filesystem::create_symlink("/nowhere", c.Data(n));
       },
       fixed({{Severity::Error, "name-in-the-way", "DATA\\CUSTOMER.OLD"},
              {Severity::Error, "name-in-the-way", "DATA\\CUSTOMER.$OL"}})},
      {"backups of converted files are only notes",
       [](Company& c) {
         WriteBytes(c.Data("CUSTOMER.OLD"), "x");
         WriteBytes(c.Data("JAN.TRO"), "x");
       },
       fixed(
           {{Severity::Note, "backup", "DATA\\CUSTOMER.OLD"}, {Severity::Note, "backup", "DATA\\JAN.TRO"}})},
      {"two host files whose names differ only in case",
       [](Company& c) { WriteBytes(c.Data("jan.trn"), ReadBytes(c.Data("JAN.TRN"))); },
       fixed({{Severity::Error, "case-twins", "DATA\\JAN.TRN"}})},
  };
}

// Each row gets a company of its own, so no damage carries over to the next. The order is damage,
// check, then expectation, because the expectation may search the damaged files.
TEST(VelmCheck, EachDamagedCompanyGivesItsFindingsAndNoOthers) {
  for (const auto& k : Cases()) {
    SCOPED_TRACE(k.name);
    Company c;
    k.damage(c);
    const books::Report r = Check(c);
    const std::vector<Expected> expected = k.expected(c);
    const std::set<Expected> want(expected.begin(), expected.end());
    EXPECT_EQ(Found(r, expected), want) << r.Text("company");
    // Notes alone leave the exit status at 0; a single error or warning makes it 1. The status is
    // worked out from the expected list, so a row cannot state one that contradicts its findings.
    const bool faults = std::any_of(expected.begin(), expected.end(),
                                    [](const Expected& e) { return e.severity != Severity::Note; });
    EXPECT_EQ(r.ExitStatus(), faults ? 1 : 0);
  }
}

// A link under a work file's name is told as what it is, not as a run that was interrupted.
TEST(VelmCheck, ALinkUnderAWorkFilesNameIsNoInterruptedRun) {
  Company c;
  std::filesystem::create_symlink("/nowhere", c.Data("CUSTOMER.NEW"));
  const std::string text = Check(c).Text("company");
  EXPECT_NE(text.find("no file a program wrote stands under this work file's name: It is a symbolic link"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("interrupted"), std::string::npos) << text;
}

// Guards the base of the table above: if the undamaged sample gave an error or a warning, every
// row built on it would fail as well.
TEST(VelmCheck, TheSampleCompanyIsClean) {
  {
    SCOPED_TRACE("before 3.00");
    Company c(Company::BeforeThree);
    const books::Report r = Check(c);
    EXPECT_EQ(r.Count(Severity::Error), 0) << r.Text("sample");
    EXPECT_EQ(r.Count(Severity::Warning), 1)
        << r.Text("sample");         // the system file sends the operator to UPGVELM
    EXPECT_EQ(r.FilesChecked(), 9);  // with VELM.SUM and a .BSM beside each transaction file
    EXPECT_NE(r.Text("sample").find("DATA\\TRANS.CAT\n  note: the layout before 3.00, 7 records of 77 bytes"),
              std::string::npos)
        << r.Text("sample");
  }
  Company c;
  const books::Report r = Check(c);
  EXPECT_EQ(r.Count(Severity::Error), 0) << r.Text("sample");
  EXPECT_EQ(r.Count(Severity::Warning), 0) << r.Text("sample");
  EXPECT_EQ(r.ExitStatus(), 0);
  // VELM.SYS, the master, two category files, VELM.SUM, three transaction files and their .BSM
  EXPECT_EQ(r.FilesChecked(), 11);
  const std::string text = r.Text("sample");
  EXPECT_EQ(text.substr(0, text.find('\n')), "velm-check sample: 11 files checked, 0 errors, 0 warnings");
  // Every file a company has is there, and none is missing.
  const char* const summaries[] = {"DATA\\VELM.SUM\n  note: the 3.00 layout",
                                   "DATA\\MAR.BSM\n  note: the 3.00 layout"};
  // A missing summary file may be no more than a note, which the counts of errors and warnings
  // would not show. The files are therefore looked for in the text by name.
  for (const char* file : summaries) {
    EXPECT_NE(text.find(file), std::string::npos) << file << "\n" << text;
  }
  // Searches for the code itself, for the same reason: a note about a missing file changes neither
  // the counts nor the exit status.
  EXPECT_EQ(text.find("[missing]"), std::string::npos) << text;
  EXPECT_NE(text.find("DATA\\CUSTOMER.MAS\n  note: the 3.00 layout, 12 records of 302 bytes [layout]"),
            std::string::npos)
      << text;
}

// Whether a transaction's customer is in the master, for keys of every shape the table keeps
// (up to 8 bytes; 9 to 12; with a zero byte; of bytes above 127): found exactly, and a key that
// differs from one of the master's only in its length or its last byte is not.
TEST(VelmCheck, EveryShapeOfKeyIsFoundExactly) {
  using namespace std::string_literals;
  // The `s` suffix matters for "Z\0": a plain literal would end at the zero byte and become "Z",
  // which is one of the probes that must not be found.
  const std::vector<std::string> master = {"A", "AB", "ABCDEFGH", "ABCDEFGHI", "ABCDEFGHIJKL", "C 100",
                                           "Z\0"s, std::string(8, '\xFF')};
  const std::string high8(8, '\xFF');
  // Each probe comes with whether it must be found. Near misses differ from a master key in length
  // (ABCDEFG, seven bytes of 255) or in the last byte (ABCDEFGHJ). C100 must be found although the
  // master has only "C 100": a blank inside a key does not tell two keys apart.
  const std::vector<std::pair<std::string, bool>> probes = {
      {"A", true},          {"AB", true},         {"ABC", false},          {"ABCDEFGH", true},
      {"ABCDEFG", false},   {"ABCDEFGHI", true},  {"ABCDEFGHJ", false},    {"ABCDEFGHIJKL", true},
      {"ABCDEFGHIJK", false}, {"Z\0"s, true},      {"Z", false},            {"C100", true},
      {"C 100", true},      {high8, true},        {high8.substr(1), false}, {"", false}};
  Company c;
  ByteString customers;
  for (const std::string& id : master) {
    CustomerRecord r;
    r.Id = id;
    customers += AsString(EncodeCustomer(r));
  }
  WriteBytes(c.Data("CUSTOMER.MAS"), customers);
  // JAN.TRN of as many copies of its first transaction as there are probes, one for each.
  const ByteString first = ReadBytes(c.Data("JAN.TRN")).substr(0, kTransactionRecordLength);
  ByteString transactions;
  for (std::size_t i = 0; i < probes.size(); ++i) transactions += first;
  WriteBytes(c.Data("JAN.TRN"), transactions);
  std::set<long> unknown;
  // Record numbers start at 1 and the probes at 0. Of the 16 probes seven are unknown, so
  // `unknown` ends up as records 3, 5, 7, 9, 11, 15 and 16.
  for (long n = 1; n <= static_cast<long>(probes.size()); ++n) {
    const auto& [id, known] = probes[static_cast<std::size_t>(n - 1)];
    c.EditTransaction("JAN.TRN", n, [&](TransactionRecord& t) { t.CustomerId = id; });
    if (!known) unknown.insert(n);
  }
  const books::Report r = Check(c);
  std::set<long> found;
  // The severity is left out of the comparison, because all records are copies of one transaction
  // and a billed one would give notes instead of errors.
  for (const books::Finding* f : r.Ordered()) {
    if (f->code == "unknown-customer" && f->file == kJan) found.insert(f->record);
  }
  EXPECT_EQ(found, unknown) << r.Text("c");
}

// Of one kind in one file the first ten are listed and the rest counted, in the text and the JSON.
TEST(VelmCheck, ManyFindingsOfOneKindAreCountedNotListed) {
  Company c;
  // Thirteen bad flags are three more than the ten that are listed, so record 10 is the last one
  // shown and the rest become "3 more". The count of warnings still covers all 13.
  for (long n = 1; n <= 13; ++n)
    c.EditTransaction("JAN.TRN", n, [](TransactionRecord& t) { t.Deleted = "?"; });
  const books::Report r = Check(c);
  EXPECT_EQ(r.Count(Severity::Warning), 13);
  const std::string text = r.Text("c");
  EXPECT_NE(text.find("record 10, Deleted: the flag holds \"?\""), std::string::npos) << text;
  EXPECT_EQ(text.find("record 11, Deleted"), std::string::npos) << text;
  EXPECT_NE(text.find("  ... and 3 more findings [flag]"), std::string::npos) << text;
  // The name holds two backslashes in the output, because JSON escapes the single one of the DOS
  // path.
  EXPECT_NE(r.Json("c").find("{\"file\": \"DATA\\\\JAN.TRN\", \"code\": \"flag\", \"count\": 3}"),
            std::string::npos);
}

// Whatever the bytes, the check ends with findings. The files are random bytes of sizes around
// their record lengths, and a few of no size at all.
TEST(VelmCheck, GarbageGivesFindingsAndNeverACrash) {
  const char* const kFiles[] = {"CUSTOMER.MAS", "TRANS.CAT", "SUMMARY.CAT", "VELM.SUM",
                                "JAN.TRN",      "JAN.BSM",   "FEB.TRN",     "UNPOST.JNL"};
  // The seed decides both sizes and bytes, so a failing round can be repeated from the number in
  // its trace. Odd seeds use the old system file layout and even ones the 3.00 layout.
  for (std::uint32_t seed = 1; seed <= 12; ++seed) {
    SCOPED_TRACE(seed);
    Company c;
    // A system file of either layout that is garbage but for its data path, so that the data
    // files are reached.
    const bool old = seed % 2 == 1;
    ByteString sys = RandomBytes(old ? 168 : 386, seed);
    // The data path starts at byte 129 in the old layout and at 152 in the 3.00 one. Were it
    // random too, the check would find no folder and never get to the files written below.
    sys.replace(old ? 129 : 152, 20, "DATA\\               ");
    WriteBytes(c.Here("VELM.SYS"), sys);
    std::uint32_t k = seed * 7;
    for (const char* f : kFiles) {
      // The product wraps at 32 bits, which scatters the sizes over 0 to 6999: seed 1 starts with
      // k = 7 and gives 5143 bytes. With seeds 5 and 10 every data file is empty. `k` grows with
      // each file, so sizes and contents differ from file to file.
      const std::size_t size = seed % 5 == 0 ? 0 : (k * 2654435761u) % 7000;
      WriteBytes(c.Data(f), RandomBytes(size, k++));
    }
    const auto before = c.Snapshot();
    const books::Report r = Check(c);
    EXPECT_GT(r.FilesChecked(), 0);
    // Which findings come is left open, since random bytes can break any rule. There must be at
    // least one, and the files must stay as they were.
    EXPECT_FALSE(r.Ordered().empty());
    EXPECT_EQ(c.Snapshot(), before);
  }
}

// A file that is there but cannot be read is an error of its own; the check goes on with the rest.
TEST(VelmCheck, AFileThatCannotBeReadIsTold) {
  Company c;
  FaultyFiles failing(c.vm.host_files, c.vm.errors);
  failing.Inject({FileOp::Open, 1, "TRANS.CAT"});
  const books::Report r = books::CheckCompany(failing, c.vm.host_claims, c.vm.errors);
  EXPECT_TRUE(failing.AllFired());
  EXPECT_EQ(Found(r, {}), (std::set<Expected>{{Severity::Error, "unreadable", "DATA\\TRANS.CAT"}}))
      << r.Text("c");
  EXPECT_EQ(r.FilesChecked(), 10);
}

// A journal that cannot be read is no torn journal: UNPOST keeps it and ends, and so the check
// calls it an error, not a note.
TEST(VelmCheck, AJournalThatCannotBeReadIsAnError) {
  Company c;
  WriteBytes(c.Data("UNPOST.JNL"), "whatever it holds");
  FaultyFiles failing(c.vm.host_files, c.vm.errors);
  failing.Inject({FileOp::Open, 1, "UNPOST.JNL"});
  const books::Report r = books::CheckCompany(failing, c.vm.host_claims, c.vm.errors);
  EXPECT_TRUE(failing.AllFired());
  EXPECT_EQ(Found(r, {}), (std::set<Expected>{{Severity::Error, "unreadable", "DATA\\UNPOST.JNL"}}))
      << r.Text("c");
}

// What UNPOST sets aside, velm-check tells side by side with it: the journal the start would not
// apply is read from its new name, with the record it names, and no longer as a pending journal.
TEST(VelmCheck, TellsTheJournalAStartOfUnpostSetAside) {
  Company c;
  const ByteString master = ReadBytes(c.Data("CUSTOMER.MAS"));
  Journal j;
  // This entry holds the record's present bytes on both sides, so applying it would change
  // nothing. The refusal must come from the other entry.
  j.entries.push_back(
      {"DATA\\CUSTOMER.MAS", 302, 1, Bytes(master.substr(0, 302)), Bytes(master.substr(0, 302))});
  j.entries.push_back({"OUTSIDE.TRN", 117, 4, RecordBytes(117, 'o'), RecordBytes(117, 'n')});
  WriteBytes(c.Data("UNPOST.JNL"), Text(EncodeJournal(j)));
  const Recovery recovery = RecoverJournal(c.vm.host_files, c.vm.errors, "DATA\\");
  // Both are ASSERTs because the rest makes sense only once the journal has really moved to its
  // new name.
  ASSERT_EQ(recovery.found, JournalFound::Planted);
  ASSERT_EQ(recovery.file, "DATA\\SETASIDE.J01");

  const books::Report r = Check(c);
  // A readable journal still under UNPOST.JNL would add a warning of its own here, so this also
  // shows that it is no longer pending.
  EXPECT_EQ(Found(r, {}),
            (std::set<Expected>{{Severity::Warning, "set-aside-journal", "DATA\\SETASIDE.J01"}}))
      << r.Text("c");
  for (const books::Finding* f : r.Ordered()) {
    if (f->code == "set-aside-journal") {
      // The sentence has to name the entry that points outside the books, not the harmless first
      // one.
      EXPECT_NE(f->what.find("record 4 of OUTSIDE.TRN"), std::string::npos) << f->what;
    }
  }
}

// What stands under VELM.LCK that no program would take as its lock file is an error the
// check gives, as every program refuses the books while it is there; the file a claim made is
// part of the books and no finding.
TEST(VelmCheck, TellsALockFileNoProgramWouldTake) {
  const struct {
    const char* name;
    std::function<void(Company&)> plant;
    const char* what;
  } cases[] = {
      {"a folder", [](Company& c) { std::filesystem::create_directory(c.Data("VELM.LCK")); },
       "VELM.LCK is not a regular file"},
      {"a pipe", [](Company& c) { ::mkfifo(c.Data("VELM.LCK").c_str(), 0644); },
       "VELM.LCK is not a regular file"},
      {"a link", [](Company& c) { std::filesystem::create_symlink(c.Here("VELM.SYS"), c.Data("VELM.LCK")); },
       "VELM.LCK is a symbolic link"},
      {"a second name",
       [](Company& c) { std::filesystem::create_hard_link(c.Data("CUSTOMER.MAS"), c.Data("VELM.LCK")); },
       "VELM.LCK is a second name of another file"},
      {"a claim's own", [](Company& c) { BooksClaim::ForRun(c.Data(""), "UNPOST").Release(); }, nullptr},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    Company c;
    k.plant(c);
    const books::Report r = Check(c);
    std::set<Expected> want;
    if (k.what != nullptr) want.insert({Severity::Error, "lock-file", "DATA\\VELM.LCK"});
    EXPECT_EQ(Found(r, {}), want) << r.Text("c");
    for (const books::Finding* f : r.Ordered()) {
      if (f->code == "lock-file") {
        EXPECT_EQ(f->what, k.what);
      }
    }
  }
}

// Books read without the claim's lock are said to be so in the report itself (text and JSON):
// a change made meanwhile may show in its findings half made. Under the lock nothing is said.
TEST(VelmCheck, AReportOfBooksReadUnclaimedSaysSo) {
  Company c;
  books::BooksReading unclaimed;
  unclaimed.claim = BooksClaim::NotTried(ClaimState::NotMade, EACCES);
  const books::Report r = books::CheckUnderReading(c.vm.host_files, c.vm.host_claims, c.vm.errors, unclaimed);
  EXPECT_TRUE(r.Has("", "read-unclaimed")) << r.Text("c");
  const std::string said = "the books were read unclaimed (VELM.LCK: Permission denied)";
  EXPECT_NE(r.Text("c").find(said), std::string::npos)
      << r.Text("c");
  EXPECT_NE(r.Json("c").find("\"read-unclaimed\""), std::string::npos);
  EXPECT_EQ(r.ExitStatus(), Check(c).ExitStatus());
  const books::BooksReading held;
  EXPECT_FALSE(books::CheckUnderReading(c.vm.host_files, c.vm.host_claims, c.vm.errors, held)
                   .Has("", "read-unclaimed"));
}

// Every call the check makes is looked at: only openings for reading, reads, lengths and
// closes; and afterwards every file is as it was, with no name added or taken away.
TEST(VelmCheck, NeverWritesRenamesOrDeletes) {
  Company c;
  WriteBytes(c.Data("CUSTOMER.ZZZ"), "x");
  WriteBytes(c.Data("jan.trn"), ReadBytes(c.Data("JAN.TRN")));
  c.EditCustomer(3, [](CustomerRecord& r) { r.Id = "ZZZ"; });
  const auto before = c.Snapshot();

  // A layer that notes the mode of every opening, over the failing layer that sees every call.
  struct ModeLog : ForwardingDosFiles {
    explicit ModeLog(DosFiles& inner) : ForwardingDosFiles(inner) {}
    std::unique_ptr<DosFile> Open(std::string_view n, OpenMode m) override {
      modes.push_back(m);
      return ForwardingDosFiles::Open(n, m);
    }
    void FlushAll(std::string_view) override { ++flush_all; }
    std::vector<OpenMode> modes;
    int flush_all = 0;
  };
  FaultyFiles watched(c.vm.host_files, c.vm.errors);
  std::multiset<FileOp> ops;
  watched.Watch([&](FileOp op) { ops.insert(op); });
  ModeLog log(watched);
  const books::Report r = books::CheckCompany(log, c.vm.host_claims, c.vm.errors);
  EXPECT_EQ(r.ExitStatus(), 1);

  EXPECT_GT(ops.count(FileOp::Open), 6u);
  EXPECT_GE(ops.count(FileOp::ReadRecord), 7u);  // every file read, a chunk of records at a time
  for (FileOp op : {FileOp::WriteRecord, FileOp::Flush, FileOp::Delete, FileOp::Rename, FileOp::Link,
                    FileOp::Replace, FileOp::SyncDirectory}) {
    EXPECT_EQ(ops.count(op), 0u) << static_cast<int>(op);
  }
  EXPECT_EQ(log.flush_all, 0);
  for (OpenMode m : log.modes) EXPECT_EQ(m, OpenMode::RandomReadOnly);
  EXPECT_EQ(c.Snapshot(), before);
}

}  // namespace
}  // namespace velm::test
