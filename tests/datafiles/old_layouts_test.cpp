// The layouts before 3.00, field by field: an old record laid out by hand with a value of its
// own in every field goes in, and each field of the 3.00 record that comes out is checked at its
// offset (texts copied and padded, MBF numbers as IEEE, carried bytes as they were, the fields
// 3.00 adds at their fixed values). The tables cover every byte of both records.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <string>
#include <vector>

#include "datafiles/old_layouts.h"
#include "datafiles/ytd_summary.h"
#include "support/datafile_fixtures.h"
#include "tools/mbf_encoder.h"

namespace velm::test {
namespace {

// What happens to a field on its way to 3.00. Carried differs from Text in that the row chooses
// the old bytes itself, and from Added in that the old record has a place for them.
enum class Rule { Text, Mbf8, Mbf4, Carried, Added };

// One field in both layouts. Added rows give 0, 0 as their old place, and those two numbers are
// not used.
struct Row {
  const char* name;
  std::size_t old_offset, old_width;
  Rule rule;
  std::size_t new_offset, new_width;
  std::string added = {};  // Added: the bytes 3.00 gets; Carried: the old bytes
};

// Would also cut a longer string. The Text rows do not come to that, as no field is narrower in
// 3.00 than before.
std::string Padded(std::string s, std::size_t width) {
  s.resize(width, ' ');
  return s;
}
// Built from a count, because a literal of zero bytes would end at its first one when turned into
// a string.
std::string Zeros(std::size_t n) { return std::string(n, '\0'); }
// The bytes of a number as a 3.00 record holds them, low byte first: 21.0f is 0x41A80000 and gives
// 00 00 A8 41. T must be 4 or 8 bytes wide, or the bit_cast does not compile.
template <class T>
std::string LeBytes(T value) {
  const auto bits = std::bit_cast<std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>>(value);
  std::string s;
  for (std::size_t i = 0; i < sizeof(T); ++i) s.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
  return s;
}

using Convert = std::function<ByteString(codec::Bytes)>;

// The converters return arrays of different lengths, and so have different types. Wrapping them
// here gives CheckConversion one type to call; N is deduced from the function passed.
template <std::size_t N>
Convert Via(std::array<unsigned char, N> (*convert)(codec::Bytes)) {
  return [convert](codec::Bytes b) { return AsString(convert(b)); };
}

// Checks the table first, then builds one old record and the expected bytes of each field from the
// same rows, converts once, and compares field by field.
void CheckConversion(const std::vector<Row>& rows, std::size_t old_length, std::size_t new_length,
                     const Convert& convert) {
  // Both tables run without a gap or an overlap over their records.
  std::vector<std::pair<std::size_t, std::size_t>> olds, news;
  for (const Row& r : rows) {
    // An Added field takes no room in the old record, so it must stay out of the old spans. In the
    // 3.00 record each row has a place.
    if (r.rule != Rule::Added) olds.emplace_back(r.old_offset, r.old_width);
    news.emplace_back(r.new_offset, r.new_width);
  }
  // Pairs sort by offset first, so a table need not list its rows in the order of either record.
  for (auto* spans : {&olds, &news}) std::sort(spans->begin(), spans->end());
  // Holds the end of the span before. A gap makes the next offset larger than this and an overlap
  // makes it smaller, and both fail.
  std::size_t at = 0;
  for (const auto& [off, w] : olds) {
    ASSERT_EQ(off, at) << "old layout";
    at += w;
  }
  ASSERT_EQ(at, old_length);
  // The second walk begins again at the start of the 3.00 record.
  at = 0;
  for (const auto& [off, w] : news) {
    ASSERT_EQ(off, at) << "3.00 layout";
    at += w;
  }
  ASSERT_EQ(at, new_length);

  // The zeros do not last: the old spans were just shown to cover the record, so the rows below
  // overwrite every byte.
  ByteString old(old_length, '\0');
  std::vector<std::string> expected;
  // The row's index goes into its value, which makes fields of the same kind differ. Two numbers
  // swapped by a converter would show up in both places.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Row& r = rows[i];
    std::string want;
    switch (r.rule) {
      case Rule::Text: {
        std::string text;
        // Letters and code page 437 characters, different in every field and place.
        for (std::size_t j = 0; j < r.old_width; ++j)
          text.push_back(static_cast<char>(j % 3 == 2 ? 0x80 + i : 'A' + (i + j) % 26));
        old.replace(r.old_offset, r.old_width, text);
        // The padding is part of what is expected. State goes from 2 characters to 15, so 13
        // spaces must follow the old text.
        want = Padded(text, r.new_width);
        break;
      }
      case Rule::Mbf8: {
        // Multiples of an eighth, exact in MBF and in IEEE, so no rounding enters here. Row 0
        // would be negative; Charges, row 9 of the customer table, gets 8754.375.
        const double v = -250.125 + 1000.5 * static_cast<double>(i);
        const sample::MbfDouble m = sample::MbfDoubleOf(v);
        old.replace(r.old_offset, 8, std::string(m.begin(), m.end()));
        want = LeBytes(v);
        break;
      }
      case Rule::Mbf4: {
        // Small whole numbers, exact in both single formats. CategoryCount, row 6 of its table,
        // gets 9.
        const float v = 3.0f + static_cast<float>(i);
        const sample::MbfSingle m = sample::MbfSingleOf(v);
        old.replace(r.old_offset, 4, std::string(m.begin(), m.end()));
        want = LeBytes(v);
        break;
      }
      case Rule::Carried:
        // The same bytes go into the old record and into the expected result, so a converter that
        // read them as a value and wrote it anew in another form would fail.
        old.replace(r.old_offset, r.old_width, r.added);
        want = r.added;
        break;
      case Rule::Added:
        want = r.added;
        break;
    }
    // A fixed value of the wrong length in a table is caught here under its row's name, before it
    // can be taken for a wrong conversion.
    ASSERT_EQ(want.size(), r.new_width) << r.name;
    expected.push_back(want);
  }
  const ByteString out = convert(AsBytes(old));
  ASSERT_EQ(out.size(), new_length);
  // Field by field and not as one string, so a failure names the field.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(out.substr(rows[i].new_offset, rows[i].new_width), expected[i]) << rows[i].name;
  }
}

