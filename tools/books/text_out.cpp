// Text, numbers, dates and quoting of the books as they are written out.
#include "tools/books/text_out.h"

#include <charconv>
#include <cmath>

#include "platform/cp437.h"
#include "platform/utf8.h"

namespace velm::books {
namespace {

// Turns stored bytes and numbers into the text an export writes: CP437 to UTF-8, numbers in their
// shortest form, dates as ISO and CSV quoting. Both date readers pick out digit pairs with
// TwoDigits and leave the calendar check to Iso; a date that does not hold gives an empty string,
// not an error.
template <class Number>
std::string Shortest(Number value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

bool TwoDigits(std::string_view s, std::size_t at, int& v) {
  if (at + 2 > s.size()) return false;
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  v = (a - '0') * 10 + (b - '0');
  return true;
}

std::string Iso(int yy, int mm, int dd) {
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Two-digit years turn at 80: 80 gives 1980 and 79 gives 2079.
  const int year = yy >= 80 ? 1900 + yy : 2000 + yy;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (mm < 1 || mm > 12 || dd < 1 || dd > kDays[mm - 1] || (mm == 2 && dd == 29 && !leap)) return {};
  // The year has four digits, so the month goes to places 5 and 6 and the day to 8 and 9.
  std::string out = std::to_string(year) + "-00-00";
  out[5] = static_cast<char>('0' + mm / 10);
  out[6] = static_cast<char>('0' + mm % 10);
  out[8] = static_cast<char>('0' + dd / 10);
  out[9] = static_cast<char>('0' + dd % 10);
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }


}  // namespace

std::string Utf8FromCp437(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char c : bytes) AppendUtf8(out, cp437::ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

std::string FieldText(std::string_view stored) {
  // Trimmed once decoded, so that a byte 0 at the end, which the PC showed as a space, goes too.
  std::string text = Utf8FromCp437(stored);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

std::string NumberText(double value) { return Shortest(value); }
// Kept apart from the double form: 0.1f gives "0.1" here, but widened to double it would give
// "0.10000000149011612".
std::string NumberText(float value) { return Shortest(value); }

std::string IsoDateOfYymmdd(std::string_view stored) {
  int yy, mm, dd;
  if (!TwoDigits(stored, 0, yy) || !TwoDigits(stored, 2, mm) || !TwoDigits(stored, 4, dd)) return {};
  return Iso(yy, mm, dd);
}

std::string IsoDateOfTyped(std::string_view stored, bool month_first) {
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  int a, b, yy;
  // Any separator will do if it is neither a digit nor a space and is the same in both places.
  if (stored.size() == 8 && !IsDigit(stored[2]) && stored[2] != ' ' && stored[5] == stored[2]) {
    if (!TwoDigits(stored, 0, a) || !TwoDigits(stored, 3, b) || !TwoDigits(stored, 6, yy)) return {};
  } else if (stored.size() == 6) {
    if (!TwoDigits(stored, 0, a) || !TwoDigits(stored, 2, b) || !TwoDigits(stored, 4, yy)) return {};
  } else {
    return {};
  }
  // "03/04/95" gives 1995-03-04 with the month first and 1995-04-03 otherwise.
  return month_first ? Iso(yy, a, b) : Iso(yy, b, a);
}

std::string CsvField(std::string_view utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(utf8);
  std::string out = "\"";
  for (char c : utf8) {
    // A quote inside the field is doubled: a"b becomes "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace velm::books
