// The SQLite export: the work file made new in OUTDIR, the schema from the dictionary, each
// company read on a worker thread and written into the one transaction on this thread, and the
// database put in place when it is whole.
#include "tools/books/sqlite_export.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "companies/closing_table.h"
#include "companies/company_runs.h"
#include "companies/company_search.h"
#include "datafiles/old_layouts.h"
#include "datafiles/record_count.h"
#include "datafiles/ytd_summary.h"
#include "platform/dos_files.h"
#include "platform/dos_names.h"
#include "tools/books/columns.h"
#include "tools/books/company_books.h"
#include "tools/books/fields.h"
#include "tools/books/layouts.h"
#include "tools/books/meaning.h"
#include "tools/books/out_folder.h"
#include "tools/books/reading.h"
#include "tools/books/text_out.h"

namespace velm::books {
namespace {

namespace fs = std::filesystem;
using companies::Found;

// Puts the books of one or more companies into a single SQLite database. ExportSqlite opens a
// Database, which makes the work file, starts one transaction and writes the schema and
// dictionary, and then runs two functions over the companies: IntoDatabase::Read gathers a company
// without touching the database, and Deliver writes it through AddCompany. End either abandons the
// work file or calls Finish, which commits, closes, flushes and renames it in that order. The
// first failure is kept in failure_ and turns the row writes after it into no-ops, so the callers
// in between need not check for errors.
std::string CommentText(const Column& c) {
  std::string text = c.label.empty() ? "" : "\"" + c.label + "\" ";
  text += c.meaning;
  if (!c.form.empty()) text += " [" + c.form + "]";
  // The text ends up behind "--" in SchemaSql, where a line break would end the SQL comment and
  // leave the rest to be parsed as SQL.
  for (char& ch : text) {
    if (ch == '\n' || ch == '\r') ch = ' ';
  }
  return text;
}

// One prepared INSERT of a table.
class Insert {
 public:
  // An empty Insert holds no statement; its Row returns false and its destructor does nothing.
  Insert() = default;
  Insert(sqlite3* db, const TableColumns& t) : columns_(static_cast<int>(t.columns.size())) {
    std::string sql = "INSERT INTO " + t.name + " VALUES (";
    // One placeholder for each column, in the table's order: three columns give "VALUES (?,?,?)".
    for (int i = 0; i < columns_; ++i) sql += i ? ",?" : "?";
    sql += ")";
    // The table must exist by now, or the prepare fails. The constructor reports nothing itself: a
    // null stmt_ makes the first Row return false.
    if (sqlite3_prepare_v3(db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr) != SQLITE_OK)
      stmt_ = nullptr;
  }
  Insert(const Insert&) = delete;
  Insert& operator=(const Insert&) = delete;
  // The source is left with a null statement, so that the two objects never finalize the same one.
  Insert(Insert&& o) noexcept : stmt_(std::exchange(o.stmt_, nullptr)), columns_(o.columns_) {}
  // The old statement passes to the temporary on the right and is finalized with it; CloseInserts
  // relies on this.
  Insert& operator=(Insert&& o) noexcept {
    std::swap(stmt_, o.stmt_);
    std::swap(columns_, o.columns_);
    return *this;
  }
  // Finalizing null does nothing. A live statement must be gone before its database is closed, or
  // sqlite3_close refuses with SQLITE_BUSY.
  ~Insert() { sqlite3_finalize(stmt_); }

  // The leading values, then the row's; false when the row could not be written.
  bool Row(const std::vector<Value>& leading, const std::vector<Value>& row) {
    if (!stmt_) return false;
    // A placeholder left unbound would be stored as NULL without any error, so a wrong count is
    // treated as a programming mistake and thrown.
    if (static_cast<int>(leading.size() + row.size()) != columns_)
      throw std::logic_error("a row that does not fit its table's columns");
    // SQLite numbers its parameters from 1. With two leading values, the row's first value goes to
    // parameter 3.
    int i = 1;
    for (const auto* values : {&leading, &row}) {
      for (const Value& v : *values) Bind(i++, v);
    }
    const int rc = sqlite3_step(stmt_);
    // The reset readies the statement for the next row. Clearing the bindings then drops the
    // pointers into the caller's strings, which may not live beyond this call.
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    return rc == SQLITE_DONE;
  }

