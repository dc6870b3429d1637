// velm-export --format sqlite: the derived values against the screens' own rules, the dictionary
// against the tables it makes, the two samples read back by Python's sqlite3 and the sqlite3
// command against their CSV export, a tree with a damaged, an unreadable and an old company,
// bad input that must give NULL and a finding, and the work file: made new, never through a
// link, put in place only whole and only over an earlier database with --force.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cmath>
#include <filesystem>
#include <limits>

#include "company_fixture.h"
#include "console/kit.h"
#include "datafiles/record_count.h"
#include "tool_commands.h"
#include "tools/books/check.h"
#include "tools/books/columns.h"
#include "tools/books/field_docs.h"
#include "tools/books/fields.h"
#include "tools/books/meaning.h"
#include "tools/books/sqlite_export.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// The sqlite3 command's answer to a query, rows on lines, columns split by "|".
std::string Sql(const fs::path& db, const std::string& query) {
  std::string quoted = "'";
  for (char ch : query) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return Shell("sqlite3 -readonly -separator '|' " + Q(db.string()) + " " + quoted + "'", true).out;
}

std::string ExportCommand(const std::string& args) {
  return Tool("velm-export") + " --format sqlite " + args;
}

TEST(Meaning, CentsAreWhatTheScreensShow) {
  const double cases[] = {1437.4199999999998, 0.125, 0.375, 2.675, -5, -0.004, 0.005, 10.125, 99999.995,
                          1234567.891, -1e14, 123.456};
  for (double v : cases) {
    std::string shown = FormatWithMask(v, "#####.##");
    shown.erase(0, shown.find_first_not_of(" %"));
    EXPECT_EQ(books::AmountAsShown(v), shown) << v;
    const auto cents = books::CentsAsShown(v);
    ASSERT_TRUE(cents.has_value()) << v;
    EXPECT_EQ(std::to_string(*cents / 100 == 0 && *cents < 0 ? 0 : 0), "0");
    std::string digits = shown;
    digits.erase(digits.find('.'), 1);
    EXPECT_EQ(*cents, std::stoll(digits)) << v;
  }
  EXPECT_EQ(books::AmountAsShown(1437.4199999999998), "1437.42");
  for (double v : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1e15}) {
    EXPECT_FALSE(books::CentsAsShown(v).has_value()) << v;
  }
}

TEST(Meaning, FlagsAndTaxExemptInTheSenseAPersonReadsThem) {
  struct Case {
    const char *posted, *billed, *deleted;
    bool is_posted, is_billed, is_deleted;
  } cases[] = {
      {"0", "1", "1", true, false, false},  // the one kind UNPOST takes back
      {"1", "0", "0", false, true, true},
      {" ", "N", "x", true, false, false},  // other characters: the opposite of the marked state
  };
  for (const Case& c : cases) {
    TransactionRecord t;
    t.Posted = c.posted;
    t.Billed = c.billed;
    t.Deleted = c.deleted;
    EXPECT_EQ(books::FlagStateHolds(t, "Posted"), c.is_posted) << c.posted;
    EXPECT_EQ(books::FlagStateHolds(t, "Billed"), c.is_billed) << c.billed;
    EXPECT_EQ(books::FlagStateHolds(t, "Deleted"), c.is_deleted) << c.deleted;
  }
  EXPECT_EQ(books::IsTaxExempt("Y"), true);
  EXPECT_EQ(books::IsTaxExempt("n"), false);
  EXPECT_EQ(books::IsTaxExempt(" "), std::nullopt);
  EXPECT_EQ(books::CategoryNumber(10.5f), 10);
  EXPECT_EQ(books::CategoryNumber(11.5f), 12);
  EXPECT_EQ(books::CategoryNumber(std::numeric_limits<float>::quiet_NaN()), std::nullopt);
}

