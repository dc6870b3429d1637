// Text, numbers, dates and quoting of the books as they are written out.
#include "tools/books/text_out.h"

#include <charconv>
#include <cmath>

#include "platform/terminal/cp437.h"

namespace velm::books {
namespace {

// Turns stored bytes, numbers and dates into plain text, and quotes text for CSV and JSON. Stored
// text goes byte by byte through the code page table into UTF-8. Both date readers pick out pairs
// of digits and share one calendar check, whose empty result means no date. Text that should
// already be UTF-8 is walked a character at a time, and a byte that starts no character is spelled
// out in hex. No state is kept between calls.
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    // Three bytes reach U+FFFF, which covers code page 437: U+2592 becomes E2 96 92.
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// A template so that a single is not widened first: 0.1f taken as a double would come out as
// 0.10000000149011612.
template <class Number>
std::string Shortest(Number value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  // Without a format or precision, to_chars gives the shortest text that reads back. It writes no
  // terminating zero, so the string is cut at res.ptr.
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  return std::string(buf, res.ptr);
}

// Leaves v untouched on failure, so callers use it only after a true result.
bool TwoDigits(std::string_view s, std::size_t at, int& v) {
  if (at + 2 > s.size()) return false;
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return false;
  v = (a - '0') * 10 + (b - '0');
  return true;
}

std::string Iso(int yy, int mm, int dd) {
  // February has 29 days here; the leap test below turns the 29th away in other years. 870229
  // gives nothing, while 000229 gives 2000-02-29.
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int year = yy >= 80 ? 1900 + yy : 2000 + yy;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  if (mm < 1 || mm > 12 || dd < 1 || dd > kDays[mm - 1] || (mm == 2 && dd == 29 && !leap)) return {};
  // The year has four digits for any yy from 0 to 99, which fixes the month at 5 and 6 and the day
  // at 8 and 9.
  std::string out = std::to_string(year) + "-00-00";
  out[5] = static_cast<char>('0' + mm / 10);
  out[6] = static_cast<char>('0' + mm % 10);
  out[8] = static_cast<char>('0' + dd / 10);
  out[9] = static_cast<char>('0' + dd % 10);
  return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr char kHex[] = "0123456789abcdef";

// The length of the UTF-8 character at `at` (shortest form, no surrogates, at most U+10FFFF);
// 0 when the byte there starts none.
std::size_t Utf8CharAt(std::string_view s, std::size_t at) {
  // b does not check the end of the text, so cont must have accepted a position before b reads it;
  // `at` itself must lie inside.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const auto cont = [&](std::size_t i) { return at + i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char c = b(0);
  if (c < 0x80) return 1;
  // C0 and C1 could only start overlong forms, and 80 to BF only continue a character, so these
  // fall through to 0.
  if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
  if (c >= 0xE0 && c <= 0xEF) {
    if (!cont(1) || !cont(2)) return 0;
    if (c == 0xE0 && b(1) < 0xA0) return 0;  // overlong
    if (c == 0xED && b(1) >= 0xA0) return 0;  // a surrogate
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return 0;
    if (c == 0xF0 && b(1) < 0x90) return 0;  // overlong
    if (c == 0xF4 && b(1) >= 0x90) return 0;  // beyond U+10FFFF
    return 4;
  }
  return 0;
}

void AppendEscapedByte(std::string& out, unsigned char u) {
  out += "\\x";
  out.push_back(kHex[u >> 4]);
  out.push_back(kHex[u & 15]);
}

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
std::string NumberText(float value) { return Shortest(value); }

std::string IsoDateOfYymmdd(std::string_view stored) {
  int yy, mm, dd;
  if (!TwoDigits(stored, 0, yy) || !TwoDigits(stored, 2, mm) || !TwoDigits(stored, 4, dd)) return {};
  return Iso(yy, mm, dd);
}

// Trailing spaces go first, so that "022688  " in an eight-character field is still taken as six
// digits.
std::string IsoDateOfTyped(std::string_view stored, bool month_first) {
  while (!stored.empty() && stored.back() == ' ') stored.remove_suffix(1);
  int a, b, yy;
  // Any separator will do if it is neither a digit nor a space and both are the same: "02-26-88"
  // passes, "02/26-88" does not.
  if (stored.size() == 8 && !IsDigit(stored[2]) && stored[2] != ' ' && stored[5] == stored[2]) {
    if (!TwoDigits(stored, 0, a) || !TwoDigits(stored, 3, b) || !TwoDigits(stored, 6, yy)) return {};
  } else if (stored.size() == 6) {
    if (!TwoDigits(stored, 0, a) || !TwoDigits(stored, 2, b) || !TwoDigits(stored, 4, yy)) return {};
  } else {
    return {};
  }
  // a and b are in typed order. "022688" is 1988-02-26 month first; day first it would be month
  // 26, and the result is empty.
  return month_first ? Iso(yy, a, b) : Iso(yy, b, a);
}

std::string VisibleUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    const auto u = static_cast<unsigned char>(bytes[at]);
    const std::size_t n = Utf8CharAt(bytes, at);
    if (n == 0 || u < 0x20 || u == 0x7F) {
      AppendEscapedByte(out, u);
      // Only the one bad byte is passed over, so a sound character right after a broken start is
      // kept: E2 then "A" gives \xe2A.
      ++at;
    } else {
      out.append(bytes.substr(at, n));
      at += n;
    }
  }
  return out;
}

std::string CsvField(std::string_view utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(utf8);
  std::string out = "\"";
  for (char c : utf8) {
    // The first of the two quotes; the line below adds the second. A field 5" pipe is written "5""
    // pipe".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (std::size_t at = 0; at < utf8.size();) {
    const char c = utf8[at];
    const auto u = static_cast<unsigned char>(c);
    const std::size_t n = Utf8CharAt(utf8, at);
    if (n == 0) {
      // Byte 82 stands in the file as \\x82, which a JSON reader turns back into the text \x82.
      out.push_back('\\');  // the text \xHH: its backslash escaped
      AppendEscapedByte(out, u);
      ++at;
      continue;
    }
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (u < 0x20) {
      out += "\\u00";
      out.push_back(kHex[u >> 4]);
      out.push_back(kHex[u & 15]);
    } else {
      out.append(utf8.substr(at, n));
    }
    at += n;
  }
  out.push_back('"');
  return out;
}

}  // namespace velm::books
