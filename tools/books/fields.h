// The dictionary of the books: every field of each 3.00 record, with the member of the decoded
// record that holds it, its unit, its screen label and what it means to the package. The
// export writes these as its columns (CSV, JSON and the SQLite database's tables, schema
// comments and `fields` table), the manual page and tools/README.md list them from here, and
// the check looks at each number by it. The layouts themselves (offsets, widths) stay with
// the data files.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/old_layouts.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"

namespace velm::books {

// How a text field is shown besides its stored text.
enum class Meaning {
  Plain,
  Yymmdd,     // a transaction date: year, month, day in characters 1 to 6; exported with an ISO twin
  TypedDate,  // a date as typed, in the company's date order; exported with an ISO twin
};

// What kind of value a field holds, which says how it is typed and what is derived from it.
enum class Unit {
  Text,      // text
  Key,       // text whose spaces matter: an identifier, and the key formed from it
  Amount,    // money, in the company's currency
  Rate,      // a rate, shown with six decimals
  Number,    // a number the package keeps
  Count,     // a count kept as a number
  Category,  // a category number kept as a single-precision number; used rounded
  Flag,      // "0" the state holds, "1" it does not
  YesNo,     // "Y" or "N"
};

template <class Record>
struct NamedField {
  const char* name;
  std::variant<std::string Record::*, double Record::*, float Record::*> member;
  Meaning meaning = Meaning::Plain;
  Unit unit = Unit::Text;
  const char* label = "";  // the screen label, where a screen of the programs shows the field
  const char* sense = "";  // what it means and what the programs do with it
};

template <class Record>
using FieldList = std::span<const NamedField<Record>>;

FieldList<SystemRecord> SystemFields();
FieldList<CustomerRecord> CustomerFields();
// All but RecordNumber, which the decoded record does not keep (see RecordNumberOf).
FieldList<TransactionRecord> TransactionFields();
FieldList<SummaryCategoryRecord> SummaryCategoryFields();
FieldList<TransCategoryRecord> TransCategoryFields();

// A record of a version before 3.00 holds the first fields of its 3.00 record: the system
// file its first 13 (to Setting2), a customer its first 18 (to Spare); a summary category, a
// transaction category and a transaction all of theirs.
inline constexpr std::size_t kOldSystemFields = kOldSystemLayout.kFieldCount;
inline constexpr std::size_t kOldCustomerFields = kOldCustomerLayout.kFieldCount;

// RecordNumber of a transaction's bytes: the number it was last written as.
std::int16_t RecordNumberOf(codec::Bytes transaction);
// The field a transaction's RecordNumber follows in the package's order.
inline constexpr char kRecordNumberFollows[] = "Date";

// The year-to-date summary record (VELM.SUM and a ".BSM" file, datafiles/ytd_summary.h) has
// no field names of its own: its totals are YtdTotal1 to YtdTotal23.
std::string YtdTotalName(int i);                 // "YtdTotal7"

}  // namespace velm::books

namespace velm::books {

// Where a field stands in its record's bytes, read from the record's layout table, so that the
// offsets are written down only in the data files; the check reads keys, numbers and flags
// straight from the bytes of each record, without decoding the rest.
struct FieldPlace {
  const char* name;
  std::size_t offset;
  std::size_t width;
  enum Kind { Text, Float64, Float32 } kind;
  std::string_view In(codec::Bytes record) const {
    return {reinterpret_cast<const char*>(record.data() + offset), width};
  }
};

const std::vector<FieldPlace>& CustomerPlaces();
const std::vector<FieldPlace>& TransactionPlaces();
// The place of a field by its name; the field must be one of the list's.
const FieldPlace& PlaceOf(const std::vector<FieldPlace>& places, std::string_view name);

}  // namespace velm::books