// Every record's values fill exactly the columns its table has after the leading ones, every
// column says what it holds, and every field of the package has its columns.
TEST(Dictionary, EveryFieldHasItsColumnsAndEveryColumnItsMeaning) {
  std::vector<books::Value> row;
  const auto fits = [&](const char* table, int leading) {
    EXPECT_EQ(row.size() + static_cast<std::size_t>(leading), books::TableNamed(table).columns.size())
        << table;
  };
  books::SystemValues(SystemRecord{}, row);
  fits("system", books::kLeadingSystem);
  books::CustomerValues(CustomerRecord{}, true, row);
  fits("customers", books::kLeadingCustomer);
  books::TransactionValues(TransactionRecord{}, 1, row);
  fits("transactions", books::kLeadingTransaction);
  books::SummaryCategoryValues(SummaryCategoryRecord{}, 1, row);
  fits("summary_categories", books::kLeadingSummaryCategory);
  books::TransCategoryValues(TransCategoryRecord{}, row);
  fits("trans_categories", books::kLeadingTransCategory);

  std::set<std::string> fields;
  for (const auto& t : books::DatabaseTables()) {
    std::set<std::string> names;
    for (const auto& c : t.columns) {
      EXPECT_TRUE(names.insert(c.name).second) << t.name << "." << c.name << " twice";
      EXPECT_FALSE(c.meaning.empty()) << t.name << "." << c.name;
      if (!c.field.empty()) fields.insert(t.file + " " + c.field);
    }
  }
  const auto all_there = [&](const char* file, const auto& list) {
    for (const auto& f : list)
      EXPECT_TRUE(fields.count(std::string(file) + " " + f.name)) << file << " " << f.name;
  };
  all_there("VELM.SYS", books::SystemFields());
  all_there("CUSTOMER.MAS", books::CustomerFields());
  all_there(".TRN", books::TransactionFields());
  all_there("SUMMARY.CAT", books::SummaryCategoryFields());
  all_there("TRANS.CAT", books::TransCategoryFields());
}

// tools/README.md and velm-export(1) list the fields as the dictionary has them. With
// VELM_UPDATE_FIELD_DOCS=1 the test writes the lists into them instead.
TEST(Dictionary, TheDocumentsListTheFieldsAsTheDictionaryHasThem) {
  const fs::path root = fs::path(__FILE__).parent_path().parent_path().parent_path();
  const char* update = std::getenv("VELM_UPDATE_FIELD_DOCS");
  struct Doc {
    fs::path path;
    const char *begin, *end;
    std::string list;
  } docs[] = {
      {root / "tools" / "README.md", books::kMarkdownBegin, books::kMarkdownEnd, books::FieldListMarkdown()},
      {root / "man" / "velm-export.1.in", books::kManBegin, books::kManEnd, books::FieldListMan()}};
  for (const Doc& d : docs) {
    ByteString text = ReadBytes(d.path.string());
    const auto begin = text.find(d.begin);
    const auto end = text.find(d.end);
    ASSERT_NE(begin, std::string::npos) << d.path;
    ASSERT_NE(end, std::string::npos) << d.path;
    const auto from = begin + std::strlen(d.begin);
    if (update && std::string(update) == "1") {
      text.replace(from, end - from, d.list);
      WriteBytes(d.path.string(), text);
      continue;
    }
    EXPECT_EQ(text.substr(from, end - from), d.list)
        << d.path << " does not list the fields as the dictionary has them; VELM_UPDATE_FIELD_DOCS=1 "
        << "tools_tests --gtest_filter=Dictionary.* writes them";
  }
}

// The sample in both layouts: the database holds what its CSV export holds, as the programs
// show it, and the views add up to the sums made from the CSV.
TEST(SqliteExport, SamplesReadBackAsTheProgramsShowThem) {
  for (const auto version : {Company::Current, Company::BeforeThree}) {
    Company c(version);
    ScratchDir out;
    const std::string dir = c.vm.dir.path().string();
    const Ran db = Shell(ExportCommand(Q(dir) + " " + Q(out.File("db"))), true);
    ASSERT_EQ(db.status, 0) << db.out;
    ASSERT_EQ(Shell(Tool("velm-export") + " " + Q(dir) + " " + Q(out.File("csv"))).status, 0);
    const std::string script = (fs::path(__FILE__).parent_path() / "read_database.py").string();
    const Ran read = Shell("python3 " + Q(script) + " " + Q(out.File("db/velm.sqlite")) + " " +
                               Q(out.File("csv")) + " 1",
                           true);
    EXPECT_EQ(read.status, 0) << read.out;
    EXPECT_NE(read.out.find("\"problems\": []"), std::string::npos) << read.out;
    // Only the database is left in the out folder.
    EXPECT_EQ(Shell("ls -A " + Q(out.File("db"))).out, "velm.sqlite\n");
  }
}

