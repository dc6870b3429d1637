// The audit trail's JSON values, their compact writing and their strict reading.
#include "datafiles/trail_json.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform/utf8.h"

namespace velm {
namespace {

// Walks the bytes once. A backslash is doubled so that a literal \x41 in the input cannot be taken
// for an escape when BytesOfVisible reads it back. Bytes from 0x80 up are kept only when utf8 is
// set and Utf8CharAt finds a character there; a length of 0 sends the byte to the hex escape.
std::string Visible(std::string_view bytes, bool utf8) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c == '\\') {
      out += "\\\\";
      ++i;
    } else if (c >= 0x20 && c < 0x7F) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (const std::size_t n = utf8 && c >= 0x80 ? Utf8CharAt(bytes, i) : 0) {
      out.append(bytes.substr(i, n));
      i += n;
    } else {
      AppendHexEscape(out, c);
      ++i;
    }
  }
  return out;
}

}  // namespace

// UTF-8 stays off because code page bytes can happen to form a valid sequence: C3 A9 becomes two
// escapes here, while VisibleHost keeps it as one character.
std::string VisibleDos(std::string_view bytes) { return Visible(bytes, false); }
std::string VisibleHost(std::string_view bytes) { return Visible(bytes, true); }

std::string BytesOfVisible(std::string_view visible) {
  std::string out;
  const auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < visible.size(); ++i) {
    // The doubled backslash must be tested before \x. Two backslashes followed by x41 then give
    // one backslash and the text x41, not the byte 0x41.
    if (visible[i] == '\\' && i + 1 < visible.size() && visible[i + 1] == '\\') {
      out.push_back('\\');
      ++i;
    } else if (visible[i] == '\\' && i + 3 < visible.size() && visible[i + 1] == 'x' &&
               hex(visible[i + 2]) >= 0 && hex(visible[i + 3]) >= 0) {
      // Both digits were checked by the condition, so hex cannot give -1 here: \x41 gives 4 * 16 +
      // 1 = 65. An incomplete escape such as \x4 falls through and is copied as it stands.
      out.push_back(static_cast<char>(hex(visible[i + 2]) * 16 + hex(visible[i + 3])));
      i += 3;
    } else {
      out.push_back(visible[i]);
    }
  }
  return out;
}

// Str() returns a reference, so the empty text must outlive the call; the static lasts as long as
// the program.
const std::string& TrailJson::Empty() {
  static const std::string empty;
  return empty;
}

TrailJson TrailJson::Bool(bool b) {
  TrailJson j;
  j.kind_ = Kind::Bool;
  j.truth_ = b;
  return j;
}

TrailJson TrailJson::Number(std::int64_t n) {
  TrailJson j;
  j.kind_ = Kind::Number;
  // Keeping the digits as text spares large integers a trip through double, which is exact only up
  // to 2^53.
  j.text_ = std::to_string(n);
  return j;
}

TrailJson TrailJson::Number(double x) {
  if (!std::isfinite(x)) return TrailJson();  // JSON has no such number: null
  TrailJson j;
  j.kind_ = Kind::Number;
  char buf[64];
  // Without a precision argument to_chars writes the shortest form, at most 24 characters for a
  // double, so the buffer suffices. It adds no terminator; res.ptr marks the end.
  const auto res = std::to_chars(buf, buf + sizeof buf, x);
  j.text_.assign(buf, res.ptr);
  return j;
}

TrailJson TrailJson::Text(std::string_view utf8) {
  TrailJson j;
  j.kind_ = Kind::Text;
  j.text_ = std::string(utf8);
  return j;
}

TrailJson TrailJson::Array() {
  TrailJson j;
  j.kind_ = Kind::Array;
  return j;
}

TrailJson TrailJson::Object() {
  TrailJson j;
  j.kind_ = Kind::Object;
  return j;
}

const TrailJson& TrailJson::operator[](std::string_view key) const {
  // One shared null answers every miss, so lookups can be chained: j["a"]["b"] is null when "a" is
  // absent, because the null has no members either.
  static const TrailJson null;
  for (const auto& [k, v] : members_) {
    // The first match wins. Put does not look for duplicates, so {"a":1,"a":2} reads as 1 here,
    // though Dump writes both members.
    if (k == key) return v;
  }
  return null;
}