 private:
  void Bind(int i, const Value& v) {
    switch (v.kind) {
      case Value::Null: sqlite3_bind_null(stmt_, i); break;
      case Value::Integer: sqlite3_bind_int64(stmt_, i, v.integer); break;
      case Value::Real: sqlite3_bind_double(stmt_, i, v.real); break;
      case Value::Text:
        // SQLITE_STATIC makes SQLite use the bytes where they lie, without a copy. That holds
        // because Row steps the statement and clears the bindings before it returns.
        sqlite3_bind_text(stmt_, i, v.text.data(), static_cast<int>(v.text.size()), SQLITE_STATIC);
        break;
    }
  }
  sqlite3_stmt* stmt_ = nullptr;
  int columns_ = 0;
};

Value Int(std::int64_t i) {
  Value v;
  v.kind = Value::Integer;
  v.integer = i;
  return v;
}
Value Text(std::string s) {
  Value v;
  v.kind = Value::Text;
  v.text = std::move(s);
  return v;
}
// An empty string is stored as NULL, so a query can tell an absent value with IS NULL.
Value TextOrNull(std::string s) { return s.empty() ? Value{} : Text(std::move(s)); }

// What a worker read of one company.
struct CompanyRead {
  CompanyBooks books;
  std::string data_dir;  // the host folder of its data files, when known
};

class Database {
 public:
  explicit Database(const HostCalls& calls) : calls_(calls) {}
  // Removes the work file on any early way out. After a Finish that succeeded there is nothing
  // left for it to close or remove.
  ~Database() { Abandon(); }

  // Makes the work file new and the database in it; `why` when it cannot.
  bool Open(const std::string& out_dir, bool force, std::string& why);
  void AddCompany(const std::string& path, const CompanyRead& read);
  // Commits, closes and puts the database in place; false with `why`.
  bool Finish(bool force, std::string& why);
  bool Failed() const { return !failure_.empty(); }
  const std::string& Failure() const { return failure_; }
  long Customers() const { return customers_; }
  long Transactions() const { return transactions_; }
  // Gives the database up: the work file made here goes.
  void Abandon();
  // For a reason that is not a write error, so the text goes in without Fail's prefix. An earlier
  // failure keeps its place, but the database is given up in either case.
  void Refuse(const std::string& why) {
    if (failure_.empty()) failure_ = why;
    Abandon();
  }