TEST(OldLayouts, SystemRecord) {
  // Three fields grow: the name by 5, the state by 13 and the zip by 5. That moves Setting1 by 23,
  // from 152 to 175. The old record ends at 168, and what follows Setting2 in the 3.00 record has
  // fixed values.
  const std::vector<Row> rows = {
      {"CompanyName", 0, 25, Rule::Text, 0, 30},
      {"CompanyAddress1", 25, 29, Rule::Text, 30, 29},
      {"CompanyAddress2", 54, 29, Rule::Text, 59, 29},
      {"CompanyCity", 83, 25, Rule::Text, 88, 25},
      {"CompanyState", 108, 2, Rule::Text, 113, 15},
      {"CompanyZip", 110, 5, Rule::Text, 128, 10},
      {"CompanyTelephone", 115, 14, Rule::Text, 138, 14},
      {"DataPath", 129, 20, Rule::Text, 152, 20},
      {"DisplayType", 149, 1, Rule::Text, 172, 1},
      {"Option1", 150, 1, Rule::Text, 173, 1},
      {"Option2", 151, 1, Rule::Text, 174, 1},
      {"Setting1", 152, 8, Rule::Mbf8, 175, 8},
      {"Setting2", 160, 8, Rule::Mbf8, 183, 8},
      {"DateOrder", 0, 0, Rule::Added, 191, 1, "A"},
      {"CurrencySymbol", 0, 0, Rule::Added, 192, 2, "$ "},
      {"StatementMessage1", 0, 0, Rule::Added, 194, 30, Padded("Thank You For Your Business", 30)},
      {"StatementMessage2", 0, 0, Rule::Added, 224, 30, Padded("%", 30)},
      {"StatementTitle", 0, 0, Rule::Added, 254, 12, "STATEMENT   "},
      {"PastDueMessage1", 0, 0, Rule::Added, 266, 30, Padded("Your Account Is Past Due", 30)},
      {"PastDueMessage2", 0, 0, Rule::Added, 296, 30, Padded("Please Give It Your Attention", 30)},
      {"Setting3", 0, 0, Rule::Added, 326, 8, Zeros(8)},
      {"Setting4", 0, 0, Rule::Added, 334, 8, Zeros(8)},
      {"Setting5", 0, 0, Rule::Added, 342, 8, Zeros(8)},
      {"CustomerWord", 0, 0, Rule::Added, 350, 8, "CUSTOMER"},
      {"CustomerAbbrev", 0, 0, Rule::Added, 358, 3, "CUS"},
      {"Option3 and SpareText", 0, 0, Rule::Added, 361, 25, std::string(25, ' ')},
  };
  CheckConversion(rows, kOldSystemRecordLength, kSystemRecordLength, Via(ConvertOldSystemRecord));
}