double TrailJson::Num() const {
  if (kind_ != Kind::Number) return 0;
  double x = 0;
  std::from_chars(text_.data(), text_.data() + text_.size(), x);
  return x;
}

std::int64_t TrailJson::Int() const {
  if (kind_ != Kind::Number) return 0;
  std::int64_t n = 0;
  const auto res = std::from_chars(text_.data(), text_.data() + text_.size(), n);
  return res.ec == std::errc() ? n : static_cast<std::int64_t>(Num());
}

// The kind is not checked: a member put on a value that is no Object is stored, but DumpTo does
// not write it.
TrailJson& TrailJson::Put(std::string key, TrailJson value) {
  members_.emplace_back(std::move(key), std::move(value));
  return *this;
}

TrailJson& TrailJson::Push(TrailJson value) {
  items_.push_back(std::move(value));
  return *this;
}

namespace {

void DumpString(std::string& out, std::string_view s) {
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (c < 0x20 || c == 0x7F) {
      AppendHexEscape(out, c, "\\u00");
      ++i;
    } else if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
    } else if (const std::size_t n = Utf8CharAt(s, i)) {
      out.append(s.substr(i, n));
      i += n;
    } else {
      // The prefix puts two backslashes in the output, which a JSON reader turns back into one; a
      // single one would make \x, an escape JSON does not have.
      AppendHexEscape(out, c, "\\\\x");  // a byte that is no UTF-8 is told as the text \xHH
      ++i;
    }
  }
  out.push_back('"');
}

}  // namespace

void TrailJson::DumpTo(std::string& out) const {
  switch (kind_) {
    case Kind::Null: out += "null"; break;
    case Kind::Bool: out += truth_ ? "true" : "false"; break;
    // The kept text is written unchanged, so a parsed 1.50 comes out as 1.50 again.
    case Kind::Number: out += text_; break;
    case Kind::Text: DumpString(out, text_); break;
    case Kind::Array:
      out.push_back('[');
      for (std::size_t i = 0; i < items_.size(); ++i) {
        if (i) out.push_back(',');
        items_[i].DumpTo(out);
      }
      out.push_back(']');
      break;
    case Kind::Object:
      out.push_back('{');
      for (std::size_t i = 0; i < members_.size(); ++i) {
        if (i) out.push_back(',');
        DumpString(out, members_[i].first);
        out.push_back(':');
        members_[i].second.DumpTo(out);
      }
      out.push_back('}');
      break;
  }
}

std::string TrailJson::Dump() const {
  std::string out;
  DumpTo(out);
  return out;
}

// Recursive descent over one view with a single cursor, at_, that moves only forward. Any failure
// returns nothing and passes up through every level to Whole, so no partial value gets out.
class TrailJsonParser {
 public:
  explicit TrailJsonParser(std::string_view s) : s_(s) {}

