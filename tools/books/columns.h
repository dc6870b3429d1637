// The books as typed columns: the tables of the SQLite database, each column with its type and
// what it means, made from the dictionary of fields (tools/books/fields.h), and the values of a
// record in those columns, made from the derived values (tools/books/meaning.h). A column and
// its value are made side by side from the same field, so that the two cannot drift apart.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"

namespace velm::books {

enum class SqlType { Integer, Real, Text };
const char* SqlTypeName(SqlType t);

struct Column {
  std::string name;     // "present_balance_cents"
  SqlType type;
  std::string field;    // the package's field it comes from ("PresentBalance"); "" for the table's own
  std::string label;    // the screen label of that field, where there is one
  std::string meaning;  // what the field means to the package
  std::string form;     // how this column holds it ("as stored", "in cents, as the screens round")
};

struct TableColumns {
  std::string name;     // "customers"
  std::string file;     // the file its rows come from ("CUSTOMER.MAS"); "" for the tables of the export
  std::string what;     // a line on what a row is
  std::vector<Column> columns;
};

// Every table of the database, in the order they are made.
const std::vector<TableColumns>& DatabaseTables();
const TableColumns& TableNamed(const std::string& name);

// A value of a column: NULL, a whole number, a number or UTF-8 text.
struct Value {
  enum Kind { Null, Integer, Real, Text } kind = Null;
  std::int64_t integer = 0;
  double real = 0;
  std::string text;
};

// The values of a record after the columns its table puts in front (the company, the file and
// the record's number): one per column that follows, in the columns' order. `row` is reused.
void SystemValues(const SystemRecord& r, std::vector<Value>& row);
void CustomerValues(const CustomerRecord& r, bool month_first, std::vector<Value>& row);
void TransactionValues(const TransactionRecord& r, std::int16_t record_number, std::vector<Value>& row);
void SummaryCategoryValues(const SummaryCategoryRecord& r, int number, std::vector<Value>& row);
void TransCategoryValues(const TransCategoryRecord& r, std::vector<Value>& row);
// How many columns each table puts in front of a record's values.
inline constexpr int kLeadingSystem = 1, kLeadingCustomer = 2, kLeadingTransaction = 3,
                     kLeadingSummaryCategory = 2, kLeadingTransCategory = 2;

// The package's field name as a column name: "PresentBalance" -> "present_balance".
std::string ColumnName(const char* field);

}  // namespace velm::books