TEST(OldLayouts, CustomerRecord) {
  // State and Zip grow by 13 and 5, so Charges moves by 18, from 143 to 161. With the 77 bytes
  // added at the end, 207 bytes become 302.
  const std::vector<Row> rows = {
      {"Id", 0, 12, Rule::Text, 0, 12},
      {"Name", 12, 30, Rule::Text, 12, 30},
      {"Address1", 42, 27, Rule::Text, 42, 27},
      {"Address2", 69, 27, Rule::Text, 69, 27},
      {"City", 96, 25, Rule::Text, 96, 25},
      {"State", 121, 2, Rule::Text, 121, 15},
      {"Zip", 123, 5, Rule::Text, 136, 10},
      {"Telephone", 128, 14, Rule::Text, 146, 14},
      {"TaxExempt", 142, 1, Rule::Text, 160, 1},
      {"Charges", 143, 8, Rule::Mbf8, 161, 8},
      {"PresentBalance", 151, 8, Rule::Mbf8, 169, 8},
      {"PastDue", 159, 8, Rule::Mbf8, 177, 8},
      {"Ytd", 167, 8, Rule::Mbf8, 185, 8},
      {"PaymentDate", 175, 8, Rule::Text, 193, 8},
      {"CheckNo", 183, 7, Rule::Text, 201, 7},
      {"LastPayment", 190, 8, Rule::Mbf8, 208, 8},
      {"MonthlyFinanceCharge", 198, 8, Rule::Mbf8, 216, 8},
      {"Spare", 206, 1, Rule::Text, 224, 1},
      {"Contact", 0, 0, Rule::Added, 225, 15, std::string(15, ' ')},
      {"Payments", 0, 0, Rule::Added, 240, 8, Zeros(8)},
      {"Reference", 0, 0, Rule::Added, 248, 30, std::string(30, ' ')},
      {"Filler", 0, 0, Rule::Added, 278, 24, std::string(24, ' ')},
  };
  CheckConversion(rows, kOldCustomerRecordLength, kCustomerRecordLength, Via(ConvertOldCustomer));
}

TEST(OldLayouts, SummaryCategoryRecord) {
  // Offsets and widths are the same on both sides, so a converted record differs from the old one
  // only in the bytes of its total. The length cannot tell the two layouts apart.
  const std::vector<Row> rows = {
      {"SummaryName", 0, 20, Rule::Text, 0, 20},
      {"SummaryTotal", 20, 8, Rule::Mbf8, 20, 8},
      {"SummaryFlag", 28, 1, Rule::Text, 28, 1},
  };
  CheckConversion(rows, kOldSummaryCategoryRecordLength, kSummaryCategoryRecordLength,
                  Via(ConvertOldSummaryCategory));
  // This record has no old counterpart to convert, so its bytes are given outright: 15 letters and
  // spaces padded to 20, a total of zero, and the flag.
  EXPECT_EQ(AsString(EncodeSummaryCategory(AppliedCreditsCategory())),
            "APPLIED CREDITS     " + Zeros(8) + "N");
}

