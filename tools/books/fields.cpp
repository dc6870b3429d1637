// The field names of the 3.00 records, in the order the records hold the fields.
#include "tools/books/fields.h"

#include <algorithm>
#include <cstring>

namespace velm::books {
namespace {

using S = SystemRecord;
// Ties each field name to a pointer to the member that holds it, and works out from those pairs
// where a field stands in the encoded bytes. The tables are constants handed out as spans, so a
// caller copies nothing and may keep them. PlacesOf walks such a table, encodes one marked record
// per field and looks for the mark; CustomerPlaces and TransactionPlaces each keep their result
// after the first call, and PlaceOf searches it by name. The order of a table's entries matters,
// because older records are described by how many leading entries they hold.
constexpr NamedField<S> kSystem[] = {
    {"CompanyName", &S::CompanyName},
    {"CompanyAddress1", &S::CompanyAddress1},
    {"CompanyAddress2", &S::CompanyAddress2},
    {"CompanyCity", &S::CompanyCity},
    {"CompanyState", &S::CompanyState},
    {"CompanyZip", &S::CompanyZip},
    {"CompanyTelephone", &S::CompanyTelephone},
    {"DataPath", &S::DataPath},
    {"DisplayType", &S::DisplayType},
    {"Option1", &S::Option1},
    {"Option2", &S::Option2},
    {"Setting1", &S::Setting1},
    {"Setting2", &S::Setting2},
    {"DateOrder", &S::DateOrder},
    {"CurrencySymbol", &S::CurrencySymbol},
    {"StatementMessage1", &S::StatementMessage1},
    {"StatementMessage2", &S::StatementMessage2},
    {"StatementTitle", &S::StatementTitle},
    {"PastDueMessage1", &S::PastDueMessage1},
    {"PastDueMessage2", &S::PastDueMessage2},
    {"Setting3", &S::Setting3},
    {"Setting4", &S::Setting4},
    {"Setting5", &S::Setting5},
    {"CustomerWord", &S::CustomerWord},
    {"CustomerAbbrev", &S::CustomerAbbrev},
    {"Option3", &S::Option3},
    {"SpareText", &S::SpareText},
};

using C = CustomerRecord;
// Spare must stay the 18th entry, as Setting2 must stay the 13th of kSystem: kOldCustomerFields
// and kOldSystemFields count entries from the top, so one inserted earlier would shift what an old
// record is taken to hold. An entry without a third value has Meaning::Plain.
constexpr NamedField<C> kCustomer[] = {
    {"Id", &C::Id},
    {"Name", &C::Name},
    {"Address1", &C::Address1},
    {"Address2", &C::Address2},
    {"City", &C::City},
    {"State", &C::State},
    {"Zip", &C::Zip},
    {"Telephone", &C::Telephone},
    {"TaxExempt", &C::TaxExempt},
    {"Charges", &C::Charges},
    {"PresentBalance", &C::PresentBalance},
    {"PastDue", &C::PastDue},
    {"Ytd", &C::Ytd},
    {"PaymentDate", &C::PaymentDate, Meaning::TypedDate},
    {"CheckNo", &C::CheckNo},
    {"LastPayment", &C::LastPayment},
    {"MonthlyFinanceCharge", &C::MonthlyFinanceCharge},
    {"Spare", &C::Spare},
    {"Contact", &C::Contact},
    {"Payments", &C::Payments},
    {"Reference", &C::Reference},
};

using T = TransactionRecord;
// RecordNumber has no entry, since there is no member to point at; kRecordNumberFollows names the
// entry it comes after, so renaming Date here means changing it there too.
constexpr NamedField<T> kTransaction[] = {
    {"CustomerId", &T::CustomerId},
    {"Date", &T::Date, Meaning::Yymmdd},
    {"Description", &T::Description},
    {"Comment", &T::Comment},
    {"Amount", &T::Amount},
    {"SalesTax", &T::SalesTax},
    {"SummaryCategory", &T::SummaryCategory},
    {"AuxAmount", &T::AuxAmount},
    {"TransCategory", &T::TransCategory},
    {"Posted", &T::Posted},
    {"Billed", &T::Billed},
    {"Deleted", &T::Deleted},
};

using SC = SummaryCategoryRecord;
constexpr NamedField<SC> kSummary[] = {
    {"SummaryName", &SC::SummaryName},
    {"SummaryTotal", &SC::SummaryTotal},
    {"SummaryFlag", &SC::SummaryFlag},
};

using TC = TransCategoryRecord;
constexpr NamedField<TC> kTransCategory[] = {
    {"CategoryName", &TC::CategoryName},
    {"CategoryValue", &TC::CategoryValue},
    {"CategoryFlag1", &TC::CategoryFlag1},
    {"CategoryFlag2", &TC::CategoryFlag2},
    {"CategoryCode", &TC::CategoryCode},
    {"CategoryNumberText", &TC::CategoryNumberText},
    {"CategoryCount", &TC::CategoryCount},
    {"CategoryTotal", &TC::CategoryTotal},
    {"CategoryAuxTotal", &TC::CategoryAuxTotal},
    {"CategoryFlag3", &TC::CategoryFlag3},
    {"CategoryFlag4", &TC::CategoryFlag4},
};

// Where a transaction keeps the number it was last written as.
constexpr std::size_t kRecordNumberOffset = 20;

}  // namespace

FieldList<SystemRecord> SystemFields() { return kSystem; }
FieldList<CustomerRecord> CustomerFields() { return kCustomer; }
FieldList<TransactionRecord> TransactionFields() { return kTransaction; }
FieldList<SummaryCategoryRecord> SummaryCategoryFields() { return kSummary; }
FieldList<TransCategoryRecord> TransCategoryFields() { return kTransCategory; }

// Works on the encoded record, not the decoded one, and takes the two bytes that start at offset
// 20.
std::int16_t RecordNumberOf(codec::Bytes transaction) {
  return codec::GetInt16(transaction, kRecordNumberOffset);
}

std::string YtdTotalName(int i) { return "YtdTotal" + std::to_string(i); }

}  // namespace velm::books

