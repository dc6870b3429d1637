// The database's tables: the columns of each record's fields by their unit, the tables of the
// export's own (companies, files, findings, fields), and the values of a record in its columns.
#include "tools/books/columns.h"

#include <cmath>
#include <stdexcept>
#include <type_traits>

#include "tools/books/fields.h"
#include "tools/books/meaning.h"
#include "tools/books/text_out.h"

namespace velm::books {
namespace {

using enum SqlType;

// These forms end up in Column::form as wording only; nothing here converts a value by them.
// AddColumns picks the wording and AddValues does the work, so a change to how a value is held has
// to be made in both.
constexpr char kAsStored[] = "as stored";
constexpr char kTrimmed[] = "trailing spaces dropped";
constexpr char kNumber[] = "as stored; NULL when it is not a number";
constexpr char kCents[] = "in cents, rounded as the screens show it; NULL where they show no cents";
constexpr char kIso[] = "YYYY-MM-DD; NULL when the text is no date of the calendar";
constexpr char kRounded[] = "as the programs round it; NULL when it is no 16-bit whole number";

// The wording has to agree with FlagStateHolds, which gives the value in AddValues. Posted is the
// exception: by this text a stored space gives 1 for Posted but 0 for another flag. The name is
// made a std::string so that the characters are compared, not the pointers.
std::string FlagForm(const char* field) {
  return std::string(field) == "Posted" ? "1 unless Posted is \"1\", else 0"
                                        : "1 exactly when " + std::string(field) + " is \"0\", else 0";
}

// The columns of one field, by its unit.
template <class Record>
void AddColumns(const NamedField<Record>& f, std::vector<Column>& out) {
  // Values carry no column name and are matched by position, so the columns added per unit must
  // agree in number and order with what AddValues writes. An Amount named PresentBalance adds
  // present_balance, then present_balance_cents; AddValues writes the number, then its cents.
  const std::string c = ColumnName(f.name);
  const auto add = [&](std::string name, SqlType type, std::string form) {
    out.push_back({std::move(name), type, f.name, f.label, f.sense, std::move(form)});
  };
  switch (f.unit) {
    case Unit::Text:
      // AddValues makes the same test on the meaning. If only one of the two changed, a text field
      // would have one column and two values, or the reverse, and the values after it would shift.
      if (f.meaning == Meaning::Plain) {
        add(c, Text, kTrimmed);
      } else {
        add(c, Text, kAsStored);
        add(c + "_iso", Text, kIso);
      }
      break;
    case Unit::Key:
      add(c, Text, "as stored, spaces kept");
      add(c + "_text", Text, kTrimmed);
      break;
    case Unit::Amount:
      add(c, Real, kNumber);
      add(c + "_cents", Integer, kCents);
      break;
    // These three share one REAL column, counts included, so a stored fraction is kept and not
    // rounded away.
    case Unit::Rate:
    case Unit::Number:
    case Unit::Count: add(c, Real, kNumber); break;
    // The rounded number comes first and the stored one second, the other way round from Amount.
    // AddValues writes them in this same order.
    case Unit::Category:
      add(c, Integer, kRounded);
      add(c + "_stored", Real, kNumber);
      break;
    case Unit::Flag:
      add(c, Text, kAsStored);
      add("is_" + c, Integer, FlagForm(f.name));
      break;
    case Unit::YesNo:
      add(c, Text, kAsStored);
      add("is_" + c, Integer, "1 for Y or y, 0 for N or n, NULL for any other character");
      break;
  }
}

// Fills a row's values one after another, reusing the strings of an earlier row.
class Values {
 public:
  // Keeps a reference to the caller's row, which must outlive this object, and starts again at the
  // first slot without clearing anything.
  explicit Values(std::vector<Value>& row) : row_(row) {}
  // Cuts off what a longer earlier row left behind: a row of 12 values refilled with 9 ends with
  // 9. The row has its right length only once this object is gone, which is when the functions
  // below return.
  ~Values() { row_.resize(at_); }
  // The reference holds only until the next call, since growing the row can move its values. The
  // slot still has its earlier contents, so whoever calls this must set the kind and the member
  // that goes with it.
  Value& Next() {
    if (at_ == row_.size()) row_.emplace_back();
    return row_[at_++];
  }
  // Only the kind changes; an old number or text may remain in the slot, so a reader must go by
  // the kind. A NULL takes a slot like other values, which keeps the later ones under their
  // columns.
  void Null() { Next().kind = Value::Null; }
  void Int(std::int64_t i) {
    Value& v = Next();
    v.kind = Value::Integer;
    v.integer = i;
  }
  void Real(double d) {
    if (std::isnan(d)) return Null();  // a NaN has no place in a REAL column
    Value& v = Next();
    v.kind = Value::Real;
    v.real = d;
  }
  // An empty string stays an empty text here; TextOrNull is the one that turns it into NULL.
  void Text(std::string s) {
    Value& v = Next();
    v.kind = Value::Text;
    v.text = std::move(s);
  }
  void TextOrNull(std::string s) { s.empty() ? Null() : Text(std::move(s)); }
  template <class T>
  void Maybe(const std::optional<T>& o) {
    // The cast lets one function serve whole numbers and yes/no answers: true becomes 1, false 0,
    // and an empty optional NULL.
    o ? Int(static_cast<std::int64_t>(*o)) : Null();
  }