TEST(OldLayouts, TransCategoryRecord) {
  // The 77 old bytes keep their places and 124 spaces follow, which makes 201.
  const std::vector<Row> rows = {
      {"CategoryName", 0, 30, Rule::Text, 0, 30},
      {"CategoryValue", 30, 8, Rule::Mbf8, 30, 8},
      {"CategoryFlag1", 38, 1, Rule::Text, 38, 1},
      {"CategoryFlag2", 39, 1, Rule::Text, 39, 1},
      {"CategoryCode", 40, 12, Rule::Text, 40, 12},
      // Not rewritten in the written form (that would be " 7 ").
      {"CategoryNumberText", 52, 3, Rule::Carried, 52, 3, "7  "},
      {"CategoryCount", 55, 4, Rule::Mbf4, 55, 4},
      {"CategoryTotal", 59, 8, Rule::Mbf8, 59, 8},
      {"CategoryAuxTotal", 67, 8, Rule::Mbf8, 67, 8},
      {"CategoryFlag3", 75, 1, Rule::Text, 75, 1},
      {"CategoryFlag4", 76, 1, Rule::Text, 76, 1},
      {"Filler", 0, 0, Rule::Added, 77, 124, std::string(124, ' ')},
  };
  CheckConversion(rows, kOldTransCategoryRecordLength, kTransCategoryRecordLength,
                  Via(ConvertOldTransCategory));
}

TEST(OldLayouts, TransactionRecord) {
  // No field moves or grows. Only the five MBF numbers change their bytes.
  const std::vector<Row> rows = {
      {"CustomerId", 0, 12, Rule::Text, 0, 12},
      {"Date", 12, 8, Rule::Text, 12, 8},
      // Carried as it stands, even when it is not the record's place.
      {"RecordNumber", 20, 2, Rule::Carried, 20, 2, "\x34\x92"},
      {"Description", 22, 30, Rule::Text, 22, 30},
      {"Comment", 52, 30, Rule::Text, 52, 30},
      {"Amount", 82, 8, Rule::Mbf8, 82, 8},
      {"SalesTax", 90, 8, Rule::Mbf8, 90, 8},
      {"SummaryCategory", 98, 4, Rule::Mbf4, 98, 4},
      {"AuxAmount", 102, 8, Rule::Mbf8, 102, 8},
      {"TransCategory", 110, 4, Rule::Mbf4, 110, 4},
      {"Posted", 114, 1, Rule::Text, 114, 1},
      {"Billed", 115, 1, Rule::Text, 115, 1},
      {"Deleted", 116, 1, Rule::Text, 116, 1},
  };
  CheckConversion(rows, kOldTransactionRecordLength, kTransactionRecordLength, Via(ConvertOldTransaction));
}

TEST(OldLayouts, YtdSummaryRecord) {
  std::vector<Row> rows;
  // A row keeps only a pointer to its name, so the strings must outlive the rows and must not
  // move. The list is static and complete before the first c_str() is taken.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (int i = 1; i <= kYtdTotalCount; ++i) n.push_back("YtdTotal " + std::to_string(i));
    return n;
  }();
  // The old record is nothing but totals, 22 of them at 8 bytes, which makes 176. Each stays at
  // its offset.
  for (std::size_t i = 0; i < kOldYtdTotalCount; ++i)
    rows.push_back({names[i].c_str(), 8 * i, 8, Rule::Mbf8, 8 * i, 8});
  // Total 23 begins where the old record ended. IEEE zero is eight zero bytes, whereas the rest of
  // the record is filled with spaces.
  rows.push_back({"YtdTotal 23", 0, 0, Rule::Added, 176, 8, Zeros(8)});
  rows.push_back({"the rest, read by nothing", 0, 0, Rule::Added, 184, 21, std::string(21, ' ')});
  CheckConversion(rows, kOldYtdSummaryRecordLength, kYtdSummaryRecordLength, Via(ConvertOldYtdSummary));
}

