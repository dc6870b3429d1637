// Record layouts: every field's offset and width, checked against bytes the test lays out by
// hand, and the cut and padding of text fields on writing.
#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <variant>

#include "support/datafile_fixtures.h"

namespace velm::test {
namespace {

// How CheckLayout fills a field and what it expects back. Int16 and Unkept fields have no getter
// in these tables, so their bytes are checked only through the encoded record.
enum class Kind { Text, Float64, Float32, Int16, NumberText, Unkept };
using FieldValue = std::variant<std::string, double>;

// One row of a layout table. The rows must stand in the order of their offsets, since CheckLayout
// walks them once and adds up the widths.
template <class R>
struct Field {
  const char* name;
  std::size_t offset;
  std::size_t width;
  Kind kind;
  std::function<FieldValue(const R&)> get;  // empty for fields that are not kept
};

// The macros name R without taking it as a parameter, so a test must declare its own R before its
// table. The member's name is also the text shown on failure.
#define TEXT(f, off, w) Field<R>{#f, off, w, Kind::Text, [](const R& r) -> FieldValue { return r.f; }}
#define F64(f, off) Field<R>{#f, off, 8, Kind::Float64, [](const R& r) -> FieldValue { return r.f; }}
// FieldValue holds only a string or a double, so the float is widened, which loses nothing.
#define F32(f, off) Field<R>{#f, off, 4, Kind::Float32, [](const R& r) -> FieldValue { return double(r.f); }}

// Writes the low n bytes of v, least significant first: 0x0102 with n = 2 gives 02 01. The string
// must already reach to off + n, because bytes are overwritten and not appended.
void PutLe(ByteString& b, std::size_t off, std::uint64_t v, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) b[off + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Lays out a record from the table with a value of its own in every field (text with bytes
// above 127, distinct numbers), decodes it, checks each field, and encodes it back.
template <class R, class Decode, class Encode>
void CheckLayout(const std::vector<Field<R>>& fields, std::size_t length, Decode decode, Encode encode,
                 std::int16_t record_number = 0) {
  // The table is checked before it is used: each field must begin where the last one ended, and
  // the sum must be the record length. A gap or an overlap stops the check here, so later failures
  // point at the code and not at the table.
  std::size_t at = 0;
  for (const auto& f : fields) {
    ASSERT_EQ(f.offset, at) << f.name << " does not follow the field before it";
    at += f.width;
  }
  ASSERT_EQ(at, length);

  // Starting from spaces gives the Unkept fields the bytes the encoder is expected to write for
  // them.
  ByteString bytes(length, ' ');
  std::vector<FieldValue> expected;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const auto& f = fields[i];
    switch (f.kind) {
      case Kind::Text: {
        std::string text;
        // Field 0 gets A, 80h, A, 80h and so on, field 1 gets B, 81h. A field read from a
        // neighbour's place, or one byte off, therefore does not match.
        for (std::size_t j = 0; j < f.width; ++j)
          text.push_back(static_cast<char>(j % 2 ? 0x80 + i : 'A' + i));
        bytes.replace(f.offset, f.width, text);
        expected.emplace_back(text);
        break;
      }
      case Kind::Float64: {
        // Quarters and small whole numbers are exact in binary, so the comparison after decoding
        // can be for equality. The same holds for the halves used for the singles.
        const double v = 1000.25 + static_cast<double>(i);
        PutLe(bytes, f.offset, std::bit_cast<std::uint64_t>(v), 8);
        expected.emplace_back(v);
        break;
      }
      case Kind::Float32: {
        const float v = 10.5f + static_cast<float>(i);
        PutLe(bytes, f.offset, std::bit_cast<std::uint32_t>(v), 4);
        expected.emplace_back(double(v));
        break;
      }
      case Kind::NumberText:
        // Three characters in the form the encoder writes, a space before the digits. Another
        // spelling of 12 could decode to the same number and still fail the byte comparison at the
        // end.
        bytes.replace(f.offset, 3, " 12");
        expected.emplace_back(12.0);
        break;
      case Kind::Int16:
        PutLe(bytes, f.offset, static_cast<std::uint16_t>(record_number), 2);
        // A place holder that is compared with nothing. It keeps expected in step with fields,
        // which share an index.
        expected.emplace_back(0.0);
        break;
      case Kind::Unkept:  // written as spaces
        expected.emplace_back(0.0);
        break;
    }
  }

  const R rec = decode(AsBytes(bytes));
  for (std::size_t i = 0; i < fields.size(); ++i) {
    // Calling an empty std::function would throw, so fields without a getter are passed over.
    if (fields[i].get) {
      EXPECT_EQ(fields[i].get(rec), expected[i]) << fields[i].name;
    }
  }
  // Compares the whole record at once, and so covers the filler and the record number, which the
  // loop above leaves out.
  EXPECT_EQ(AsString(encode(rec)), bytes);
}

TEST(Layout, CustomerRecord) {
  using R = CustomerRecord;
  // The last row starts at 278 and is 24 wide, which brings the table to the 302 bytes of a
  // customer record.
  const std::vector<Field<R>> fields = {
      TEXT(Id, 0, 12),        TEXT(Name, 12, 30),     TEXT(Address1, 42, 27),  TEXT(Address2, 69, 27),
      TEXT(City, 96, 25),     TEXT(State, 121, 15),   TEXT(Zip, 136, 10),      TEXT(Telephone, 146, 14),
      TEXT(TaxExempt, 160, 1), F64(Charges, 161),     F64(PresentBalance, 169), F64(PastDue, 177),
      F64(Ytd, 185),          TEXT(PaymentDate, 193, 8), TEXT(CheckNo, 201, 7), F64(LastPayment, 208),
      F64(MonthlyFinanceCharge, 216), TEXT(Spare, 224, 1), TEXT(Contact, 225, 15), F64(Payments, 240),
      TEXT(Reference, 248, 30), {"Filler", 278, 24, Kind::Unkept, {}},
  };
  CheckLayout<R>(fields, kCustomerRecordLength, DecodeCustomer, EncodeCustomer);
}

TEST(Layout, TransactionRecord) {
  using R = TransactionRecord;
  const std::vector<Field<R>> fields = {
      TEXT(CustomerId, 0, 12), TEXT(Date, 12, 8), {"RecordNumber", 20, 2, Kind::Int16, {}},
      TEXT(Description, 22, 30), TEXT(Comment, 52, 30), F64(Amount, 82), F64(SalesTax, 90),
      F32(SummaryCategory, 98), F64(AuxAmount, 102), F32(TransCategory, 110), TEXT(Posted, 114, 1),
      TEXT(Billed, 115, 1), TEXT(Deleted, 116, 1),
  };
  // 0x0102: the low byte first shows the order of the bytes.
  const std::int16_t n = 0x0102;
  // The record number is an argument of the encoder and not a member of the record, so the lambda
  // supplies the same n that CheckLayout lays out at offset 20, as bytes 02 01.
  CheckLayout<R>(fields, kTransactionRecordLength, DecodeTransaction,
                 [n](const R& r) { return EncodeTransaction(r, n); }, n);
}

TEST(Layout, SummaryCategoryRecord) {
  using R = SummaryCategoryRecord;
  const std::vector<Field<R>> fields = {TEXT(SummaryName, 0, 20), F64(SummaryTotal, 20),
                                        TEXT(SummaryFlag, 28, 1)};
  CheckLayout<R>(fields, kSummaryCategoryRecordLength, DecodeSummaryCategory, EncodeSummaryCategory);
}

TEST(Layout, TransCategoryRecord) {
  using R = TransCategoryRecord;
  // CategoryNumberText is written out without a macro because it is stored as three characters but
  // compared as a number.
  const std::vector<Field<R>> fields = {
      TEXT(CategoryName, 0, 30),
      F64(CategoryValue, 30),
      TEXT(CategoryFlag1, 38, 1),
      TEXT(CategoryFlag2, 39, 1),
      TEXT(CategoryCode, 40, 12),
      {"CategoryNumberText", 52, 3, Kind::NumberText,
       [](const R& r) -> FieldValue { return double(r.CategoryNumberText); }},
      F32(CategoryCount, 55),
      F64(CategoryTotal, 59),
      F64(CategoryAuxTotal, 67),
      TEXT(CategoryFlag3, 75, 1),
      TEXT(CategoryFlag4, 76, 1),
      {"Filler", 77, 124, Kind::Unkept, {}},
  };
  CheckLayout<R>(fields, kTransCategoryRecordLength, DecodeTransCategory, EncodeTransCategory);
}

TEST(Layout, TextIsCutOrPaddedToItsWidth) {
  // Each case sets one text member of a record and encodes it; offset and width say which bytes of
  // the result to look at.
  struct Case {
    const char* what;
    std::function<ByteString(const std::string&)> encode;
    std::size_t offset, width;
    std::string value;
  };
  const Case cases[] = {
      {"customer Name of 35",
       [](const std::string& v) {
         auto r = SampleCustomer("A");
         r.Name = v;
         return AsString(EncodeCustomer(r));
       },
       12, 30, "Northern Timber and Supply Company."},
      {"customer City of 1",
       [](const std::string& v) {
         auto r = SampleCustomer("A");
         r.City = v;
         return AsString(EncodeCustomer(r));
       },
       96, 25, "X"},
      {"transaction Description of 31",
       [](const std::string& v) {
         auto r = SampleTransaction("A");
         r.Description = v;
         return AsString(EncodeTransaction(r, 1));
       },
       22, 30, "Cedar shingles, 12 bundles, #1."},
      {"transaction flag of 2",
       [](const std::string& v) {
         auto r = SampleTransaction("A");
         r.Posted = v;
         return AsString(EncodeTransaction(r, 1));
       },
       114, 1, "01"},
      {"summary name SALES",
       [](const std::string& v) {
         SummaryCategoryRecord r{v, 0, "N"};
         return AsString(EncodeSummaryCategory(r));
       },
       0, 20, "SALES"},
      {"category code of 13",
       [](const std::string& v) {
         auto r = SampleTransCategory("A");
         r.CategoryCode = v;
         return AsString(EncodeTransCategory(r));
       },
       40, 12, "4010-ABCDEFGH"},
  };
  for (const auto& c : cases) {
    // Does by hand what the encoder must do. The 35 characters of the customer name are cut to
    // "Northern Timber and Supply Com", which is 30; SALES is shorter than its field, so substr
    // leaves it whole and resize adds 15 spaces.
    std::string want = c.value.substr(0, c.width);
    want.resize(c.width, ' ');
    EXPECT_EQ(c.encode(c.value).substr(c.offset, c.width), want) << c.what;
  }
}

}  // namespace
}  // namespace velm::test
