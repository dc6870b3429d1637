// The field names of the 3.00 records, in the order the records hold the fields.
#include "tools/books/fields.h"

namespace velm::books {
namespace {

using S = SystemRecord;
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

std::int16_t RecordNumberOf(codec::Bytes transaction) { return codec::GetInt16(transaction, kRecordNumberOffset); }

YtdTotals DecodeYtdTotals(codec::Bytes bytes) {
  YtdTotals t;
  for (std::size_t i = 0; i < t.YtdTotal.size(); ++i) t.YtdTotal[i] = codec::GetFloat64(bytes, 8 * i);
  return t;
}

std::string YtdTotalName(int i) { return "YtdTotal" + std::to_string(i); }

}  // namespace velm::books
