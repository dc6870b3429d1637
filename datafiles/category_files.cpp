// The number text of a transaction category and the record operations of both category files.
#include "datafiles/category_files.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace velm {
namespace {

// Turns a transaction category's number into its 3 characters of text and back, and moves the
// records of both category files between disk and memory. The summary table goes as 23
// fixed-length records, in one run of bytes or record by record in a file opened and closed here.
// Transaction categories go one at a time through a file the caller has opened.
constexpr std::size_t kNumberTextWidth = 3;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string SummaryCategoryFileName(const std::string& data_path_prefix) {
  return data_path_prefix + "SUMMARY.CAT";
}
std::string TransCategoryFileName(const std::string& data_path_prefix) {
  return data_path_prefix + "TRANS.CAT";
}

float CategoryNumberFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;  // what from_chars reads: "-" if negative, digits, at most one point
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    // from_chars accepts a minus sign but not a plus, so a plus is passed over and never copied.
    if (text[i] == '-') number.push_back('-');
    ++i;
  }
  bool digits = false;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (IsDigit(c)) {
      digits = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      // A second point ends the number too: "1.." is read as "1.", which gives 1.
      break;
    }
    number.push_back(c);
  }
  if (!digits) return 0.0f;
  float value = 0.0f;
  std::from_chars(number.data(), number.data() + number.size(), value);
  return value;
}

std::string CategoryNumberToText(float value) {
  if (!std::isfinite(value)) value = 0.0f;
  char buf[64];
  // std::fabs keeps the value a float, so the shortest text is a float's: 0.1 gives "0.1", not the
  // longer digits of its double. The buffer holds any finite float in fixed notation, the largest
  // having 39 digits.
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
  std::string digits(buf, res.ptr);
  if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') digits.erase(0, 1);
  const bool negative = value < 0.0f;
  std::string text = (negative ? "-" : " ") + digits;
  // 150 makes " 150", too long, and becomes "150"; 0.25 becomes ".25". 1000 has four digits
  // itself, so it keeps the space and is cut to " 10" below.
  if (!negative && text.size() > kNumberTextWidth && digits.size() <= kNumberTextWidth) text = digits;
  text.resize(kNumberTextWidth, ' ');
  return text;
}

SummaryTable DecodeSummaryTable(codec::Bytes bytes) {
  SummaryTable table;
  for (int c = 1; c <= kSummaryCategoryCount; ++c) {
    // Category 1 starts at byte 0 and category 23 at 22 * 29 = 638.
    table[c] =
        DecodeSummaryCategory(bytes.subspan(static_cast<std::size_t>(c - 1) * kSummaryCategoryRecordLength));
  }
  return table;
}

std::array<unsigned char, kSummaryFileLength> EncodeSummaryTable(const SummaryTable& table) {
  std::array<unsigned char, kSummaryFileLength> out;
  for (int c = 1; c <= kSummaryCategoryCount; ++c) {
    const SummaryCategoryBytes one = EncodeSummaryCategory(table[c]);
    std::copy(one.begin(), one.end(),
              out.begin() + static_cast<std::ptrdiff_t>(c - 1) * kSummaryCategoryRecordLength);
  }
  return out;
}

ReadSummaryTableResult ReadSummaryTable(DosFiles& files, const std::string& data_path_prefix) {
  ReadSummaryTableResult result;
  const std::string name = SummaryCategoryFileName(data_path_prefix);
  result.found = files.Exists(name);
  auto file = result.found.There() ? files.Open(name, OpenMode::RandomReadOnly) : nullptr;
  // A file that exists but does not open is reported as unreadable, so the caller can tell the
  // blank table from one really read.
  if (result.found.There() && !file) result.found = {Presence::Unreadable, ""};
  for (int c = 1; c <= kSummaryCategoryCount; ++c) {
    SummaryCategoryBytes bytes = BlankSummaryCategoryBytes();
    if (file) file->ReadRecord(c, bytes);  // a short file leaves the rest blank
    result.table[c] = DecodeSummaryCategory(bytes);
  }
  if (file) file->Close();
  return result;
}

bool WriteSummaryTable(DosFiles& files, const std::string& data_path_prefix, const SummaryTable& table) {
  auto file = files.Open(SummaryCategoryFileName(data_path_prefix), OpenMode::Random);
  if (!file) return false;
  bool ok = true;
  for (int c = 1; c <= kSummaryCategoryCount; ++c)
    ok = file->WriteRecord(c, EncodeSummaryCategory(table[c])) && ok;
  // Close stands first so that it runs even after a failed write; the loop likewise tries every
  // record whatever failed before.
  return file->Close() && ok;
}

TransCategoryRecord ReadTransCategory(DosFile& file, long n) {
  TransCategoryBytes bytes = BlankTransCategoryBytes();
  file.ReadRecord(n, bytes);  // what the file does not hold stays blank
  return DecodeTransCategory(bytes);
}

bool WriteTransCategory(DosFile& file, long n, const TransCategoryRecord& rec) {
  return file.WriteRecord(n, EncodeTransCategory(rec));
}

}  // namespace velm