 private:
  bool Exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    Fail(message ? message : sqlite3_errmsg(db_));
    sqlite3_free(message);
    return false;
  }
  // The first failure stays, since those after it are often only its consequences.
  void Fail(const std::string& what) {
    if (failure_.empty()) failure_ = "the database could not be written: " + what;
  }
  void Row(Insert& insert, const std::vector<Value>& leading, const std::vector<Value>& row) {
    // The failure test comes first: after Refuse the statements are finalized and db_ is null, so
    // nothing may be written any more.
    if (failure_.empty() && !insert.Row(leading, row)) Fail(sqlite3_errmsg(db_));
  }
  void AddFiles(long id, const CompanyRead& read);
  // The rows of a file's records in its table.
  void AddRecords(const Value& company, const BookFile& f, bool month_first);
  // The steps of Open: the work file made new, opened as a database with its schema, then the
  // dictionary written and the tables' inserts prepared.
  bool MakeWorkFile(const std::string& out_dir, bool force, std::string& why);
  bool OpenWorkFile(std::string& why);
  bool PrepareTables(std::string& why);
  // Whether the work file's name still holds the file made here.
  bool StillOurs() const {
    // The name is looked up in the folder held open, without following a link, and compared by
    // device and inode with what fstat told when the file was made. A different file under the
    // same name does not pass.
    struct stat named {};
    return folder_ && ::fstatat(folder_->Fd(), kDatabaseWorkName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == made_.st_dev && named.st_ino == made_.st_ino;
  }
  void CloseInserts() {
    // A new Insert member must be added to this list, or its statement stays open and
    // sqlite3_close fails.
    for (Insert* i : {&companies_, &files_, &system_, &customers_insert_, &transactions_insert_, &summary_,
                      &trans_categories_, &ytd_, &findings_, &unlisted_})
      *i = Insert();
  }

  const HostCalls& calls_;
  sqlite3* db_ = nullptr;
  // The descriptor from the file's making, kept beside SQLite's own. While it is open the file's
  // inode number cannot pass to another file, which StillOurs needs in Finish, and the fsync goes
  // through it.
  int fd_ = -1;
  struct stat made_ {};   // the work file made here
  // Set once made_ is filled; Abandon removes a work file only while this is true.
  bool is_made_ = false;
  std::optional<OutFolder> folder_;
  fs::path work_, final_;
  std::string failure_;
  long next_id_ = 1;
  long customers_ = 0, transactions_ = 0;
  Insert companies_, files_, system_, customers_insert_, transactions_insert_, summary_, trans_categories_,
      ytd_, findings_, unlisted_;
  // Scratch vectors used again from row to row to spare allocations. A call that fills row_
  // overwrites what was there, so a row must be written before the next is built.
  std::vector<Value> leading_, row_;
};

bool Database::Open(const std::string& out_dir, bool force, std::string& why) {
  if (!MakeWorkFile(out_dir, force, why)) return false;
  // A step that fails may leave a database handle, a descriptor and the work file behind; Abandon
  // clears whichever of them exist.
  if (!OpenWorkFile(why) || !PrepareTables(why)) {
    Abandon();
    return false;
  }
  return true;
}

bool Database::MakeWorkFile(const std::string& out_dir, bool force, std::string& why) {
  folder_ = OutFolder::Open(out_dir, why);
  if (!folder_) return false;
  work_ = fs::path(folder_->Path()) / kDatabaseWorkName;
  final_ = fs::path(folder_->Path()) / kDatabaseName;
  struct stat st {};
  // Looked at before any company is read, so that a long run is not refused at its end for a
  // database that was there from the start. A link under the name counts as being there.
  if (::fstatat(folder_->Fd(), kDatabaseName, &st, AT_SYMLINK_NOFOLLOW) == 0 && !force) {
    why = VisibleUtf8(final_.string()) + " is already there; give --force to replace it";
    return false;
  }
  // The work file is made new in the folder opened once, never through a link a user may have
  // put under its name; one left by an export that was stopped goes with --force (a regular
  // file only: a link there is refused with its name).
  fd_ = folder_->CreateNew(kDatabaseWorkName, 0600, why);
  // With force the old work file is removed and the making tried once more. If the removal fails,
  // its reason replaces the first one, being nearer to the cause.
  if (fd_ < 0 && force) {
    std::string removed;
    if (folder_->RemoveFile(kDatabaseWorkName, removed)) {
      fd_ = folder_->CreateNew(kDatabaseWorkName, 0600, why);
    } else {
      why = removed;
    }
  } else if (fd_ < 0 && ::fstatat(folder_->Fd(), kDatabaseWorkName, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(st.st_mode)) {
    why += " (left by an export that was stopped?); give --force to remove it";
  }
  // The fstat fills made_, the identity that StillOurs later compares with.
  if (fd_ < 0 || calls_.fstat(fd_, &made_) != 0) {
    if (fd_ >= 0) why = "cannot make " + VisibleUtf8(work_.string()) + ": " + std::strerror(errno);
    why = VisibleUtf8(why);
    Abandon();
    return false;
  }
  is_made_ = true;
  return true;
}

bool Database::OpenWorkFile(std::string& why) {
  // Without SQLITE_OPEN_CREATE a work file that has vanished is an error and is not made again.
  // The empty file made above is a valid empty database. SQLite may set db_ even when the open
  // fails, and Open's call of Abandon closes it.
  if (sqlite3_open_v2(work_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr) !=
      SQLITE_OK) {
    why = "cannot open " + VisibleUtf8(work_.string()) +
          " as a database: " + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    return false;
  }
  // SQLite opened the file by its path and not through fd_, so the name is checked once more after
  // the open.
  if (!StillOurs()) {
    why = VisibleUtf8(work_.string()) + " was replaced before it was opened";
    return false;
  }
  // No journal beside it: a work file that fails is removed whole. The transaction keeps the
  // writes together; the file is made durable once, before it takes its name. The page cache
  // stays at 1 MiB however many companies go in (and no index is built at the end: its sort
  // would take memory with the rows).
  if (!Exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; "
            "PRAGMA cache_size=-1024; BEGIN;") ||
      !Exec(SchemaSql())) {
    why = failure_;
    return false;
  }
  return true;
}

bool Database::PrepareTables(std::string& why) {
  // The dictionary: one row for each column of each table, its own table included. The statement
  // is local and is finalized when this method returns.
  Insert fields(db_, TableNamed("fields"));
  for (const auto& t : DatabaseTables()) {
    for (const auto& c : t.columns) {
      // The values stand in the order of the columns of "fields"; Insert::Row checks their number
      // but not their order.
      row_ = {Text(t.name), Text(c.name), Text(SqlTypeName(c.type)), TextOrNull(c.field), TextOrNull(c.label),
              TextOrNull(c.meaning), TextOrNull(c.form)};
      Row(fields, {}, row_);
    }
  }
  companies_ = Insert(db_, TableNamed("companies"));
  files_ = Insert(db_, TableNamed("files"));
  system_ = Insert(db_, TableNamed("system"));
  customers_insert_ = Insert(db_, TableNamed("customers"));
  transactions_insert_ = Insert(db_, TableNamed("transactions"));
  summary_ = Insert(db_, TableNamed("summary_categories"));
  trans_categories_ = Insert(db_, TableNamed("trans_categories"));
  ytd_ = Insert(db_, TableNamed("ytd_summaries"));
  findings_ = Insert(db_, TableNamed("findings"));
  unlisted_ = Insert(db_, TableNamed("unlisted_findings"));
  // One test is enough for all the dictionary rows, since Row keeps the first failure and skips
  // the rest.
  if (!failure_.empty()) {
    why = failure_;
    return false;
  }
  return true;
}

void Database::AddFiles(long id, const CompanyRead& read) {
  const CompanyBooks& b = read.books;
  const Value company = Int(id);
  const bool month_first = MonthFirst(b.system.sys);
  const std::int64_t system_record =
      b.system.layout == Layout::Old ? kOldSystemRecordLength : kSystemRecordLength;
  // The system file has its own place in the books, apart from b.files, so its row is built here.
  // All eight values are leading ones and the row is empty; the files below split the same eight
  // into four and four.
  leading_ = {company, Text(kSystemFileName), Text(kSystemFileName), Int(1),
              Text(ExportedLayoutText(b.system.layout)), Int(b.system.length), Int(1),
              Int(b.system.length - system_record)};
  Row(files_, leading_, {});
  SystemValues(b.system.sys, row_);
  Row(system_, {company}, row_);
  for (const BookFile& f : b.files) {
    leading_ = {company, Text(f.name), Text(Utf8FromCp437(f.dos)), Int(f.missing ? 0 : 1)};
    if (f.missing) {
      // A missing file still gets its row, with a 0 for its presence and NULL for layout, length,
      // records and bytes left out.
      row_ = {Value{}, Value{}, Value{}, Value{}};
    } else {
      row_ = {Text(ExportedLayoutText(f.layout)), Int(f.length), Int(f.records),
              Int(static_cast<std::int64_t>(f.left_out))};
    }
    Row(files_, leading_, row_);
    if (f.missing) continue;
    AddRecords(company, f, month_first);
  }
}

void Database::AddRecords(const Value& company, const BookFile& f, bool month_first) {
  // Records count from 1, and n is stored as the record's place in the file. The failure test ends
  // the loop at once, so a full disk does not cost a pass over the remaining records.
  for (long n = 1; n <= f.records && failure_.empty(); ++n) {
    switch (f.kind) {
      case FileKind::Customers:
        CustomerValues(CustomerAt(f, n), month_first, row_);
        Row(customers_insert_, {company, Int(n)}, row_);
        ++customers_;
        break;
      case FileKind::Transactions:
        // The record number is taken from the record's raw bytes and stored beside n, the place
        // where the record was found.
        TransactionValues(TransactionAt(f, n), RecordNumberOf(RecordBytes(f, n)), row_);
        Row(transactions_insert_, {company, Text(f.name), Int(n)}, row_);
        ++transactions_;
        break;
      case FileKind::SummaryCategories:
        SummaryCategoryValues(SummaryCategoryAt(f, n), static_cast<int>(n), row_);
        Row(summary_, {company, Int(n)}, row_);
        break;
      case FileKind::TransCategories:
        TransCategoryValues(TransCategoryAt(f, n), row_);
        Row(trans_categories_, {company, Int(n)}, row_);
        break;
      case FileKind::YtdSummary:
      // One record of totals becomes one row per total, numbered from 1, while the array counts
      // from 0. How many totals there are depends on the layout. The file's name in each row keeps
      // the two kinds apart in their shared table.
      case FileKind::TransactionSummary: {
        const YtdSummaryRecord y = YtdSummaryAt(f, n);
        const int totals = f.layout == Layout::Old ? kOldYtdTotalCount : kYtdTotalCount;
        for (int i = 1; i <= totals; ++i) {
          const double total = y.YtdTotal[static_cast<std::size_t>(i - 1)];
          // The row starts as three NULLs and is filled where there is something to tell. A total
          // that is not a number keeps its number but has NULL for its amount.
          row_.assign(3, Value{});
          row_[0] = Int(i);
          if (!std::isnan(total)) {
            row_[1].kind = Value::Real;
            row_[1].real = total;
          }
          if (const auto cents = CentsAsShown(total)) row_[2] = Int(*cents);
          Row(ytd_, {company, Text(f.name)}, row_);
        }
        break;
      }
      // Its row was written by AddFiles; the case is here so that the switch names this kind too.
      case FileKind::System: break;
    }
  }
}

void Database::AddCompany(const std::string& path, const CompanyRead& read) {
  if (!failure_.empty()) return;
  // Ids run from 1 in the order in which companies are delivered, which this one thread alone
  // decides. The company's row goes in first, as the rows after it refer to its id.
  const long id = next_id_++;
  const CompanyBooks& b = read.books;
  const Report& r = b.report;
  row_ = {Int(id),
          Text(VisibleUtf8(path)),
          b.system.read ? Text(FieldText(b.system.sys.CompanyName)) : Value{},
          b.system.read ? Text(ExportedLayoutText(b.system.layout)) : Value{},
          TextOrNull(b.read_at),
          Int(b.read ? 1 : 0),
          b.read ? Value{} : Text(b.why.empty() ? "not read" : b.why),
          Int(r.Count(Severity::Error)),
          Int(r.Count(Severity::Warning)),
          Int(r.Count(Severity::Note))};
  Row(companies_, {}, row_);
  if (b.read) AddFiles(id, read);
  // Findings are written for a company that could not be read as well, since they may tell why.
  for (const Finding* f : r.Ordered()) {
    row_ = {Int(id), Text(SeverityName(f->severity)), Text(f->code), TextOrNull(Utf8FromCp437(f->file)),
            f->record ? Int(f->record) : Value{}, TextOrNull(f->field), Text(f->what), Text(f->means)};
    Row(findings_, {}, row_);
  }
  for (const auto& [kind, count] : r.Unlisted()) {
    row_ = {Int(id), Text(Utf8FromCp437(kind.first)), Text(kind.second), Int(count)};
    Row(unlisted_, {}, row_);
  }
}

bool Database::Finish(bool force, std::string& why) {
  if (failure_.empty()) {
    // The views and the version belong to the same transaction as the rows, and the COMMIT comes
    // last.
    Exec(ViewsSql() + "PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT;");
  }
  // The statements go before the close, which SQLite refuses while any of them is open.
  CloseInserts();
  if (failure_.empty() && sqlite3_close(db_) != SQLITE_OK) Fail(sqlite3_errmsg(db_));
  // After a close that failed db_ keeps its handle, and Abandon tries it again.
  if (failure_.empty()) db_ = nullptr;
  // The file that takes the name is the one made above, whatever was done to its name since.
  if (failure_.empty() && !StillOurs()) {
    Fail(VisibleUtf8(work_.string()) + " was replaced while it was written");
  }
  // SQLite ran with synchronous off, so this is the one flush of the data. It comes after the
  // close, when SQLite has written its last page, and before the rename, so that the final name
  // never stands for unflushed contents.
  if (failure_.empty() && calls_.fsync(fd_) != 0)
    Fail(std::string("cannot flush it: ") + std::strerror(errno));
  if (failure_.empty()) {
    const int closed = calls_.close(fd_);
    // Cleared whatever close returned, so that Abandon does not close the same number a second
    // time.
    fd_ = -1;
    if (closed != 0) Fail(std::string("cannot close it: ") + std::strerror(errno));
  }
  std::string renamed;
  if (failure_.empty() && !folder_->Rename(kDatabaseWorkName, kDatabaseName, force, renamed)) {
    Fail("cannot name it " + VisibleUtf8(final_.string()) + ": " + VisibleUtf8(renamed));
  }
  if (failure_.empty()) is_made_ = false;  // it has its name now
  if (!failure_.empty()) {
    why = failure_;
    Abandon();
    return false;
  }
  // Flushes the folder's entry, so that the new name outlasts a crash. The database is already in
  // place, so the result does not change the outcome.
  calls_.fsync(folder_->Fd());
  return true;
}

// May be called any number of times: each step clears what it has dealt with. The database is
// closed before fd_, because closing any descriptor of a file drops the POSIX locks this process
// holds on it, SQLite's among them.
void Database::Abandon() {
  CloseInserts();
  if (db_) sqlite3_close(db_);
  db_ = nullptr;
  if (fd_ >= 0) calls_.close(fd_);
  fd_ = -1;
  // The work file made here goes; anything else under its name by now stays.
  if (is_made_ && StillOurs()) ::unlinkat(folder_->Fd(), kDatabaseWorkName, 0);
  is_made_ = false;
}

}  // namespace

std::string SchemaSql() {
  std::string sql;
  for (const auto& t : DatabaseTables()) {
    sql += "CREATE TABLE " + t.name + " ( -- " + t.what + (t.file.empty() ? "" : " (" + t.file + ")") + "\n";
    for (std::size_t i = 0; i < t.columns.size(); ++i) {
      const Column& c = t.columns[i];
      sql += "  " + c.name + " " + SqlTypeName(c.type);
      if (t.name == "companies" && c.name == "id") sql += " PRIMARY KEY";
      if (c.name == "company") sql += " NOT NULL REFERENCES companies(id)";
      // The comma has to stand before the "--", or it would be part of the comment. The last
      // column has none.
      sql += (i + 1 < t.columns.size() ? ", -- " : " -- ") + CommentText(c) + "\n";
    }
    sql += ");\n";
  }
  return sql;
}

std::string ViewsSql() {
  // SUM over no rows gives NULL, hence the COALESCE around the cents, while TOTAL gives 0.0 by
  // itself. The LEFT JOIN in receivables keeps a company without customers: COUNT(c.record) skips
  // the NULL, so it shows 0 customers and 0 cents.
  return R"(CREATE VIEW customer_balances AS -- each customer's balance as the customer screen shows it
SELECT c.company, co.path AS company_path, c.record, c.id_text AS id, c.name, c.charges, c.present_balance,
  c.past_due, c.total_account, c.charges_cents, c.present_balance_cents, c.past_due_cents,
  c.total_account_cents, c.last_payment, c.last_payment_cents, c.payment_date, c.payment_date_iso
FROM customers c JOIN companies co ON co.id = c.company ORDER BY c.company, c.record;
CREATE VIEW transaction_totals AS -- per transaction file and summary category: counts and sums of Amount
SELECT company, file, summary_category, COUNT(*) AS transactions,
  SUM(is_posted) AS posted, COALESCE(SUM(CASE WHEN is_posted = 1 THEN amount_cents END), 0) AS posted_cents,
  TOTAL(CASE WHEN is_posted = 1 THEN amount END) AS posted_amount,
  SUM(is_billed) AS billed, COALESCE(SUM(CASE WHEN is_billed = 1 THEN amount_cents END), 0) AS billed_cents,
  TOTAL(CASE WHEN is_billed = 1 THEN amount END) AS billed_amount,
  SUM(is_deleted) AS deleted,)"  // one line in the view's text, two here
         R"( COALESCE(SUM(CASE WHEN is_deleted = 1 THEN amount_cents END), 0) AS deleted_cents,
  TOTAL(CASE WHEN is_deleted = 1 THEN amount END) AS deleted_amount
FROM transactions GROUP BY company, file, summary_category ORDER BY company, file, summary_category;
CREATE VIEW receivables AS -- per company: its customers and the sum of their Total Account
SELECT co.id AS company, co.path AS company_path, co.business_name, COUNT(c.record) AS customers,
  COUNT(CASE WHEN c.total_account_cents <> 0 THEN 1 END) AS customers_with_balance,
  COALESCE(SUM(c.total_account_cents), 0) AS total_account_cents, TOTAL(c.total_account) AS total_account,
  COALESCE(SUM(c.past_due_cents), 0) AS past_due_cents, TOTAL(c.past_due) AS past_due
FROM companies co LEFT JOIN customers c ON c.company = co.id GROUP BY co.id ORDER BY co.id;
)";
}

