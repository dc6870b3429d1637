// The pre-3.00 layouts as field tables that point at the members of the 3.00 records: where an
// old field stands, how wide it is, and where in the 3.00 record and in which member it goes. A
// conversion goes from bytes to bytes (texts copied, numbers re-encoded) without decoding the
// record; the decoding into the 3.00 record serves the content tests and the system file.
#include "datafiles/old_layouts.h"

#include <cstring>
#include <variant>
#include <vector>

#include "datafiles/mbf.h"

namespace velm {
namespace {

// One field of an old layout: where it stands and how wide it is, where the 3.00 record has it,
// and the 3.00 record's member that takes it. Texts are copied and padded with spaces to their
// 3.00 width, doubles and singles go from MBF to IEEE; a field without a member is carried as
// its bytes.
template <class Record>
struct OldField {
  std::size_t old_offset, width;
  std::size_t new_offset, new_width;
  std::variant<std::monostate, std::string Record::*, double Record::*, float Record::*> member;
};

template <class Record, std::size_t N>
void DecodeOldFields(const std::array<OldField<Record>, N>& layout, codec::Bytes old, Record& rec) {
  for (const OldField<Record>& f : layout) {
    if (auto text = std::get_if<std::string Record::*>(&f.member)) {
      rec.*(*text) = codec::GetText(old, f.old_offset, f.width);
    } else if (auto f64 = std::get_if<double Record::*>(&f.member)) {
      rec.*(*f64) = MbfDoubleToFloat64(old.subspan(f.old_offset, 8));
    } else if (auto f32 = std::get_if<float Record::*>(&f.member)) {
      rec.*(*f32) = MbfSingleToFloat32(old.subspan(f.old_offset, 4));
    }
  }
}

// What a conversion does to the bytes, compiled once from a layout: neighbouring texts that
// stand together in both records are copied in one piece (a transaction's first 82 bytes, say).
struct Move {
  enum Kind : unsigned char { Copy, Pad, Double, Single } kind;
  std::size_t from, to, length;  // old offset, 3.00 offset, bytes
};

template <class Record, std::size_t N>
std::vector<Move> Compile(const std::array<OldField<Record>, N>& layout) {
  std::vector<Move> moves;
  for (const OldField<Record>& f : layout) {
    if (std::holds_alternative<double Record::*>(f.member)) {
      moves.push_back({Move::Double, f.old_offset, f.new_offset, 8});
      continue;
    }
    if (std::holds_alternative<float Record::*>(f.member)) {
      moves.push_back({Move::Single, f.old_offset, f.new_offset, 4});
      continue;
    }
    Move* last = moves.empty() ? nullptr : &moves.back();
    if (last != nullptr && last->kind == Move::Copy && last->from + last->length == f.old_offset &&
        last->to + last->length == f.new_offset) {
      last->length += f.width;
    } else {
      moves.push_back({Move::Copy, f.old_offset, f.new_offset, f.width});
    }
    if (f.new_width > f.width) moves.push_back({Move::Pad, 0, f.new_offset + f.width, f.new_width - f.width});
  }
  return moves;
}

// The 3.00 bytes straight from the old ones, over `added`: the 3.00 record that holds the added
// fields at their conversion values (what the old fields overwrite is blank).
template <std::size_t Length>
std::array<unsigned char, Length> ConvertOldBytes(const std::vector<Move>& moves, codec::Bytes old,
                                                  const std::array<unsigned char, Length>& added) {
  std::array<unsigned char, Length> out = added;
  for (const Move& m : moves) {
    switch (m.kind) {
      case Move::Copy: std::memcpy(out.data() + m.to, old.data() + m.from, m.length); break;
      case Move::Pad: std::memset(out.data() + m.to, ' ', m.length); break;
      case Move::Double:
        codec::PutU64(out, m.to, MbfDoubleBitsToFloat64Bits(codec::GetU64(old, m.from)));
        break;
      case Move::Single:
        codec::PutU32(out, m.to, MbfSingleBitsToFloat32Bits(codec::GetU32(old, m.from)));
        break;
    }
  }
  return out;
}

template <std::size_t Length, class Record, std::size_t N>
std::array<unsigned char, Length> BlankOld(const std::array<OldField<Record>, N>& layout) {
  std::array<unsigned char, Length> b;
  b.fill(' ');
  for (const OldField<Record>& f : layout) {
    if (std::holds_alternative<double Record::*>(f.member) ||
        std::holds_alternative<float Record::*>(f.member)) {
      std::memset(b.data() + f.old_offset, 0, f.width);
    }
  }
  return b;
}

using S = SystemRecord;
const std::array<OldField<S>, 13> kOldSystemLayout{{
    {0, 25, 0, 30, &S::CompanyName},           {25, 29, 30, 29, &S::CompanyAddress1},
    {54, 29, 59, 29, &S::CompanyAddress2},     {83, 25, 88, 25, &S::CompanyCity},
    {108, 2, 113, 15, &S::CompanyState},       {110, 5, 128, 10, &S::CompanyZip},
    {115, 14, 138, 14, &S::CompanyTelephone},  {129, 20, 152, 20, &S::DataPath},
    {149, 1, 172, 1, &S::DisplayType},         {150, 1, 173, 1, &S::Option1},
    {151, 1, 174, 1, &S::Option2},             {152, 8, 175, 8, &S::Setting1},
    {160, 8, 183, 8, &S::Setting2},
}};

using C = CustomerRecord;
const std::array<OldField<C>, 18> kOldCustomerLayout{{
    {0, 12, 0, 12, &C::Id},                 {12, 30, 12, 30, &C::Name},
    {42, 27, 42, 27, &C::Address1},         {69, 27, 69, 27, &C::Address2},
    {96, 25, 96, 25, &C::City},             {121, 2, 121, 15, &C::State},
    {123, 5, 136, 10, &C::Zip},             {128, 14, 146, 14, &C::Telephone},
    {142, 1, 160, 1, &C::TaxExempt},        {143, 8, 161, 8, &C::Charges},
    {151, 8, 169, 8, &C::PresentBalance},   {159, 8, 177, 8, &C::PastDue},
    {167, 8, 185, 8, &C::Ytd},              {175, 8, 193, 8, &C::PaymentDate},
    {183, 7, 201, 7, &C::CheckNo},          {190, 8, 208, 8, &C::LastPayment},
    {198, 8, 216, 8, &C::MonthlyFinanceCharge}, {206, 1, 224, 1, &C::Spare},
}};

using G = SummaryCategoryRecord;
const std::array<OldField<G>, 3> kOldSummaryLayout{{
    {0, 20, 0, 20, &G::SummaryName}, {20, 8, 20, 8, &G::SummaryTotal}, {28, 1, 28, 1, &G::SummaryFlag}}};

using K = TransCategoryRecord;
// CategoryNumberText (3 characters at 52) is carried as its bytes, not rewritten.
constexpr std::size_t kNumberTextOffset = 52;
constexpr std::size_t kNumberTextWidth = 3;
const std::array<OldField<K>, 11> kOldTransCategoryLayout{{
    {0, 30, 0, 30, &K::CategoryName},
    {30, 8, 30, 8, &K::CategoryValue},
    {38, 1, 38, 1, &K::CategoryFlag1},
    {39, 1, 39, 1, &K::CategoryFlag2},
    {40, 12, 40, 12, &K::CategoryCode},
    {kNumberTextOffset, kNumberTextWidth, kNumberTextOffset, kNumberTextWidth, {}},
    {55, 4, 55, 4, &K::CategoryCount},
    {59, 8, 59, 8, &K::CategoryTotal},
    {67, 8, 67, 8, &K::CategoryAuxTotal},
    {75, 1, 75, 1, &K::CategoryFlag3},
    {76, 1, 76, 1, &K::CategoryFlag4},
}};

using T = TransactionRecord;
// RecordNumber (int16 at 20) is carried as its bytes.
constexpr std::size_t kRecordNumberOffset = 20;
const std::array<OldField<T>, 13> kOldTransactionLayout{{
    {0, 12, 0, 12, &T::CustomerId},       {12, 8, 12, 8, &T::Date},
    {kRecordNumberOffset, 2, kRecordNumberOffset, 2, {}},
    {22, 30, 22, 30, &T::Description},    {52, 30, 52, 30, &T::Comment},
    {82, 8, 82, 8, &T::Amount},           {90, 8, 90, 8, &T::SalesTax},
    {98, 4, 98, 4, &T::SummaryCategory},  {102, 8, 102, 8, &T::AuxAmount},
    {110, 4, 110, 4, &T::TransCategory},  {114, 1, 114, 1, &T::Posted},
    {115, 1, 115, 1, &T::Billed},         {116, 1, 116, 1, &T::Deleted},
}};

}  // namespace

SystemRecord DecodeOldSystemRecord(codec::Bytes old) {
  SystemRecord r;
  DecodeOldFields(kOldSystemLayout, old, r);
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

SystemBytes ConvertOldSystemRecord(codec::Bytes old) {
  static const SystemBytes added = EncodeSystemRecord(DecodeOldSystemRecord(BlankOldSystemBytes()));
  static const std::vector<Move> moves = Compile(kOldSystemLayout);
  return ConvertOldBytes(moves, old, added);
}

CustomerRecord DecodeOldCustomer(codec::Bytes old) {
  CustomerRecord r;
  DecodeOldFields(kOldCustomerLayout, old, r);
  r.Contact = std::string(15, ' ');
  r.Payments = 0;
  r.Reference = std::string(30, ' ');
  return r;
}

CustomerBytes ConvertOldCustomer(codec::Bytes old) {
  static const CustomerBytes added = EncodeCustomer(DecodeOldCustomer(BlankOldCustomerBytes()));
  static const std::vector<Move> moves = Compile(kOldCustomerLayout);
  return ConvertOldBytes(moves, old, added);
}

SummaryCategoryRecord DecodeOldSummaryCategory(codec::Bytes old) {
  SummaryCategoryRecord r;
  DecodeOldFields(kOldSummaryLayout, old, r);
  return r;
}

SummaryCategoryBytes ConvertOldSummaryCategory(codec::Bytes old) {
  static const std::vector<Move> moves = Compile(kOldSummaryLayout);
  return ConvertOldBytes(moves, old, BlankOldSummaryCategoryBytes());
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
  DecodeOldFields(kOldTransCategoryLayout, old, r);
  r.CategoryNumberText = CategoryNumberFromText(codec::GetText(old, kNumberTextOffset, kNumberTextWidth));
  return r;
}

TransCategoryBytes ConvertOldTransCategory(codec::Bytes old) {
  static const TransCategoryBytes added =
      EncodeTransCategory(DecodeOldTransCategory(BlankOldTransCategoryBytes()));
  static const std::vector<Move> moves = Compile(kOldTransCategoryLayout);
  return ConvertOldBytes(moves, old, added);
}

TransactionRecord DecodeOldTransaction(codec::Bytes old) {
  TransactionRecord r;
  DecodeOldFields(kOldTransactionLayout, old, r);
  return r;
}

TransactionBytes ConvertOldTransaction(codec::Bytes old) {
  static const std::vector<Move> moves = Compile(kOldTransactionLayout);
  return ConvertOldBytes(moves, old, BlankOldTransactionBytes());
}

const OldSystemBytes& BlankOldSystemBytes() {
  static const OldSystemBytes blank = BlankOld<kOldSystemRecordLength>(kOldSystemLayout);
  return blank;
}

const OldCustomerBytes& BlankOldCustomerBytes() {
  static const OldCustomerBytes blank = BlankOld<kOldCustomerRecordLength>(kOldCustomerLayout);
  return blank;
}

const OldSummaryCategoryBytes& BlankOldSummaryCategoryBytes() {
  static const OldSummaryCategoryBytes blank = BlankOld<kOldSummaryCategoryRecordLength>(kOldSummaryLayout);
  return blank;
}

const OldTransCategoryBytes& BlankOldTransCategoryBytes() {
  static const OldTransCategoryBytes blank = BlankOld<kOldTransCategoryRecordLength>(kOldTransCategoryLayout);
  return blank;
}

const OldTransactionBytes& BlankOldTransactionBytes() {
  static const OldTransactionBytes blank = [] {
    OldTransactionBytes b = BlankOld<kOldTransactionRecordLength>(kOldTransactionLayout);
    codec::PutInt16(b, kRecordNumberOffset, 0);
    return b;
  }();
  return blank;
}

}  // namespace velm
