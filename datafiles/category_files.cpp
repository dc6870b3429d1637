// The category files' layouts, the number text of a transaction category and the record
// operations of both files.
#include "datafiles/category_files.h"

#include <charconv>
#include <cmath>

namespace velm {
namespace {

using codec::GetFloat32;
using codec::GetFloat64;
using codec::GetText;
using codec::PutFloat32;
using codec::PutFloat64;
using codec::PutText;

constexpr std::size_t kNumberTextOffset = 52;
constexpr std::size_t kNumberTextWidth = 3;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string SummaryCategoryFileName(const std::string& data_path_prefix) { return data_path_prefix + "SUMMARY.CAT"; }
std::string TransCategoryFileName(const std::string& data_path_prefix) { return data_path_prefix + "TRANS.CAT"; }

float CategoryNumberFromText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  std::string number;  // what from_chars reads: "-" if negative, digits, at most one point
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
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
  const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::fixed);
  std::string digits(buf, res.ptr);
  if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') digits.erase(0, 1);
  const bool negative = value < 0.0f;
  std::string text = (negative ? "-" : " ") + digits;
  if (!negative && text.size() > kNumberTextWidth && digits.size() <= kNumberTextWidth) text = digits;
  text.resize(kNumberTextWidth, ' ');
  return text;
}

const SummaryCategoryBytes& BlankSummaryCategoryBytes() {
  static const SummaryCategoryBytes blank = [] {
    SummaryCategoryBytes b;
    b.fill(' ');
    PutFloat64(b, 20, 0.0);
    return b;
  }();
  return blank;
}

const TransCategoryBytes& BlankTransCategoryBytes() {
  static const TransCategoryBytes blank = [] {
    TransCategoryBytes b;
    b.fill(' ');
    PutFloat64(b, 30, 0.0);
    PutFloat32(b, 55, 0.0f);
    PutFloat64(b, 59, 0.0);
    PutFloat64(b, 67, 0.0);
    return b;
  }();
  return blank;
}

SummaryCategoryRecord DecodeSummaryCategory(codec::Bytes b) {
  SummaryCategoryRecord r;
  r.SummaryName = GetText(b, 0, 20);
  r.SummaryTotal = GetFloat64(b, 20);
  r.SummaryFlag = GetText(b, 28, 1);
  return r;
}

SummaryCategoryBytes EncodeSummaryCategory(const SummaryCategoryRecord& r) {
  SummaryCategoryBytes out;
  codec::MutableBytes b(out);
  PutText(b, 0, 20, r.SummaryName);
  PutFloat64(b, 20, r.SummaryTotal);
  PutText(b, 28, 1, r.SummaryFlag);
  return out;
}

TransCategoryRecord DecodeTransCategory(codec::Bytes b) {
  TransCategoryRecord r;
  r.CategoryName = GetText(b, 0, 30);
  r.CategoryValue = GetFloat64(b, 30);
  r.CategoryFlag1 = GetText(b, 38, 1);
  r.CategoryFlag2 = GetText(b, 39, 1);
  r.CategoryCode = GetText(b, 40, 12);
  r.CategoryNumberText = CategoryNumberFromText(GetText(b, kNumberTextOffset, kNumberTextWidth));
  r.CategoryCount = GetFloat32(b, 55);
  r.CategoryTotal = GetFloat64(b, 59);
  r.CategoryAuxTotal = GetFloat64(b, 67);
  r.CategoryFlag3 = GetText(b, 75, 1);
  r.CategoryFlag4 = GetText(b, 76, 1);
  return r;
}

TransCategoryBytes EncodeTransCategory(const TransCategoryRecord& r) {
  TransCategoryBytes out;
  codec::MutableBytes b(out);
  PutText(b, 0, 30, r.CategoryName);
  PutFloat64(b, 30, r.CategoryValue);
  PutText(b, 38, 1, r.CategoryFlag1);
  PutText(b, 39, 1, r.CategoryFlag2);
  PutText(b, 40, 12, r.CategoryCode);
  PutText(b, kNumberTextOffset, kNumberTextWidth, CategoryNumberToText(r.CategoryNumberText));
  PutFloat32(b, 55, r.CategoryCount);
  PutFloat64(b, 59, r.CategoryTotal);
  PutFloat64(b, 67, r.CategoryAuxTotal);
  PutText(b, 75, 1, r.CategoryFlag3);
  PutText(b, 76, 1, r.CategoryFlag4);
  PutText(b, 77, 124, "");
  return out;
}

ReadSummaryTableResult ReadSummaryTable(Kit& kit, const std::string& data_path_prefix) {
  ReadSummaryTableResult result;
  const std::string name = SummaryCategoryFileName(data_path_prefix);
  if (!kit.FileExists(name)) {
    result.missing = true;
    for (auto& entry : result.table.entries) entry = DecodeSummaryCategory(BlankSummaryCategoryBytes());
    return result;
  }
  auto file = kit.Files.Open(name, OpenMode::RandomReadOnly);
  for (int c = 1; c <= kSummaryCategoryCount; ++c) {
    SummaryCategoryBytes bytes = BlankSummaryCategoryBytes();
    if (file) {
      const std::size_t got = file->ReadRecord(c, bytes);
      for (std::size_t i = got; i < bytes.size(); ++i) bytes[i] = BlankSummaryCategoryBytes()[i];
    }
    result.table[c] = DecodeSummaryCategory(bytes);
  }
  if (file) file->Close();
  return result;
}

bool WriteSummaryTable(DosFiles& files, const std::string& data_path_prefix, const SummaryTable& table) {
  auto file = files.Open(SummaryCategoryFileName(data_path_prefix), OpenMode::Random);
  if (!file) return false;
  bool ok = true;
  for (int c = 1; c <= kSummaryCategoryCount; ++c) ok = file->WriteRecord(c, EncodeSummaryCategory(table[c])) && ok;
  return file->Close() && ok;
}

TransCategoryRecord ReadTransCategory(DosFile& file, long n) {
  TransCategoryBytes bytes = BlankTransCategoryBytes();
  const std::size_t got = file.ReadRecord(n, bytes);
  for (std::size_t i = got; i < bytes.size(); ++i) bytes[i] = BlankTransCategoryBytes()[i];
  return DecodeTransCategory(bytes);
}

bool WriteTransCategory(DosFile& file, long n, const TransCategoryRecord& rec) {
  return file.WriteRecord(n, EncodeTransCategory(rec));
}

}  // namespace velm