// The numbers of the old transaction record as the bytes stand in the file.
TEST(OldLayouts, TransactionNumbersFromTheirBytes) {
  // Unlike the tables, this test does not use the sample encoder, so a mistake shared by encoder
  // and reader could not hide here.
  ByteString old(kOldTransactionRecordLength, ' ');
  // The length is passed because the literal holds zero bytes. MBF keeps its exponent in the last
  // byte, here 81h.
  old.replace(82, 8, std::string("\0\0\0\0\0\0\0\x81", 8));  // 1.0
  old.replace(98, 4, std::string("\0\0\x28\x85", 4));        // 21
  const ByteString out = AsString(ConvertOldTransaction(AsBytes(old)));
  // 1.0 as an IEEE double is 0x3FF0000000000000, low byte first.
  EXPECT_EQ(out.substr(82, 8), std::string("\0\0\0\0\0\0\xF0\x3F", 8));
  EXPECT_EQ(out.substr(98, 4), std::string("\0\0\xA8\x41", 4));
}

// The conversions go from bytes to bytes; decoding the old record into the 3.00 one and encoding
// that gives the same bytes, whatever the old bytes hold (but for the number text and the record
// number, which only the conversion carries as they are).
TEST(OldLayouts, ConvertingIsDecodingAndEncoding) {
  // Random bytes reach what the tables do not, such as zero exponents and fractions that must be
  // rounded. The seeds are fixed, so a failure comes back on the next run.
  for (std::uint32_t seed = 1; seed <= 200; ++seed) {
    const ByteString system = RandomBytes(kOldSystemRecordLength, seed);
    EXPECT_EQ(AsString(ConvertOldSystemRecord(AsBytes(system))),
              AsString(EncodeSystemRecord(DecodeOldSystemRecord(AsBytes(system)))));
    const ByteString customer = RandomBytes(kOldCustomerRecordLength, seed);
    EXPECT_EQ(AsString(ConvertOldCustomer(AsBytes(customer))),
              AsString(EncodeCustomer(DecodeOldCustomer(AsBytes(customer)))));
    const ByteString summary = RandomBytes(kOldSummaryCategoryRecordLength, seed);
    EXPECT_EQ(AsString(ConvertOldSummaryCategory(AsBytes(summary))),
              AsString(EncodeSummaryCategory(DecodeOldSummaryCategory(AsBytes(summary)))));
    const ByteString category = RandomBytes(kOldTransCategoryRecordLength, seed);
    ByteString encoded = AsString(EncodeTransCategory(DecodeOldTransCategory(AsBytes(category))));
    // The encoder writes the number text anew from its value, while the conversion keeps the three
    // old characters. They are put back before comparing.
    encoded.replace(52, 3, category.substr(52, 3));
    EXPECT_EQ(AsString(ConvertOldTransCategory(AsBytes(category))), encoded);
    const ByteString transaction = RandomBytes(kOldTransactionRecordLength, seed);
    // The record number is read from the old bytes at offset 20 and handed to the encoder, which
    // takes it as an argument.
    EXPECT_EQ(AsString(ConvertOldTransaction(AsBytes(transaction))),
              AsString(EncodeTransaction(DecodeOldTransaction(AsBytes(transaction)),
                                         codec::GetInt16(AsBytes(transaction), 20))));
  }
}

}  // namespace
}  // namespace velm::test