// A damaged company, one whose books cannot be read and an old one, in one database: each in
// companies, the findings as velm-check reports them, the exit status as the CSV export's.
TEST(SqliteExport, TreeWithDamagedUnreadableAndOldCompanies) {
  ScratchDir tree, out;
  std::string error;
  ASSERT_TRUE(sample::WriteCompany(tree.File("a-damaged"), sample::SmallCompany(), error));
  ASSERT_TRUE(sample::WriteCompany(tree.File("b-unreadable"), sample::SmallCompany(), error));
  ASSERT_TRUE(sample::WriteCompany(tree.File("c-old"), sample::OldCompany(), error));
  const std::string master = tree.File("a-damaged/DATA/CUSTOMER.MAS");
  ByteString bytes = ReadBytes(master);
  bytes.replace(2 * kCustomerRecordLength, 3, "ZZZ");  // out of key order
  WriteBytes(master, bytes);
  WriteBytes(tree.File("b-unreadable/VELM.SYS"), ByteString(100, 'x'));  // no system file of any version

  const Ran ran =
      Shell(ExportCommand("--recurse -j 3 " + Q(tree.path().string()) + " " + Q(out.File("o"))), true);
  EXPECT_EQ(ran.status, 2) << ran.out;
  const fs::path db = out.File("o/velm.sqlite");
  const std::string companies =
      Sql(db, "SELECT path, is_read, layout, why IS NOT NULL FROM companies ORDER BY id");
  const std::string t = tree.path().string();
  EXPECT_EQ(companies,
            t + "/a-damaged|1|3.00|0\n" + t + "/b-unreadable|0||1\n" + t + "/c-old|1|before 3.00|0\n");
  EXPECT_NE(Sql(db, "SELECT why FROM companies WHERE id = 2").find("too short"), std::string::npos);

  // The damaged company's findings are velm-check's, one for one.
  RunTimeErrors errors;
  HostDosFiles files(errors, tree.File("a-damaged"), DriveMap{});
  HostBooksClaims claims(files);
  const books::Report report = books::CheckCompany(files, claims, errors);
  std::string want;
  for (const auto* f : report.Ordered())
    want += f->code + "|" + (f->record ? std::to_string(f->record) : "") + "\n";
  EXPECT_EQ(Sql(db, "SELECT code, record FROM findings WHERE company = 1"), want);
  EXPECT_NE(want.find("key-order|4"), std::string::npos) << want;
  EXPECT_EQ(Sql(db, "SELECT errors FROM companies WHERE id = 1"),
            std::to_string(report.Count(books::Severity::Error)) + "\n");
  EXPECT_EQ(Sql(db, "SELECT count(*) FROM customers GROUP BY company ORDER BY company"), "12\n12\n");
  EXPECT_EQ(Sql(db, "SELECT company, customers FROM receivables"), "1|12\n2|0\n3|12\n");

  // All of them readable: exit status 0.
  fs::remove_all(tree.File("b-unreadable"));
  EXPECT_EQ(Shell(ExportCommand("--force --recurse " + Q(t) + " " + Q(out.File("o")))).status, 0);
}

// Bad bytes in the books: the database opens, a value that cannot be had is NULL beside a
// finding, and nothing crashes.
TEST(SqliteExport, BadInputGivesNullAndAFindingNeverACrash) {
  Company c;
  c.EditCustomer(1, [](CustomerRecord& r) { r.Name = std::string("Caf\x82 \x01\xff", 7); });
  const long nan_record = 2;
  c.EditTransaction("FEB.TRN", nan_record,
                    [](TransactionRecord& t) { t.Amount = std::numeric_limits<double>::quiet_NaN(); });
  ByteString feb = ReadBytes(c.Data("FEB.TRN"));
  const std::size_t whole = feb.size() / kTransactionRecordLength;
  WriteBytes(c.Data("FEB.TRN"), feb + ByteString(40, 'z'));  // a partial record at the end
  WriteBytes(c.Data("JAN.TRN"), ByteString());                 // an empty transaction file
  ScratchDir out;
  const Ran ran = Shell(ExportCommand(Q(c.vm.dir.path().string()) + " " + Q(out.File("o"))), true);
  ASSERT_EQ(ran.status, 0) << ran.out;
  EXPECT_NE(ran.out.find("part of a record"), std::string::npos) << ran.out;
  const fs::path db = out.File("o/velm.sqlite");
  EXPECT_EQ(Sql(db, "PRAGMA integrity_check"), "ok\n");
  EXPECT_EQ(Sql(db, "SELECT name FROM customers WHERE record = 1"), "Caf\xc3\xa9 \xe2\x98\xba\xc2\xa0\n");
  EXPECT_EQ(Sql(db,
                "SELECT amount IS NULL, amount_cents IS NULL, sales_tax IS NULL FROM transactions "
                "WHERE file = 'FEB.TRN' AND record = " +
                    std::to_string(nan_record)),
            "1|1|0\n");
  EXPECT_EQ(
      Sql(db, "SELECT count(*) FROM findings WHERE code = 'not-finite' AND field = 'Amount' AND record = " +
                  std::to_string(nan_record)),
      "1\n");
  EXPECT_EQ(Sql(db, "SELECT count(*) FROM transactions WHERE file = 'FEB.TRN'"),
            std::to_string(whole) + "\n");
  EXPECT_EQ(Sql(db, "SELECT bytes_left_out FROM files WHERE file = 'FEB.TRN'"), "40\n");
  EXPECT_EQ(Sql(db, "SELECT count(*) FROM transactions WHERE file = 'JAN.TRN'"), "0\n");
  EXPECT_EQ(Sql(db, "SELECT count(*) FROM findings WHERE code = 'partial-record'"), "1\n");
}