namespace {

// The companies of one export going into its database: what a worker reads of each, what is
// told of each as it goes in, and the run's end.
class IntoDatabase {
 public:
  // A recursive search counts as many even when it finds a single company, so the form of the
  // output follows from the options and not from what is found.
  IntoDatabase(const SqliteOptions& o, Database& db, fs::path out)
      : o_(o), db_(db), out_(std::move(out)), many_(o.recurse || o.folders.size() > 1) {}

  CompanyRead Read(const Found& f) const;
  void Deliver(const Found& f, CompanyRead& r);
  int End(const companies::RunEnd& end);

 private:
  // What of the company's files did not go in whole.
  void TellFiles(const Found& f, const CompanyBooks& books) const;

  const SqliteOptions& o_;
  Database& db_;
  const fs::path out_;  // the out folder, as the host reaches it
  const bool many_;
  const DriveMap drives_ = DriveMapFromEnvironment();
  long read_ = 0, not_read_ = 0, read_unclaimed_ = 0;
  companies::FoldersNotRead folders_not_read_;
};

// Runs on worker threads, several at a time, so it is const, leaves db_ and the counters alone and
// makes its own error state and file access for each company. What went wrong travels back in
// books.why.
CompanyRead IntoDatabase::Read(const Found& f) const {
  CompanyRead r;
  if (auto not_folder = NotAFolder(f.path)) {
    r.books.why = VisibleUtf8(*not_folder);
    return r;
  }
  RunTimeErrors errors;  // no handler: the reading looks at what its own steps raised
  HostDosFiles files(errors, f.path, drives_);
  r.books = ReadCompanyBooks(files, errors, f.path, "velm-export: " + f.path, o_.wait_seconds);
  if (r.books.system.read) {
    // The data folder is named in the system record, so it is known only after the reading. Links
    // are resolved to make it comparable with out_, and the error_code forms keep a path that
    // cannot be resolved from throwing on a worker.
    if (const auto data = files.HostPath(DataFolderName(DataPathPrefixOf(r.books.system.sys.DataPath)))) {
      std::error_code data_ec;
      r.data_dir = fs::weakly_canonical(fs::absolute(*data, data_ec), data_ec).string();
    }
  }
  return r;
}

void IntoDatabase::Deliver(const Found& f, CompanyRead& r) {
  // A folder that could not be searched is no company: it gets no row in the database and counts
  // only towards the closing table and the exit status.
  if (f.what == Found::What::NotRead) {
    folders_not_read_.Add(f, "velm-export", o_.err);
    return;
  }
  // A data folder outside its company's folder may hold the out folder all the same: then
  // nothing is written at all.
  if (!r.data_dir.empty() && LiesInside(fs::path(r.data_dir), out_)) {
    db_.Refuse(VisibleUtf8(o_.out_dir) + " is in the data folder of the company " + VisibleUtf8(f.path) +
               "; an export is never written there");
  }
  // Does nothing after a refusal or a failed write; the company is still counted and told of
  // below, and End then reports the failure.
  db_.AddCompany(f.path, r);
  if (r.books.read) {
    ++read_;
    // With a single company this line is left out, since End's closing line says the same with the
    // counts.
    if (many_) std::fprintf(o_.out, "velm-export: %s: read into the database\n", VisibleUtf8(f.path).c_str());
    // Books read without the claim's lock are said to be so, in the output and its status.
    if (!r.books.unclaimed.empty()) {
      ++read_unclaimed_;
      std::fprintf(o_.out, "velm-export: %s: %s\n", VisibleUtf8(f.path).c_str(),
                   ReadUnclaimedText(VisibleUtf8(r.books.unclaimed)).c_str());
    }
  } else {
    ++not_read_;
    std::fprintf(o_.err, "velm-export: %s: could not be read: %s\n", VisibleUtf8(f.path).c_str(),
                 r.books.why.c_str());
  }
  TellFiles(f, r.books);
  std::fflush(o_.out);
}

void IntoDatabase::TellFiles(const Found& f, const CompanyBooks& books) const {
  for (const BookFile& file : books.files) {
    if (file.missing) {
      std::fprintf(o_.err, "velm-export: %s: %s is not there\n", VisibleUtf8(f.path).c_str(),
                   Utf8FromCp437(file.dos).c_str());
    } else if (file.whole_records > file.records && file.records == kMostRecords) {
      std::fprintf(o_.err,
                   "velm-export: %s: %s: it holds %ld records; the first 32,767, all that a record number "
                   "reaches, were read into the database and the rest left out\n",
                   VisibleUtf8(f.path).c_str(), Utf8FromCp437(file.dos).c_str(), file.whole_records);
    } else if (file.whole_records > file.records) {
      std::fprintf(o_.err, "velm-export: %s: %s: the %zu bytes after its one record were left out\n",
                   VisibleUtf8(f.path).c_str(), Utf8FromCp437(file.dos).c_str(), file.left_out);
    } else if (file.left_out != 0) {
      std::fprintf(o_.err,
                   "velm-export: %s: %s: the last %zu bytes are only part of a record and were left out\n",
                   VisibleUtf8(f.path).c_str(), Utf8FromCp437(file.dos).c_str(), file.left_out);
    }
  }
}

int IntoDatabase::End(const companies::RunEnd& end) {
  // The work file is removed before EndBySignal, so its removal does not depend on that call
  // returning and the destructor running.
  if (!end.failure.empty() || end.signal) db_.Abandon();
  if (end.signal) {
    std::fprintf(o_.err, "velm-export: stopped by a signal; nothing was written\n");
    companies::EndBySignal(end.signal);
  }
  if (!end.failure.empty()) {
    std::fprintf(o_.err, "velm-export: stopped early: %s; nothing was written\n", end.failure.c_str());
    return 2;
  }
  std::string why;
  // Finish is not tried after a failure during the run. Its own failures come back in why, and
  // both ways end with status 2.
  if (db_.Failed() || !db_.Finish(o_.force, why)) {
    std::fprintf(o_.err, "velm-export: %s; nothing was written\n",
                 db_.Failed() ? db_.Failure().c_str() : why.c_str());
    db_.Abandon();
    return 2;
  }
  const std::string where = VisibleUtf8((fs::path(o_.out_dir) / kDatabaseName).string());
  if (many_) {
    companies::ClosingTable table{"velm-export", "read", read_ + not_read_, {}, {}, &folders_not_read_};
    table.rows = {{"read", read_, 2}, {"could not be read", not_read_, 2}};
    table.heading_end = " into " + where;
    std::fputs(table.Text(false).c_str(), o_.out);
  } else {
    std::fprintf(o_.out, "velm-export: %s written: %s, %ld customers, %ld transactions\n", where.c_str(),
                 companies::CompaniesText(read_ + not_read_).c_str(), db_.Customers(), db_.Transactions());
  }
  // Companies and folders not read count towards the status although the database is in place;
  // books read without the lock add a status of their own.
  return companies::ExitStatus(
      {false, true, not_read_, folders_not_read_.count, read_unclaimed_ > 0 ? kExitReadUnclaimed : 0});
}

}  // namespace