 private:
  std::vector<Value>& row_;
  // Both the next slot to fill and the number of values written so far, which is the length the
  // destructor leaves.
  std::size_t at_ = 0;
};

template <class Record>
void AddValues(const NamedField<Record>& f, const Record& r, bool month_first, Values& v) {
  // The kind of member pointer held in f.member tells the field's C++ type: string is tried first,
  // then double, and float is what remains. Within each type the unit decides how many values
  // follow, in step with AddColumns.
  if (const auto t = std::get_if<std::string Record::*>(&f.member)) {
    const std::string& stored = r.*(*t);
    switch (f.unit) {
      case Unit::Key:
        v.Text(Utf8FromCp437(stored));
        v.Text(FieldText(stored));
        return;
      case Unit::Flag:
        v.Text(Utf8FromCp437(stored));
        // FlagStateHolds is asked about a whole transaction record, not just the stored text, so
        // this call is compiled for that record type alone.
        if constexpr (std::is_same_v<Record, TransactionRecord>) v.Int(FlagStateHolds(r, f.name) ? 1 : 0);
        return;
      case Unit::YesNo:
        v.Text(Utf8FromCp437(stored));
        v.Maybe(IsTaxExempt(stored));
        return;
      default:
        if (f.meaning == Meaning::Plain) {
          v.Text(FieldText(stored));
        } else {
          v.Text(Utf8FromCp437(stored));
          // A text that gives no date comes back empty and is stored as NULL, while the column
          // before it still shows what was stored. month_first is passed on to IsoDate; only
          // CustomerValues takes it from its caller, the other records pass false.
          v.TextOrNull(IsoDate(f.meaning, stored, month_first));
        }
        return;
    }
  }
  if (const auto d = std::get_if<double Record::*>(&f.member)) {
    const double value = r.*(*d);
    v.Real(value);
    if (f.unit == Unit::Amount) v.Maybe(CentsAsShown(value));
    return;
  }
  // std::get throws if the member is not a float either, so a new field type needs its own branch
  // above. Widening to double is exact and shows the float's real value: a stored 0.1 comes out as
  // about 0.100000001.
  const float value = r.*std::get<float Record::*>(f.member);
  if (f.unit == Unit::Category) v.Maybe(CategoryNumber(value));
  v.Real(value);
}

// Leaves field and label empty, which marks the column as the table's own and not taken from a
// field of the package.
Column Own(const char* name, SqlType type, const char* meaning, const char* form = "") {
  return {name, type, "", "", meaning, form};
}

constexpr char kCompanyColumn[] = "the company (companies.id)";

template <class Record>
TableColumns FromFields(const char* table, const char* file, const char* what, std::vector<Column> leading,
                        FieldList<Record> fields, std::vector<Column> trailing,
                        const char* after = nullptr, std::vector<Column> inserted = {}) {
  // The order is leading, fields, trailing, with `inserted` put right after the field named by
  // `after`. The number of leading columns must equal the table's kLeading constant in columns.h,
  // because the value functions write only what comes after them.
  TableColumns t{table, file, what, std::move(leading)};
  for (const auto& f : fields) {
    AddColumns(f, t.columns);
    if (after && std::string(after) == f.name)
      t.columns.insert(t.columns.end(), inserted.begin(), inserted.end());
  }
  t.columns.insert(t.columns.end(), trailing.begin(), trailing.end());
  return t;
}

TableColumns CompaniesTable() {
  return {"companies",
          "",
          "one row per company given or found, read or not",
          {Own("id", Integer, "the company's number in this database"),
           Own("path", Text, "the company's folder, as given or found below the folder given"),
           Own("business_name", Text, "VELM.SYS's CompanyName", kTrimmed),
           Own("layout", Text, "VELM.SYS's layout: \"3.00\" or \"before 3.00\""),
           Own("read_at", Text, "when the books were read, UTC (YYYY-MM-DDTHH:MM:SSZ)"),
           Own("is_read", Integer, "1 when the books were read into this database, 0 when not"),
           Own("why", Text, "why the books could not be read; NULL when they were"),
           Own("errors", Integer, "velm-check's errors"), Own("warnings", Integer, "velm-check's warnings"),
           Own("notes", Integer, "velm-check's notes")}};
}

// ReadFile splits a file so that records times record length plus the bytes left out gives its
// length. With 128-byte records, 1,000 bytes make 7 records (896 bytes) and leave out 104. Kinds
// that hold a single record count 1 at most.
TableColumns FilesTable() {
  return {"files",
          "",
          "one row per file of a company that was looked for",
          {Own("company", Integer, kCompanyColumn), Own("file", Text, "the file's own name (\"JAN.TRN\")"),
           Own("path", Text, "the file as the programs name it (\"DATA\\JAN.TRN\")"),
           Own("is_there", Integer, "1 when the file is there, 0 when it is not"),
           Own("layout", Text, "\"3.00\", \"before 3.00\" or \"unclear, read as 3.00\""),
           Own("bytes", Integer, "the file's length"),
           Own("records", Integer, "the whole records read (at most the 32,767 a record reaches)"),
           Own("bytes_left_out", Integer,
               "bytes after the records read (part of a record, or records past 32,767), not read")}};
}

TableColumns SystemTable() {
  return FromFields("system", "VELM.SYS", "VELM.SYS's settings, one row per company",
                    {Own("company", Integer, kCompanyColumn)}, SystemFields(),
                    {Own("data_path_prefix", Text,
                         "DataPath with every space removed: what stands in front of each data file's "
                         "name")});
}

// The three trailing columns match the last three values of CustomerValues. The totals are written
// out in full instead of through Own because they have a screen label although no single field
// holds them.
TableColumns CustomersTable() {
  return FromFields(
      "customers", "CUSTOMER.MAS", "one row per customer record",
      {Own("company", Integer, kCompanyColumn),
       Own("record", Integer, "the record's number in CUSTOMER.MAS, from 1")},
      CustomerFields(),
      {Own("customer_key", Text,
           "Id with every space removed: the key UNPOST finds the "
           "customer by (as stored)"),
       {"total_account", Real, "", "15. Total Account:",
        "Charges + PresentBalance + PastDue, added in that order, as the customer screen shows", kNumber},
       {"total_account_cents", Integer, "", "15. Total Account:", "the same", kCents}});
}

// The record number reaches TransactionValues as an argument, not through the field list, so its
// column is inserted by hand. Both places use kRecordNumberFollows, which keeps column and value
// at the same position.
TableColumns TransactionsTable() {
  return FromFields(
      "transactions", ".TRN", "one row per transaction record of every transaction file",
      {Own("company", Integer, kCompanyColumn), Own("file", Text, "the transaction file (\"JAN.TRN\")"),
       Own("record", Integer, "the record's number in its file, from 1")},
      TransactionFields(),
      {Own("customer_key", Text,
           "CustomerId with every space removed: the key UNPOST looks the customer up by "
           "(customers.customer_key)")},
      kRecordNumberFollows,
      {{"record_number", Integer, "RecordNumber", "",
        "the number the record was last written as; not relied on when reading", kAsStored}});
}

TableColumns SummaryCategoriesTable() {
  return FromFields("summary_categories", "SUMMARY.CAT", "one row per summary category",
                    {Own("company", Integer, kCompanyColumn),
                     Own("record", Integer, "the summary category's number, 1 to 23")},
                    SummaryCategoryFields(),
                    {Own("role", Text,
                         "what UNPOST takes the category for: payment (1 to 6), charge (7 to 20 and 22), "
                         "sales tax (21), applied credit (23)")});
}

TableColumns TransCategoriesTable() {
  return FromFields("trans_categories", "TRANS.CAT", "one row per transaction category",
                    {Own("company", Integer, kCompanyColumn),
                     Own("record", Integer,
                         "the category's record number, by which a transaction names it (TransCategory)")},
                    TransCategoryFields(), {});
}

// One summary record becomes many rows, one per total, so the columns do not follow the record's
// fields and FromFields does not fit.
TableColumns YtdSummariesTable() {
  return {"ytd_summaries",
          "VELM.SUM and .BSM",
          "one row per year-to-date total of VELM.SUM and of each .BSM",
          {Own("company", Integer, kCompanyColumn),
           Own("file", Text, "VELM.SUM, or the .BSM beside a transaction file"),
           {"category", Integer, "YtdTotal1 to YtdTotal23", "",
            "the summary category of the total (1 to 23; "
            "22 before 3.00)",
            ""},
           {"total", Real, "YtdTotal1 to YtdTotal23", "", "the year-to-date total of the summary category",
            kNumber},
           {"total_cents", Integer, "YtdTotal1 to YtdTotal23", "", "the same", kCents}}};
}

TableColumns FindingsTable() {
  return {"findings",
          "",
          "what velm-check finds, as it reports it",
          {Own("company", Integer, kCompanyColumn), Own("severity", Text, "error, warning or note"),
           Own("code", Text, "the kind of finding (\"key-order\")"),
           Own("file", Text, "the file as the programs name it; NULL for the company as a whole"),
           Own("record", Integer, "the record, from 1; NULL for the file as a whole"),
           Own("field", Text, "the package's field name; NULL for the whole record"),
           Own("what", Text, "what is in the file"), Own("means", Text, "what it means for the programs")}};
}

// With 14 findings of one kind in a file, 10 are listed and the count here is 4.
TableColumns UnlistedFindingsTable() {
  return {"unlisted_findings",
          "",
          "findings of a kind in a file beyond the first 10, counted",
          {Own("company", Integer, kCompanyColumn), Own("file", Text, "the file"),
           Own("code", Text, "the kind"), Own("count", Integer, "how many more")}};
}

// Apart from the table's name, the columns mirror the members of Column one for one. A member
// added there needs a column here to appear in the dictionary.
TableColumns FieldsTable() {
  return {"fields",
          "",
          "the dictionary: every column of every table and what it holds",
          {Own("table_name", Text, "the table"), Own("column_name", Text, "the column"),
           Own("type", Text, "INTEGER, REAL or TEXT"),
           Own("field", Text, "the package's field it comes from; NULL for the export's own columns"),
           Own("label", Text, "that field's screen label; NULL where no screen shows it"),
           Own("meaning", Text, "what the field means to the package"),
           Own("form", Text, "how the column holds it")}};
}

// This order is the one DatabaseTables hands out. Companies come first, as the company columns of
// other tables refer to companies.id.
std::vector<TableColumns> MakeTables() {
  return {CompaniesTable(),        FilesTable(),        SystemTable(),
          CustomersTable(),        TransactionsTable(), SummaryCategoriesTable(),
          TransCategoriesTable(),  YtdSummariesTable(), FindingsTable(),
          UnlistedFindingsTable(), FieldsTable()};
}

}  // namespace

const char* SqlTypeName(SqlType t) {
  switch (t) {
    case Integer: return "INTEGER";
    case Real: return "REAL";
    case Text: return "TEXT";
  }
  return "";
}

// Each capital A to Z after the first character starts a new word; digits do not, so YtdTotal1
// becomes ytd_total1. Capitals in a row are split one by one: ID would become i_d.
std::string ColumnName(const char* field) {
  std::string out;
  for (const char* p = field; *p; ++p) {
    if (*p >= 'A' && *p <= 'Z') {
      if (p != field) out.push_back('_');
      out.push_back(static_cast<char>(*p - 'A' + 'a'));
    } else {
      out.push_back(*p);
    }
  }
  return out;
}

// Built on the first call and kept until the program ends, so references into it, including those
// from TableNamed, stay valid.
const std::vector<TableColumns>& DatabaseTables() {
  static const std::vector<TableColumns> tables = MakeTables();
  return tables;
}

// The match is exact, case included. An unknown name throws, so callers need not test for a
// missing table.
const TableColumns& TableNamed(const std::string& name) {
  for (const auto& t : DatabaseTables()) {
    if (t.name == name) return t;
  }
  throw std::logic_error("no table " + name);
}

void SystemValues(const SystemRecord& r, std::vector<Value>& row) {
  Values v(row);
  for (const auto& f : SystemFields()) AddValues(f, r, false, v);
  v.Text(Utf8FromCp437(DataPathPrefixOf(r.DataPath)));
}

void CustomerValues(const CustomerRecord& r, bool month_first, std::vector<Value>& row) {
  Values v(row);
  for (const auto& f : CustomerFields()) AddValues(f, r, month_first, v);
  v.Text(Utf8FromCp437(CustomerKey(r.Id)));
  // Worked out once, so that the number and its cents come from the same sum.
  const double total = TotalAccountOf(r);
  v.Real(total);
  v.Maybe(CentsAsShown(total));
}

void TransactionValues(const TransactionRecord& r, std::int16_t record_number, std::vector<Value>& row) {
  Values v(row);
  for (const auto& f : TransactionFields()) {
    AddValues(f, r, false, v);
    // Must come right after the field's own values, where FromFields inserted the column;
    // elsewhere the values between would stand under the wrong columns.
    if (std::string_view(f.name) == kRecordNumberFollows) v.Int(record_number);
  }
  v.Text(Utf8FromCp437(CustomerKey(r.CustomerId)));
}

// The role depends on the number the caller passes, not on anything in the record; an empty role
// becomes NULL.
void SummaryCategoryValues(const SummaryCategoryRecord& r, int number, std::vector<Value>& row) {
  Values v(row);
  for (const auto& f : SummaryCategoryFields()) AddValues(f, r, false, v);
  v.TextOrNull(std::string(SummaryCategoryRole(number)));
}

void TransCategoryValues(const TransCategoryRecord& r, std::vector<Value>& row) {
  Values v(row);
  for (const auto& f : TransCategoryFields()) AddValues(f, r, false, v);
}

}  // namespace velm::books
