// The field names of the 3.00 records, in the order the records hold the fields.
#include "tools/books/fields.h"

#include <optional>

namespace velm::books {
namespace {

// Shared wording for fields whose value the programs keep without reading it. A row that uses it
// promises that no program acts on the field, so replace it when one starts to.
constexpr char kCarried[] = "carried, not interpreted by these programs";

using S = SystemRecord;
using enum Unit;
// Rows are filled by position: name, member, meaning, unit, label, sense. Label and sense are both
// plain strings, so swapping them still compiles. The order is part of the data: the header counts
// a record older than 3.00 as the first 13 rows, which end at Setting2, so a row put in or moved
// above DateOrder would shift what those older files are said to hold. No row has a label here,
// hence the empty fifth column.
constexpr NamedField<S> kSystem[] = {
    {"CompanyName", &S::CompanyName, Meaning::Plain, Text, "", "the business's name"},
    {"CompanyAddress1", &S::CompanyAddress1, Meaning::Plain, Text, "", "the business's first address line"},
    {"CompanyAddress2", &S::CompanyAddress2, Meaning::Plain, Text, "", "the business's second address line"},
    {"CompanyCity", &S::CompanyCity, Meaning::Plain, Text, "", "the business's city"},
    {"CompanyState", &S::CompanyState, Meaning::Plain, Text, "", "the business's state"},
    {"CompanyZip", &S::CompanyZip, Meaning::Plain, Text, "", "the business's postal code"},
    {"CompanyTelephone", &S::CompanyTelephone, Meaning::Plain, Text, "", "the business's telephone number"},
    {"DataPath", &S::DataPath, Meaning::Plain, Key, "",
     "the drive and folder of the data files; its spaces removed, it stands in front of every data "
     "file's name"},
    {"DisplayType", &S::DisplayType, Meaning::Plain, Text, "",
     "\"M\": a monochrome display (the screens change four colours); anything else: colour"},
    {"Option1", &S::Option1, Meaning::Plain, Text, "", kCarried},
    {"Option2", &S::Option2, Meaning::Plain, Text, "", kCarried},
    {"Setting1", &S::Setting1, Meaning::Plain, Number, "", kCarried},
    {"Setting2", &S::Setting2, Meaning::Plain, Number, "", kCarried},
    {"DateOrder", &S::DateOrder, Meaning::Plain, Text, "",
     "\"A\": dates typed month, day, year; anything else: day, month, year (how a customer's "
     "PaymentDate is read)"},
    {"CurrencySymbol", &S::CurrencySymbol, Meaning::Plain, Text, "",
     "the currency sign the screens write in front of every amount"},
    {"StatementMessage1", &S::StatementMessage1, Meaning::Plain, Text, "", "a statement text; carried"},
    {"StatementMessage2", &S::StatementMessage2, Meaning::Plain, Text, "", kCarried},
    {"StatementTitle", &S::StatementTitle, Meaning::Plain, Text, "", "the statements' heading; carried"},
    {"PastDueMessage1", &S::PastDueMessage1, Meaning::Plain, Text, "",
     "the past-due notice's first line; carried"},
    {"PastDueMessage2", &S::PastDueMessage2, Meaning::Plain, Text, "",
     "the past-due notice's second line; carried"},
    {"Setting3", &S::Setting3, Meaning::Plain, Number, "", kCarried},
    {"Setting4", &S::Setting4, Meaning::Plain, Number, "", kCarried},
    {"Setting5", &S::Setting5, Meaning::Plain, Number, "", kCarried},
    {"CustomerWord", &S::CustomerWord, Meaning::Plain, Text, "",
     "the noun the screens use for a customer (ACCTPURG's label of the Id)"},
    {"CustomerAbbrev", &S::CustomerAbbrev, Meaning::Plain, Text, "", "its three-letter short form; carried"},
    {"Option3", &S::Option3, Meaning::Plain, Text, "", kCarried},
    {"SpareText", &S::SpareText, Meaning::Plain, Text, "", kCarried},
};

using C = CustomerRecord;
// The rows follow the record and not the screen, so the numbers in the labels jump: Contact is
// labelled 8 but is row 19, and LastPayment, labelled 17, comes after CheckNo, labelled 19.
// Sorting by label would break the rule that the first 18 rows, to Spare, are the whole of an
// older customer record. The three rows after Spare exist from 3.00 on.
constexpr NamedField<C> kCustomer[] = {
    {"Id", &C::Id, Meaning::Plain, Key, "1. Customer ID:",
     "the customer's identifier (the label says VELM.SYS's CustomerWord); with its spaces removed it is "
     "the key the master is sorted by and UNPOST finds the customer by"},
    {"Name", &C::Name, Meaning::Plain, Text, "2. Name:", "the customer's name"},
    {"Address1", &C::Address1, Meaning::Plain, Text, "3. Address1:", "first address line"},
    {"Address2", &C::Address2, Meaning::Plain, Text, "4. Address2:", "second address line"},
    {"City", &C::City, Meaning::Plain, Text, "5. City:", "city"},
    {"State", &C::State, Meaning::Plain, Text, "6. State:", "state"},
    {"Zip", &C::Zip, Meaning::Plain, Text, "7. ZIP:", "postal code"},
    {"Telephone", &C::Telephone, Meaning::Plain, Text, "9. Telephone:", "telephone number"},
    {"TaxExempt", &C::TaxExempt, Meaning::Plain, YesNo, "10. Tax Exempt:",
     "\"Y\" when the customer pays no sales tax; shown as stored, not interpreted by these programs"},
    {"Charges", &C::Charges, Meaning::Plain, Amount, "11. Charges:",
     "charges of the current period, sales tax included; UNPOST takes an unposted charge's amount and "
     "tax back out of it"},
    {"PresentBalance", &C::PresentBalance, Meaning::Plain, Amount, "13. Present Balance:",
     "the balance brought forward; an unposted payment goes back into it when nothing is past due"},
    {"PastDue", &C::PastDue, Meaning::Plain, Amount, "14. Past Due:",
     "the part of the balance that is past due; an unposted payment goes back into it when it is above 0"},
    {"Ytd", &C::Ytd, Meaning::Plain, Amount, "16. YTD:",
     "the year-to-date amount; UNPOST takes an unposted payment back out of it (an applied credit in)"},
    {"PaymentDate", &C::PaymentDate, Meaning::TypedDate, Text, "18. Payment Date:",
     "the date of the last payment as typed, in VELM.SYS's DateOrder"},
    {"CheckNo", &C::CheckNo, Meaning::Plain, Text, "19. Check No:", "the check number of the last payment"},
    {"LastPayment", &C::LastPayment, Meaning::Plain, Amount, "17. Last Payment:",
     "the last payment's amount"},
    {"MonthlyFinanceCharge", &C::MonthlyFinanceCharge, Meaning::Plain, Rate, "20. Monthly Finance Charge:",
     "the finance charge rate per month"},
    {"Spare", &C::Spare, Meaning::Plain, Text, "", kCarried},
    {"Contact", &C::Contact, Meaning::Plain, Text, "8. Contact:", "the contact person (3.00 on)"},
    {"Payments", &C::Payments, Meaning::Plain, Amount, "12. Payments:",
     "payments of the current period (3.00 on); UNPOST takes an unposted payment back out of it"},
    {"Reference", &C::Reference, Meaning::Plain, Text, "21. Reference:", "a reference text (3.00 on)"},
};

using T = TransactionRecord;
// RecordNumber has no row, because the decoded record does not keep it; in the package's order it
// stands right after Date, so a row's index is not its place in the record from Description on.
// The three flags read the opposite way from what one expects: "0" means the state holds. Their
// other characters differ too: a blank in all three describes a transaction that is posted, not
// billed and not deleted.
constexpr NamedField<T> kTransaction[] = {
    {"CustomerId", &T::CustomerId, Meaning::Plain, Key, "Customer ID:",
     "the Id of the customer the transaction belongs to; UNPOST finds the customer by its key"},
    {"Date", &T::Date, Meaning::Yymmdd, Text, "Date:",
     "the transaction's date: year, month and day in its first six characters (UNPOST shows MM/DD/YY); "
     "characters 7 and 8 are carried"},
    {"Description", &T::Description, Meaning::Plain, Text, "Description:", "what the transaction was"},
    {"Comment", &T::Comment, Meaning::Plain, Text, "Comment:", "a comment"},
    {"Amount", &T::Amount, Meaning::Plain, Amount, "Amount:",
     "the transaction's amount: a payment (summary categories 1 to 6), a charge (7 to 22) or an "
     "applied credit (23)"},
    {"SalesTax", &T::SalesTax, Meaning::Plain, Amount, "Sales Tax",
     "the sales tax charged with the amount; counted in summary category 21"},
    {"SummaryCategory", &T::SummaryCategory, Meaning::Plain, Category, "Summary Category:",
     "the summary category (1 to 23) the transaction counts in"},
    {"AuxAmount", &T::AuxAmount, Meaning::Plain, Amount, "",
     "a second amount, totalled per transaction category in CategoryAuxTotal; shown nowhere"},
    {"TransCategory", &T::TransCategory, Meaning::Plain, Category, "",
     "the record number of the transaction's category in TRANS.CAT"},
    {"Posted", &T::Posted, Meaning::Plain, Flag, "",
     "\"0\": posted to the customer and the category totals; \"1\": not posted (UNPOST sets \"1\"); "
     "any other character counts as posted"},
    {"Billed", &T::Billed, Meaning::Plain, Flag, "Billed:",
     "\"0\": billed (UNPOST refuses it); any other character: not billed"},
    {"Deleted", &T::Deleted, Meaning::Plain, Flag, "",
     "\"0\": deleted (UNPOST refuses it); any other character: not deleted"},
};

using SC = SummaryCategoryRecord;
// The totals overlap by design in category 21: a charge of 100.00 with 6.00 sales tax in category
// 8 adds 100.00 to the total of 8 and 6.00 to that of 21.
constexpr NamedField<SC> kSummary[] = {
    {"SummaryName", &SC::SummaryName, Meaning::Plain, Text, "", "the summary category's name"},
    {"SummaryTotal", &SC::SummaryTotal, Meaning::Plain, Amount, "",
     "the running total of the amounts posted to the category (21: the sales tax)"},
    {"SummaryFlag", &SC::SummaryFlag, Meaning::Plain, Text, "", kCarried},
};

using TC = TransCategoryRecord;
// The unit tells how a value is to be understood, not how it is stored: CategoryNumberText has the
// unit Number though it is described as text. Code that goes through these rows must ask the
// member variant for the storage type and not infer it from the unit.
constexpr NamedField<TC> kTransCategory[] = {
    {"CategoryName", &TC::CategoryName, Meaning::Plain, Text, "", "the transaction category's name"},
    {"CategoryValue", &TC::CategoryValue, Meaning::Plain, Number, "", kCarried},
    {"CategoryFlag1", &TC::CategoryFlag1, Meaning::Plain, Text, "", kCarried},
    {"CategoryFlag2", &TC::CategoryFlag2, Meaning::Plain, Text, "", kCarried},
    {"CategoryCode", &TC::CategoryCode, Meaning::Plain, Text, "", kCarried},
    {"CategoryNumberText", &TC::CategoryNumberText, Meaning::Plain, Number, "",
     "a whole number kept as three characters of text; carried"},
    {"CategoryCount", &TC::CategoryCount, Meaning::Plain, Count, "",
     "the number of transactions posted to the category; UNPOST takes 1 off for each it unposts"},
    {"CategoryTotal", &TC::CategoryTotal, Meaning::Plain, Amount, "",
     "the total of the Amount of the transactions posted to the category, kept to cents"},
    {"CategoryAuxTotal", &TC::CategoryAuxTotal, Meaning::Plain, Amount, "",
     "the total of their AuxAmount, kept to cents"},
    {"CategoryFlag3", &TC::CategoryFlag3, Meaning::Plain, Text, "", kCarried},
    {"CategoryFlag4", &TC::CategoryFlag4, Meaning::Plain, Text, "", kCarried},
};

}  // namespace

// This and the four functions below return a view of a constant table, not a copy. The view stays
// valid for the whole run, and its length comes from the array, so a new row needs no count
// changed here.
FieldList<SystemRecord> SystemFields() { return kSystem; }
FieldList<CustomerRecord> CustomerFields() { return kCustomer; }
FieldList<TransactionRecord> TransactionFields() { return kTransaction; }
FieldList<SummaryCategoryRecord> SummaryCategoryFields() { return kSummary; }
FieldList<TransCategoryRecord> TransCategoryFields() { return kTransCategory; }

// Takes the record's undecoded bytes, since the number is lost once the record is decoded. The
// offset counts from the record's first byte, so pass a view that starts there. The result is a
// signed 16-bit number and cannot exceed 32767.
std::int16_t RecordNumberOf(codec::Bytes transaction) {
  return codec::GetInt16(transaction, transaction_layout::kRecordNumberAt);
}

// The index goes into the name unchecked and counts from 1; 0 would give "YtdTotal0", which names
// no total.
std::string YtdTotalName(int i) { return "YtdTotal" + std::to_string(i); }

}  // namespace velm::books