int ExportSqlite(const SqliteOptions& o) {
  const HostCalls& calls = o.calls ? *o.calls : RealHostCalls();
  fs::path out;
  // Never into a company's folder, nor into a folder inside one.
  if (auto refusal = InsideCompanyRefusal(o.out_dir, out, calls)) {
    // Refused before Open, so nothing has been made in the folder yet.
    std::fprintf(o.err, "velm-export: %s\n", VisibleUtf8(*refusal).c_str());
    return 2;
  }
  Database db(calls);
  std::string why;
  if (!db.Open(o.out_dir, o.force, why)) {
    std::fprintf(o.err, "velm-export: %s\n", why.c_str());
    return 2;
  }
  std::error_code ec;
  // fs::canonical needs a path that exists, so it comes after Open has opened the folder. Database
  // is declared before IntoDatabase, which keeps a reference to it.
  IntoDatabase into(o, db, fs::canonical(out, ec));

  companies::CompanySearch search(o.folders, o.recurse, {o.out_dir}, calls);
  const bool shown = companies::ProgressWanted();
  // Counting walks the folders an extra time, so it is done only when progress is shown; otherwise
  // -1 stands for an unknown total. It gets the same folders and options as the search, so that
  // the two agree.
  companies::ProgressLine progress(
      shown ? companies::CountCompanies(o.folders, o.recurse, {o.out_dir}, calls) : -1, shown);
  const std::function<CompanyRead(const Found&)> job = [&](const Found& f) { return into.Read(f); };
  const std::function<void(const Found&, CompanyRead&)> deliver = [&](const Found& f, CompanyRead& r) {
    into.Deliver(f, r);
  };
  return into.End(companies::RunOverCompaniesTellingFailures(search, {o.jobs, -1}, job, deliver, progress));
}

}  // namespace velm::books