// A sparse transaction file of more records than a record number reaches takes a few blocks of
// disk (and may hold millions): only the 32,767 go into the database, and the rest is told.
TEST(SqliteExport, NoRecordPastTheLastARecordNumberReachesIsRead) {
  Company c;
  const long records = 50'000;
  fs::resize_file(c.Data("JAN.TRN"), static_cast<std::uintmax_t>(records) * kTransactionRecordLength);
  ScratchDir out;
  const Ran ran = Shell(ExportCommand(Q(c.vm.dir.path().string()) + " " + Q(out.File("o"))), true);
  ASSERT_EQ(ran.status, 0) << ran.out;
  EXPECT_NE(ran.out.find("DATA\\JAN.TRN: it holds 50000 records; the first 32,767, all that a record number "
                         "reaches, were read into the database and the rest left out"),
            std::string::npos)
      << ran.out;
  const fs::path db = out.File("o/velm.sqlite");
  EXPECT_EQ(Sql(db, "SELECT count(*), max(record) FROM transactions WHERE file = 'JAN.TRN'"),
            "32767|32767\n");
  EXPECT_EQ(Sql(db, "SELECT records, bytes_left_out FROM files WHERE file = 'JAN.TRN'"),
            "32767|" + std::to_string((records - kMostRecords) * kTransactionRecordLength) + "\n");
  EXPECT_EQ(Sql(db, "SELECT count(*) FROM findings WHERE code = 'too-many-records' AND "
                    "file = 'DATA\\JAN.TRN'"),
            "1\n");
}