  std::optional<TrailJson> Whole() {
    std::optional<TrailJson> v = Value(0);
    Space();
    // Anything but white space after the value refuses the text: for "1 2" the cursor stops at the
    // 2.
    if (!v || at_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  // Bounds the recursion, and with it the stack a hostile or broken line can use. The outermost
  // value has depth 0, so 33 nested arrays are read and a 34th is refused.
  static constexpr int kDeepest = 32;

  void Space() {
    while (at_ < s_.size() && (s_[at_] == ' ' || s_[at_] == '\t' || s_[at_] == '\n' || s_[at_] == '\r'))
      ++at_;
  }
  bool Take(char c) {
    Space();
    if (at_ < s_.size() && s_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  // Unlike Take, this skips no white space, which the second half of a surrogate pair relies on.
  // It does not check where the word ends: "nullx" is refused later, by whoever finds the x.
  bool Word(std::string_view w) {
    if (s_.substr(at_, w.size()) != w) return false;
    at_ += w.size();
    return true;
  }
  std::optional<unsigned> Hex4() {
    if (at_ + 4 > s_.size()) return std::nullopt;
    unsigned v = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = s_[at_++];
      v <<= 4;
      if (c >= '0' && c <= '9') {
        v |= static_cast<unsigned>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        v |= static_cast<unsigned>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        v |= static_cast<unsigned>(c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    return v;
  }
  std::optional<std::string> String() {
    if (!Take('"')) return std::nullopt;
    std::string out;
    while (at_ < s_.size()) {
      const auto c = static_cast<unsigned char>(s_[at_]);
      if (c == '"') {
        ++at_;
        return out;
      }
      if (c < 0x20) return std::nullopt;
      if (c >= 0x80) {
        const std::size_t n = Utf8CharAt(s_, at_);
        if (n == 0) return std::nullopt;
        out.append(s_.substr(at_, n));
        at_ += n;
        continue;
      }
      ++at_;
      if (c != '\\') {
        out.push_back(static_cast<char>(c));
        continue;
      }
      if (at_ >= s_.size()) return std::nullopt;
      const char e = s_[at_++];
      switch (e) {
        case '"': out.push_back('"'); break;
        case '\\': out.push_back('\\'); break;
        case '/': out.push_back('/'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'u': {
          std::optional<unsigned> u = Hex4();
          if (!u) return std::nullopt;
          char32_t cp = *u;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            if (!Word("\\u")) return std::nullopt;
            const std::optional<unsigned> low = Hex4();
            if (!low || *low < 0xDC00 || *low > 0xDFFF) return std::nullopt;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (*low - 0xDC00);
          } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
            return std::nullopt;
          }
          AppendUtf8(out, cp);
          break;
        }
        default: return std::nullopt;
      }
    }
    return std::nullopt;
  }
  std::optional<TrailJson> Value(int depth) {
    if (depth > kDeepest) return std::nullopt;
    Space();
    if (at_ >= s_.size()) return std::nullopt;
    const char c = s_[at_];
    if (c == '{') {
      ++at_;
      TrailJson o = TrailJson::Object();
      // The empty object is settled before the loop, which demands a member on each pass. That is
      // why a comma before the closing brace is refused; arrays work the same way.
      if (Take('}')) return o;
      do {
        std::optional<std::string> key = String();
        if (!key || !Take(':')) return std::nullopt;
        std::optional<TrailJson> v = Value(depth + 1);
        if (!v) return std::nullopt;
        o.Put(std::move(*key), std::move(*v));
      } while (Take(','));
      if (!Take('}')) return std::nullopt;
      return o;
    }
    if (c == '[') {
      ++at_;
      TrailJson a = TrailJson::Array();
      if (Take(']')) return a;
      do {
        std::optional<TrailJson> v = Value(depth + 1);
        if (!v) return std::nullopt;
        a.Push(std::move(*v));
      } while (Take(','));
      if (!Take(']')) return std::nullopt;
      return a;
    }
    if (c == '"') {
      std::optional<std::string> s = String();
      if (!s) return std::nullopt;
      return TrailJson::Text(*s);
    }
    if (Word("null")) return TrailJson();
    if (Word("true")) return TrailJson::Bool(true);
    if (Word("false")) return TrailJson::Bool(false);
    // A number as JSON writes one.
    const std::size_t start = at_;
    if (at_ < s_.size() && s_[at_] == '-') ++at_;
    const auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < s_.size() && s_[at_] >= '0' && s_[at_] <= '9') ++at_;
      return at_ - from;
    };
    // Also the end for any character that starts no value, such as the ] in "[1,]". A number
    // without a digit before its point, such as .5, fails here too.
    if (digits() == 0) return std::nullopt;
    // The comma operator steps over the point before digits() counts, so "1." is refused.
    if (at_ < s_.size() && s_[at_] == '.' && (++at_, digits() == 0)) return std::nullopt;
    if (at_ < s_.size() && (s_[at_] == 'e' || s_[at_] == 'E')) {
      ++at_;
      if (at_ < s_.size() && (s_[at_] == '+' || s_[at_] == '-')) ++at_;
      if (digits() == 0) return std::nullopt;
    }
    TrailJson n;
    // Set directly, as a friend, because both Number builders would format the value anew and lose
    // the text as written.
    n.kind_ = TrailJson::Kind::Number;
    n.text_ = std::string(s_.substr(start, at_ - start));
    return n;
  }

  std::string_view s_;
  std::size_t at_ = 0;
};

// The parser only views the text during this call; the result holds its own copies, so the caller
// may drop the text afterwards.
std::optional<TrailJson> TrailJson::Parse(std::string_view text) { return TrailJsonParser(text).Whole(); }

}  // namespace velm
