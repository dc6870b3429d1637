// The pre-3.00 layouts as field tables that point at the members of the 3.00 records: where an
// old field stands, how wide it is, and which 3.00 field takes it.
#include "datafiles/old_layouts.h"

#include <algorithm>

#include "datafiles/mbf.h"

namespace velm {
namespace {

using S = SystemRecord;
const std::array<codec::Field<S>, 13> kOldSystemLayout{{
    {0, 25, &S::CompanyName},        {25, 29, &S::CompanyAddress1}, {54, 29, &S::CompanyAddress2},
    {83, 25, &S::CompanyCity},       {108, 2, &S::CompanyState},    {110, 5, &S::CompanyZip},
    {115, 14, &S::CompanyTelephone}, {129, 20, &S::DataPath},       {149, 1, &S::DisplayType},
    {150, 1, &S::Option1},           {151, 1, &S::Option2},         {152, 8, &S::Setting1},
    {160, 8, &S::Setting2},
}};

using C = CustomerRecord;
const std::array<codec::Field<C>, 18> kOldCustomerLayout{{
    {0, 12, &C::Id},          {12, 30, &C::Name},        {42, 27, &C::Address1},
    {69, 27, &C::Address2},   {96, 25, &C::City},        {121, 2, &C::State},
    {123, 5, &C::Zip},        {128, 14, &C::Telephone},  {142, 1, &C::TaxExempt},
    {143, 8, &C::Charges},    {151, 8, &C::PresentBalance}, {159, 8, &C::PastDue},
    {167, 8, &C::Ytd},        {175, 8, &C::PaymentDate}, {183, 7, &C::CheckNo},
    {190, 8, &C::LastPayment}, {198, 8, &C::MonthlyFinanceCharge}, {206, 1, &C::Spare},
}};

using G = SummaryCategoryRecord;
const std::array<codec::Field<G>, 3> kOldSummaryLayout{{{0, 20, &G::SummaryName}, {20, 8, &G::SummaryTotal}, {28, 1, &G::SummaryFlag}}};

using K = TransCategoryRecord;
// CategoryNumberText (3 characters at 52) is carried as its bytes.
constexpr std::size_t kNumberTextOffset = 52;
constexpr std::size_t kNumberTextWidth = 3;
const std::array<codec::Field<K>, 10> kOldTransCategoryLayout{{
    {0, 30, &K::CategoryName},  {30, 8, &K::CategoryValue},   {38, 1, &K::CategoryFlag1},
    {39, 1, &K::CategoryFlag2}, {40, 12, &K::CategoryCode},   {55, 4, &K::CategoryCount},
    {59, 8, &K::CategoryTotal}, {67, 8, &K::CategoryAuxTotal}, {75, 1, &K::CategoryFlag3},
    {76, 1, &K::CategoryFlag4},
}};

using T = TransactionRecord;
// RecordNumber (int16 at 20) is carried as its bytes.
constexpr std::size_t kRecordNumberOffset = 20;
const std::array<codec::Field<T>, 12> kOldTransactionLayout{{
    {0, 12, &T::CustomerId},      {12, 8, &T::Date},          {22, 30, &T::Description},
    {52, 30, &T::Comment},        {82, 8, &T::Amount},        {90, 8, &T::SalesTax},
    {98, 4, &T::SummaryCategory}, {102, 8, &T::AuxAmount},    {110, 4, &T::TransCategory},
    {114, 1, &T::Posted},         {115, 1, &T::Billed},       {116, 1, &T::Deleted},
}};

}  // namespace

SystemRecord DecodeOldSystemRecord(codec::Bytes old) {
  SystemRecord r;
  DecodeMbfFields(kOldSystemLayout, old, r);
  r.DateOrder = "A";
  r.CurrencySymbol = "$ ";
  r.StatementMessage1 = "Thank You For Your Business";
  r.StatementMessage2 = "%";
  r.StatementTitle = std::string("STATEMENT         ").substr(0, 12);
  r.PastDueMessage1 = "Your Account Is Past Due";
  r.PastDueMessage2 = "Please Give It Your Attention";
  r.Setting3 = r.Setting4 = r.Setting5 = 0;
  r.CustomerWord = "CUSTOMER";
  r.CustomerAbbrev = "CUS";
  r.Option3 = " ";
  r.SpareText = std::string(24, ' ');
  return r;
}

SystemBytes ConvertOldSystemRecord(codec::Bytes old) { return EncodeSystemRecord(DecodeOldSystemRecord(old)); }

CustomerRecord DecodeOldCustomer(codec::Bytes old) {
  CustomerRecord r;
  DecodeMbfFields(kOldCustomerLayout, old, r);
  r.Contact = std::string(15, ' ');
  r.Payments = 0;
  r.Reference = std::string(30, ' ');
  return r;
}

CustomerBytes ConvertOldCustomer(codec::Bytes old) { return EncodeCustomer(DecodeOldCustomer(old)); }

SummaryCategoryRecord DecodeOldSummaryCategory(codec::Bytes old) {
  SummaryCategoryRecord r;
  DecodeMbfFields(kOldSummaryLayout, old, r);
  return r;
}

SummaryCategoryBytes ConvertOldSummaryCategory(codec::Bytes old) {
  return EncodeSummaryCategory(DecodeOldSummaryCategory(old));
}

SummaryCategoryRecord AppliedCreditsCategory() {
  SummaryCategoryRecord r;
  r.SummaryName = "APPLIED CREDITS     ";
  r.SummaryTotal = 0;
  r.SummaryFlag = "N";
  return r;
}

TransCategoryRecord DecodeOldTransCategory(codec::Bytes old) {
  TransCategoryRecord r;
  DecodeMbfFields(kOldTransCategoryLayout, old, r);
  r.CategoryNumberText = CategoryNumberFromText(codec::GetText(old, kNumberTextOffset, kNumberTextWidth));
  return r;
}

TransCategoryBytes ConvertOldTransCategory(codec::Bytes old) {
  TransCategoryBytes out = EncodeTransCategory(DecodeOldTransCategory(old));
  std::copy_n(old.begin() + kNumberTextOffset, kNumberTextWidth, out.begin() + kNumberTextOffset);
  return out;
}

TransactionRecord DecodeOldTransaction(codec::Bytes old) {
  TransactionRecord r;
  DecodeMbfFields(kOldTransactionLayout, old, r);
  return r;
}

TransactionBytes ConvertOldTransaction(codec::Bytes old) {
  return EncodeTransaction(DecodeOldTransaction(old), codec::GetInt16(old, kRecordNumberOffset));
}

const OldSystemBytes& BlankOldSystemBytes() {
  static const OldSystemBytes blank = codec::BlankBytes<kOldSystemRecordLength>(kOldSystemLayout);
  return blank;
}

const OldCustomerBytes& BlankOldCustomerBytes() {
  static const OldCustomerBytes blank = codec::BlankBytes<kOldCustomerRecordLength>(kOldCustomerLayout);
  return blank;
}

const OldSummaryCategoryBytes& BlankOldSummaryCategoryBytes() {
  static const OldSummaryCategoryBytes blank = codec::BlankBytes<kOldSummaryCategoryRecordLength>(kOldSummaryLayout);
  return blank;
}

const OldTransCategoryBytes& BlankOldTransCategoryBytes() {
  static const OldTransCategoryBytes blank = codec::BlankBytes<kOldTransCategoryRecordLength>(kOldTransCategoryLayout);
  return blank;
}

const OldTransactionBytes& BlankOldTransactionBytes() {
  static const OldTransactionBytes blank = [] {
    OldTransactionBytes b = codec::BlankBytes<kOldTransactionRecordLength>(kOldTransactionLayout);
    codec::PutInt16(b, kRecordNumberOffset, 0);
    return b;
  }();
  return blank;
}

}  // namespace velm
