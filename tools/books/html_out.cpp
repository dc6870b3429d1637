// The page's buffer: markup copied in, text escaped in through a table of what each byte
// becomes, amounts formatted in place; a file gets it a large block at a time.
#include "tools/books/html_out.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/cp437.h"
#include "platform/utf8.h"
#include "tools/books/meaning.h"
#include "tools/books/text_out.h"

namespace velm::books {
namespace {

constexpr std::size_t kMostPerByte = 6;  // "&quot;"

// What a byte becomes in the page: as UTF-8 text (kept as it is) or as a code page 437 letter.
struct ByteText {
  char text[kMostPerByte];
  unsigned char length;
};
using ByteTable = std::array<ByteText, 256>;

ByteText Escaped(char32_t c) {
  ByteText t{};
  std::string s;
  switch (c) {
    case '&':
      s = "&amp;";
      break;
    case '<':
      s = "&lt;";
      break;
    case '>':
      s = "&gt;";
      break;
    case '"':
      s = "&quot;";
      break;
    case '\'':
      s = "&#39;";
      break;
    default:
      AppendUtf8(s, c);
  }
  std::memcpy(t.text, s.data(), s.size());
  t.length = static_cast<unsigned char>(s.size());
  return t;
}

const ByteTable& Utf8Bytes() {
  static const ByteTable table = [] {
    ByteTable t{};
    for (unsigned b = 0; b < 256; ++b) {
      t[b] = b < 0x80 ? Escaped(b) : ByteText{{static_cast<char>(b)}, 1};
    }
    return t;
  }();
  return table;
}

const ByteTable& Cp437Letters() {
  static const ByteTable table = [] {
    ByteTable t{};
    for (unsigned b = 0; b < 256; ++b) t[b] = Escaped(cp437::ToUnicode(static_cast<unsigned char>(b)));
    return t;
  }();
  return table;
}

// Whether a byte stands for itself in both tables: printable ASCII that needs no escape.
constexpr bool Plain(unsigned char b) {
  return b >= 0x20 && b < 0x7f && b != '&' && b != '<' && b != '>' && b != '"' && b != '\'';
}
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (unsigned b = 0; b < 256; ++b) plain[b] = Plain(static_cast<unsigned char>(b));
  return plain;
}();

char* Put(char* at, const ByteTable& table, std::string_view bytes) {
  const char* c = bytes.data();
  const char* const end = c + bytes.size();
  while (c != end) {
    // A run of bytes that stand for themselves, copied at once.
    const char* run = c;
    while (run != end && kPlain[static_cast<unsigned char>(*run)]) ++run;
    std::memcpy(at, c, static_cast<std::size_t>(run - c));
    at += run - c;
    if (run == end) break;
    const ByteText& t = table[static_cast<unsigned char>(*run)];
    if (t.length == 1) {
      *at++ = t.text[0];
    } else {
      std::memcpy(at, t.text, kMostPerByte);
      at += t.length;
    }
    c = run + 1;
  }
  return at;
}

}  // namespace

HtmlOut::HtmlOut() : buf_(new char[64u << 10]), size_(64u << 10) {}
HtmlOut::HtmlOut(int fd, std::size_t block) : buf_(new char[block]), size_(block), fd_(fd) {}

char* HtmlOut::MakeRoom(std::size_t n) {
  Flush();
  if (used_ + n > size_) {
    const std::size_t size = std::max(size_ * 2, used_ + n);
    std::unique_ptr<char[]> grown(new char[size]);
    std::memcpy(grown.get(), buf_.get(), used_);
    buf_ = std::move(grown);
    size_ = size;
  }
  return buf_.get() + used_;
}

void HtmlOut::Flush() {
  if (fd_ < 0) return;
  std::size_t at = 0;
  while (at < used_ && !failed_) {
    const ssize_t w = ::write(fd_, buf_.get() + at, used_ - at);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0)
      failed_ = true;
    else
      at += static_cast<std::size_t>(w);
  }
  used_ = 0;
}

HtmlOut& HtmlOut::Text(std::string_view utf8) {
  char* at = Room(utf8.size() * kMostPerByte);
  used_ = static_cast<std::size_t>(Put(at, Utf8Bytes(), utf8) - buf_.get());
  return *this;
}

HtmlOut& HtmlOut::Field(std::string_view cp437) {
  // Trimmed as FieldText trims: the letters shown as a space at the end (a byte 0 among them).
  const ByteTable& letters = Cp437Letters();
  static const std::array<bool, 256> shown_as_space = [&letters] {
    std::array<bool, 256> space{};
    for (unsigned b = 0; b < 256; ++b) space[b] = letters[b].length == 1 && letters[b].text[0] == ' ';
    return space;
  }();
  while (!cp437.empty() && shown_as_space[static_cast<unsigned char>(cp437.back())]) cp437.remove_suffix(1);
  char* at = Room(cp437.size() * kMostPerByte);
  used_ = static_cast<std::size_t>(Put(at, letters, cp437) - buf_.get());
  return *this;
}

HtmlOut& HtmlOut::Amount(double amount) {
  char* at = Room(kAmountTextSize);
  const std::size_t n = AmountAsShownTo(amount, at);
  if (n == 0) return Text(NumberText(amount));
  used_ += n;
  return *this;
}

HtmlOut& HtmlOut::Amount(double amount, const std::optional<std::int64_t>& cents) {
  return cents ? Cents(*cents) : Amount(amount);
}

HtmlOut& HtmlOut::Cents(std::int64_t cents) {
  used_ += CentsText(cents, Room(kAmountTextSize));
  return *this;
}

HtmlOut& HtmlOut::Number(long long n) {
  char buf[24];
  char* d = buf + sizeof buf;
  unsigned long long a = n < 0 ? 0 - static_cast<unsigned long long>(n) : static_cast<unsigned long long>(n);
  do {
    *--d = static_cast<char>('0' + a % 10);
    a /= 10;
  } while (a != 0);
  if (n < 0) *--d = '-';
  return Raw(std::string_view(d, static_cast<std::size_t>(buf + sizeof buf - d)));
}

bool HtmlOut::Finish() {
  Flush();
  return !failed_;
}

std::string HtmlOut::Take() {
  std::string page(buf_.get(), used_);
  used_ = 0;
  return page;
}

}  // namespace velm::books