// Another user who may write OUTDIR plants, at velm.sqlite.part and at velm.sqlite, a dangling
// link or a hard link to a file of root's: the export, as root, never writes through either. A
// symbolic link is refused with its name, with --force too, and stays; a hard link is a name taken
// (refused without --force) and --force replaces only the name, never the file's bytes. The
// database made is owner-only.
TEST(SqliteExport, ALinkAnotherUserPlantedIsNeverWrittenThrough) {
  Company c;
  const std::string dir = Q(c.vm.dir.path().string());
  for (const char* name : {books::kDatabaseWorkName, books::kDatabaseName}) {
    for (const bool hard : {false, true}) {
      ScratchDir out;
      const fs::path o = out.File("o");
      fs::create_directories(o);
      fs::permissions(o, fs::perms::all | fs::perms::sticky_bit);
      const std::string victim = out.File("victim");
      WriteBytes(victim, "root's");
      // One the other user may write (the kernel lets no one link to a file one cannot write).
      fs::permissions(victim, fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read |
                                  fs::perms::others_write);
      const std::string planted = (o / name).string();
      const pid_t pid = fork();
      if (pid == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
        const int made = hard ? link(victim.c_str(), planted.c_str())
                              : symlink(out.File("nowhere").c_str(), planted.c_str());
        _exit(made == 0 ? 0 : 1);
      }
      int status = 0;
      waitpid(pid, &status, 0);
      ASSERT_EQ(WEXITSTATUS(status), 0) << name << (hard ? " hard" : " symbolic");
      for (const char* force : {"", "--force "}) {
        const std::string what = std::string(name) + (hard ? " hard link " : " symbolic link ") + force;
        const Ran ran = Shell(ExportCommand(dir + " " + force + Q(o.string())), true);
        EXPECT_EQ(ReadBytes(victim), "root's") << what;
        EXPECT_FALSE(fs::exists(fs::symlink_status(out.File("nowhere")))) << what;
        if (hard && *force) {
          EXPECT_EQ(ran.status, 0) << what << ran.out;
          EXPECT_EQ(Sql(o / books::kDatabaseName, "SELECT count(*) FROM customers"), "12\n") << what;
          EXPECT_FALSE(fs::exists(fs::symlink_status(o / books::kDatabaseWorkName))) << what;
          continue;
        }
        EXPECT_EQ(ran.status, 2) << what << ran.out;
        EXPECT_NE(ran.out.find(name), std::string::npos) << what << ran.out;
        EXPECT_TRUE(hard ? fs::is_regular_file(fs::symlink_status(planted)) : fs::is_symlink(planted))
            << what;
        const char* other = name == books::kDatabaseName ? books::kDatabaseWorkName : books::kDatabaseName;
        EXPECT_FALSE(fs::exists(fs::symlink_status(o / other))) << what;
      }
    }
  }
  ScratchDir out;
  ASSERT_EQ(Shell(ExportCommand(dir + " " + Q(out.File("o")))).status, 0);
  struct stat st {};
  ASSERT_EQ(stat(out.File("o/velm.sqlite").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

// An earlier database is replaced only with --force; a link planted under the work file's name
// by another user is never written through; the out folder may not be inside a company.
TEST(SqliteExport, ReplacesOnlyWithForceAndNeverThroughALink) {
  Company c;
  ScratchDir out;
  const std::string dir = Q(c.vm.dir.path().string());
  const fs::path o = out.File("o");
  fs::create_directories(o);
  fs::permissions(o, fs::perms::all | fs::perms::sticky_bit);
  WriteBytes((o / "velm.sqlite").string(), "earlier");
  EXPECT_EQ(Shell(ExportCommand(dir + " " + Q(o.string()))).status, 2);
  EXPECT_EQ(ReadBytes((o / "velm.sqlite").string()), "earlier");

  // Another user plants a link to a file of root's where the work file goes.
  const std::string victim = out.File("victim");
  WriteBytes(victim, "root's");
  const pid_t pid = fork();
  if (pid == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
    _exit(symlink(victim.c_str(), (o / books::kDatabaseWorkName).c_str()) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  for (const char* force : {"", "--force "}) {
    const Ran refused = Shell(ExportCommand(dir + " " + force + Q(o.string())), true);
    EXPECT_EQ(refused.status, 2) << refused.out;  // refused with its name, never followed
    if (*force) {
      EXPECT_NE(refused.out.find(books::kDatabaseWorkName), std::string::npos) << refused.out;
    }
    EXPECT_EQ(ReadBytes(victim), "root's");
    EXPECT_TRUE(fs::is_symlink(o / books::kDatabaseWorkName));
    EXPECT_EQ(ReadBytes((o / "velm.sqlite").string()), "earlier");
  }
  // Once it is gone, --force replaces the earlier database.
  fs::remove(o / books::kDatabaseWorkName);
  const Ran replaced = Shell(ExportCommand(dir + " --force " + Q(o.string())), true);
  EXPECT_EQ(replaced.status, 0) << replaced.out;
  EXPECT_EQ(Sql(o / "velm.sqlite", "SELECT count(*) FROM customers"), "12\n");

  // Into the company's own folders: refused, nothing made there.
  const Ran inside = Shell(ExportCommand(dir + " " + Q(c.vm.dir.File("DATA/out"))), true);
  EXPECT_EQ(inside.status, 2);
  EXPECT_NE(inside.out.find("never written there"), std::string::npos) << inside.out;
  EXPECT_FALSE(fs::exists(c.vm.dir.File("DATA/out")));
}

// The host failing at the last steps (the flush, the close), or the name taken by a folder
// while the database was written: nothing takes velm.sqlite's name and no work file stays.
TEST(SqliteExport, AHostThatFailsLeavesNoDatabaseAndNoWorkFile) {
  Company c;
  for (const char* step : {"fsync", "close", "folder in the way"}) {
    ScratchDir out;
    HostCalls calls = RealHostCalls();
    const std::string s = step;
    if (s == "fsync") calls.fsync = [](int) { return errno = EIO, -1; };
    if (s == "close") calls.close = [](int fd) { return ::close(fd), errno = EIO, -1; };
    if (s == "folder in the way") {
      // A folder takes the name while the work file is flushed, before it would be renamed.
      const std::string name = out.File("o/velm.sqlite");
      calls.fsync = [name](int fd) {
        fs::create_directories(name);
        return ::fsync(fd);
      };
    }
    books::SqliteOptions o;
    o.folders = {c.vm.dir.path().string()};
    o.out_dir = out.File("o");
    o.calls = &calls;
    o.out = o.err = std::tmpfile();
    EXPECT_EQ(books::ExportSqlite(o), 2) << step;
    std::fclose(o.out);
    EXPECT_FALSE(fs::is_regular_file(out.File("o/velm.sqlite"))) << step;
    EXPECT_FALSE(fs::exists(out.File(std::string("o/") + books::kDatabaseWorkName))) << step;
  }
}

}  // namespace
}  // namespace velm::test
