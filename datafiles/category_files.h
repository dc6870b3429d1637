// The category files: SUMMARY.CAT, the 23 summary categories with their running totals, and
// TRANS.CAT, the transaction categories with their counts and totals.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "datafiles/record_codec.h"
#include "platform/dos_files.h"

namespace velm {

inline constexpr std::size_t kSummaryCategoryRecordLength = 29;
inline constexpr int kSummaryCategoryCount = 23;
inline constexpr int kSalesTaxCategory = 21;
inline constexpr int kAppliedCreditsCategory = 23;
inline constexpr std::size_t kTransCategoryRecordLength = 201;

struct SummaryCategoryRecord {
  std::string SummaryName;  // 20
  double SummaryTotal = 0;
  std::string SummaryFlag;  // 1, carried unchanged
};

// The 23 summary categories, indexed by their numbers 1 to 23; always read and written whole.
struct SummaryTable {
  std::array<SummaryCategoryRecord, kSummaryCategoryCount> entries;

  static bool Holds(int category) { return category >= 1 && category <= kSummaryCategoryCount; }
  // The category must be one the table Holds; anything else is a programming error and stops
  // at the bounds check rather than touching memory outside the table.
  SummaryCategoryRecord& operator[](int category) {
    return entries.at(static_cast<std::size_t>(category - 1));
  }
  const SummaryCategoryRecord& operator[](int category) const {
    return entries.at(static_cast<std::size_t>(category - 1));
  }
};

struct TransCategoryRecord {
  std::string CategoryName;       // 30
  double CategoryValue = 0;       // carried unchanged
  std::string CategoryFlag1;      // 1, carried unchanged
  std::string CategoryFlag2;      // 1, carried unchanged
  std::string CategoryCode;       // 12, carried unchanged
  float CategoryNumberText = 0;   // 3 characters of decimal text on disk
  float CategoryCount = 0;
  double CategoryTotal = 0;
  double CategoryAuxTotal = 0;
  std::string CategoryFlag3;      // 1, carried unchanged
  std::string CategoryFlag4;      // 1, carried unchanged
  // Filler (124 bytes) is not kept: it is written as spaces.
};

using SummaryCategoryBytes = std::array<unsigned char, kSummaryCategoryRecordLength>;
using TransCategoryBytes = std::array<unsigned char, kTransCategoryRecordLength>;

std::string SummaryCategoryFileName(const std::string& data_path_prefix);  // prefix + "SUMMARY.CAT"
std::string TransCategoryFileName(const std::string& data_path_prefix);    // prefix + "TRANS.CAT"

// The number held as text in a transaction category. Reading skips leading spaces and takes
// an optional sign, digits and at most one decimal point, up to the first character that
// cannot continue the number; whatever follows is ignored ("1A " reads 1, "1 2" reads 1), and
// a text without a digit in that place reads 0 ("   ", "A1 ", "- 5").
float CategoryNumberFromText(std::string_view text);
// Writing gives the shortest decimal text, without a leading zero before the point, preceded
// by a space when the number is not negative (-0 included) and by "-" when it is, left-
// justified in 3 characters. Every value that a read can give fits: when the space would
// push the text past 3 characters (100 to 999, "1.5"), the space is left off instead of the
// last digit, so the value survives. Values that no read gives (1000 and above, -100 and
// below, longer fractions) are cut to 3 characters; a value that is not finite is written
// as 0.
std::string CategoryNumberToText(float value);

namespace codec {
// A float kept as 3 characters of decimal text: read and written as the two functions above say.
template <class Record>
struct NumberText {
  std::size_t offset;
  float Record::*member;
  static constexpr std::size_t width = 3;
  void Decode(Bytes b, Record& r) const { r.*member = CategoryNumberFromText(GetText(b, offset, width)); }
  void Encode(const Record& r, MutableBytes b) const {
    PutText(b, offset, width, CategoryNumberToText(r.*member));
  }
  constexpr void Blank(std::span<unsigned char> b) const { Fill(b, offset, width, ' '); }
};
template <class Record>
NumberText(std::size_t, float Record::*) -> NumberText<Record>;
}  // namespace codec

namespace category_layouts {
using S = SummaryCategoryRecord;
using T = TransCategoryRecord;
using codec::Float32, codec::Float64, codec::NumberText, codec::Spaces, codec::Text;
inline constexpr auto kSummary = codec::MakeLayout<S, kSummaryCategoryRecordLength>(
    Text{0, 20, &S::SummaryName}, Float64{20, &S::SummaryTotal}, Text{28, 1, &S::SummaryFlag});
inline constexpr auto kTrans = codec::MakeLayout<T, kTransCategoryRecordLength>(
    Text{0, 30, &T::CategoryName}, Float64{30, &T::CategoryValue}, Text{38, 1, &T::CategoryFlag1},
    Text{39, 1, &T::CategoryFlag2}, Text{40, 12, &T::CategoryCode}, NumberText{52, &T::CategoryNumberText},
    Float32{55, &T::CategoryCount}, Float64{59, &T::CategoryTotal}, Float64{67, &T::CategoryAuxTotal},
    Text{75, 1, &T::CategoryFlag3}, Text{76, 1, &T::CategoryFlag4}, Spaces{77, 124});
}  // namespace category_layouts
inline constexpr auto kSummaryCategoryLayout = category_layouts::kSummary;
inline constexpr auto kTransCategoryLayout = category_layouts::kTrans;

// At least 29 bytes.
inline SummaryCategoryRecord DecodeSummaryCategory(codec::Bytes bytes) {
  return kSummaryCategoryLayout.Decode(bytes);
}
inline SummaryCategoryBytes EncodeSummaryCategory(const SummaryCategoryRecord& rec) {
  return kSummaryCategoryLayout.Encode(rec);
}
// At least 201 bytes.
inline TransCategoryRecord DecodeTransCategory(codec::Bytes bytes) {
  return kTransCategoryLayout.Decode(bytes);
}
inline TransCategoryBytes EncodeTransCategory(const TransCategoryRecord& rec) {
  return kTransCategoryLayout.Encode(rec);
}
// What a record reads as where the file has no bytes: spaces in the text fields (the number
// text included, which then reads as 0), zero bytes in the numbers.
inline constexpr SummaryCategoryBytes kBlankSummaryCategoryBytes = kSummaryCategoryLayout.Blank();
inline constexpr TransCategoryBytes kBlankTransCategoryBytes = kTransCategoryLayout.Blank();
inline const SummaryCategoryBytes& BlankSummaryCategoryBytes() { return kBlankSummaryCategoryBytes; }
inline const TransCategoryBytes& BlankTransCategoryBytes() { return kBlankTransCategoryBytes; }

inline constexpr std::size_t kSummaryFileLength = kSummaryCategoryRecordLength * kSummaryCategoryCount;
// The 23 records of SUMMARY.CAT as one run of bytes, read and written whole.
SummaryTable DecodeSummaryTable(codec::Bytes bytes);  // at least kSummaryFileLength bytes
std::array<unsigned char, kSummaryFileLength> EncodeSummaryTable(const SummaryTable& table);

struct ReadSummaryTableResult {
  Existence found;  // what the existence test found; unless There, nothing was read
  SummaryTable table;
};
// Reads records 1 to 23 of SUMMARY.CAT, opened only for reading after the existence test (a
// failed opening raises the run-time error, `found` tells it as not read, and the table reads
// blank). Records the file
// lacks, wholly or in part, read as BlankSummaryCategoryBytes where their bytes are missing;
// the next write fills the file out to 23 records.
ReadSummaryTableResult ReadSummaryTable(DosFiles& files, const std::string& data_path_prefix);
// Writes the 23 entries as records 1 to 23 of SUMMARY.CAT (created when missing); false
// after a run-time error.
bool WriteSummaryTable(DosFiles& files, const std::string& data_path_prefix, const SummaryTable& table);

// Record n of the open TRANS.CAT (random access, record length 201); a record the file holds
// only in part reads its missing bytes as BlankTransCategoryBytes.
TransCategoryRecord ReadTransCategory(DosFile& file, long n);
// Writes record n of the open file, Filler as spaces; false after a run-time error.
bool WriteTransCategory(DosFile& file, long n, const TransCategoryRecord& rec);

}  // namespace velm