namespace velm::books {
namespace {

// Each named field's place, from the layout's field of the same member.
template <class Layout>
std::vector<FieldPlace> PlacesOf(FieldList<typename Layout::RecordType> fields, const Layout& layout) {
  using R = typename Layout::RecordType;
  // The result keeps the order of the named fields, one place for each, whatever order the layout
  // is walked in.
  std::vector<FieldPlace> places;
  for (const auto& f : fields) {
    // Starts empty for each field, so a field the layout lacks cannot inherit the place found for
    // the one before it.
    std::optional<FieldPlace> place;
    // Run for each text and floating-point entry of the layout; it records the entry's offset and
    // width when both describe the same member of the record.
    const auto at = [&](const auto& g, FieldPlace::Kind kind) {
      // Pointers to members of different types cannot be compared, so the entry's own pointer type
      // picks the variant's alternative first. For a Float64 entry and a field held as text,
      // get_if gives a null pointer and the entry is passed over.
      const auto member = std::get_if<decltype(g.member)>(&f.member);
      if (member != nullptr && *member == g.member) place = FieldPlace{f.name, g.offset, g.width, kind};
    };
    // The last handler accepts entries of the remaining kinds and does nothing with them. It is
    // chosen only when none of the three exact ones fits; without it a layout with another kind of
    // entry would not compile.
    layout.ForEach(codec::Overloaded{
        [&](const codec::Text<R>& g) { at(g, FieldPlace::Text); },
        [&](const codec::Float64<R>& g) { at(g, FieldPlace::Float64); },
        [&](const codec::Float32<R>& g) { at(g, FieldPlace::Float32); },
        [](const auto&) {},
    });
    // If the layout has no such member, value() throws std::bad_optional_access, so a table and a
    // layout that have drifted apart show up at the first use instead of giving a wrong offset.
    places.push_back(place.value());  // every named field is one of the layout's
  }
  return places;
}

}  // namespace

// Built at the first call and kept until the program ends, so callers may hold on to the reference
// and to places inside it.
const std::vector<FieldPlace>& CustomerPlaces() {
  static const std::vector<FieldPlace> places = PlacesOf(CustomerFields(), kCustomerLayout);
  return places;
}

// RecordNumber is not among these places, as the named fields leave it out; read it with
// RecordNumberOf.
const std::vector<FieldPlace>& TransactionPlaces() {
  static const std::vector<FieldPlace> places = PlacesOf(TransactionFields(), kTransactionLayout);
  return places;
}

// Compares the text of the names, case included, one after another, so look a place up once before
// a loop over records rather than for each record. The result refers into the list passed in and
// must not outlive it.
const FieldPlace& PlaceOf(const std::vector<FieldPlace>& places, std::string_view name) {
  for (const auto& p : places) {
    if (name == p.name) return p;
  }
  // at() with the size as index is out of range for a list of any length, so this throws
  // std::out_of_range and does not return.
  return places.at(places.size());  // a name that is not there: a programming error, stopped here
}

}  // namespace velm::books