namespace velm::books {
namespace {

// Each field gets a fresh blank record with only that field marked, so the mark found in the
// encoded bytes can belong to no other field. The encoder must therefore write blank fields
// without bytes that look like a mark.
template <class Record, class Encode>
std::vector<FieldPlace> PlacesOf(FieldList<Record> fields, Encode encode) {
  constexpr std::uint64_t kMark64 = 0x0102030405060708ull;  // bytes no blank record holds
  constexpr std::uint32_t kMark32 = 0x01020304u;
  std::vector<FieldPlace> places;
  for (const auto& f : fields) {
    Record rec{};
    FieldPlace place{f.name, 0, 0, FieldPlace::Text};
    std::string mark;
    if (const auto t = std::get_if<std::string Record::*>(&f.member)) {
      // The text is meant to be longer than the field, so that the encoder fills the field to its
      // full width and the run of 0x01 bytes shows that width.
      rec.*(*t) = std::string(1024, '\x01');
      mark = "\x01";
    } else if (const auto d = std::get_if<double Record::*>(&f.member)) {
      // The bit pattern is copied in, not assigned as a number, because a conversion would change
      // the bytes to look for. The mark lists them lowest byte first, the order they have on a
      // little-endian machine.
      std::memcpy(&(rec.*(*d)), &kMark64, 8);
      mark = std::string("\x08\x07\x06\x05\x04\x03\x02\x01", 8);
      place.kind = FieldPlace::Float64;
    } else {
      std::memcpy(&(rec.*std::get<float Record::*>(f.member)), &kMark32, 4);
      mark = std::string("\x04\x03\x02\x01", 4);
      place.kind = FieldPlace::Float32;
    }
    const auto bytes = encode(rec);
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    place.offset = all.find(mark);
    if (place.kind == FieldPlace::Text) {
      // The width is the length of the run: one that starts at offset 30 and meets its first other
      // byte at 55 is 25 wide. When the run reaches the end of the record the search returns npos,
      // and min puts the record's size in its place.
      place.width = std::min(all.find_first_not_of('\x01', place.offset), all.size()) - place.offset;
    } else {
      place.width = mark.size();
    }
    places.push_back(place);
  }
  return places;
}

}  // namespace

const std::vector<FieldPlace>& CustomerPlaces() {
  // A local static is set up once, even when several threads make the first call together.
  static const std::vector<FieldPlace> places = PlacesOf(CustomerFields(), EncodeCustomer);
  return places;
}

const std::vector<FieldPlace>& TransactionPlaces() {
  static const std::vector<FieldPlace> places =
      PlacesOf(TransactionFields(), [](const TransactionRecord& r) { return EncodeTransaction(r, 0); });
  return places;
}

// The result refers into the list passed in, so that list must outlive it.
const FieldPlace& PlaceOf(const std::vector<FieldPlace>& places, std::string_view name) {
  for (const auto& p : places) {
    if (name == p.name) return p;
  }
  return places.at(places.size());  // a name that is not there: a programming error, stopped here
}

}  // namespace velm::books
