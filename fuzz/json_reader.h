// A small JSON parser for the fuzz targets that read back what the tools write: strict about
// the grammar (RFC 8259), and about what the writers escape (only control characters as \u00XX).
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velm::fuzz {

// A JSON value: a string, a number or a truth value (kept as its text), null, an object (its
// members in order) or an array.
struct Json {
  // The default matters: JsonParser::Value() sets the type in each branch except the one for
  // strings, which relies on it.
  enum { String, Number, Null, Bool, Object, Array } type = String;
  std::string text;               // a string's value, or a number's text as written
  std::vector<std::string> keys;  // an object's members: keys[i] holds values[i]
  // Json is still an incomplete type here; std::vector accepts that for a member since C++17.
  std::vector<Json> values;
  std::vector<Json> items;
};

// Recursive descent over one cursor, i_, which the methods share and move forward. A failure is
// nullopt, passed straight up without putting the cursor back, so a parser serves for one call of
// Document().
class JsonParser {
 public:
  explicit JsonParser(const std::string& s) : s_(s) {}
  std::optional<Json> Document() {
    auto v = Value();
    Space();
    // Whatever follows the value makes the document invalid: in "1 2" the value ends after the 1,
    // Space() moves to index 2, and the size is 3.
    if (!v || i_ != s_.size()) return std::nullopt;
    return v;
  }

 private:
  void Space() {
    while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) ++i_;
  }
  // Skips white space before looking, and that stays skipped even when the character is not the
  // one wanted.
  bool Eat(char c) {
    Space();
    if (i_ < s_.size() && s_[i_] == c) {
      ++i_;
      return true;
    }
    return false;
  }
  // White space is skipped only before the opening quote; from there on each byte counts. Bytes
  // from 0x80 up pass through unchecked, as IsUtf8() is a separate test.
  std::optional<std::string> String() {
    if (!Eat('"')) return std::nullopt;
    std::string out;
    for (;;) {
      if (i_ >= s_.size()) return std::nullopt;
      const char c = s_[i_++];
      if (c == '"') return out;
      // Without the cast, a platform with signed char would see UTF-8 bytes as negative and reject
      // them here.
      if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (i_ >= s_.size()) return std::nullopt;
      const char e = s_[i_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out += e;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          // Checked once for all four digits, so the loop below can index without testing the end.
          if (i_ + 4 > s_.size()) return std::nullopt;
          unsigned code = 0;
          for (int k = 0; k < 4; ++k) {
            const char h = s_[i_++];
            const int digit = h >= '0' && h <= '9'   ? h - '0'
                              : h >= 'a' && h <= 'f' ? h - 'a' + 10
                              : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                                     : -1;
            if (digit < 0) return std::nullopt;
            code = code * 16 + static_cast<unsigned>(digit);
          }
          if (code >= 0x80) return std::nullopt;  // the writer escapes only control characters
          out += static_cast<char>(code);
          break;
        }
        default:
          return std::nullopt;
      }
    }
  }
  // JSON's number grammar: -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
  std::optional<std::string> Number() {
    const std::size_t from = i_;
    // Returns how many digits it passed; 0 means that a required digit is missing.
    const auto digits = [&] {
      const std::size_t at = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      return i_ - at;
    };
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    // A leading zero ends the integer part: "01" gives "0" and leaves the 1, which the caller then
    // rejects.
    if (i_ < s_.size() && s_[i_] == '0') {
      ++i_;
    } else if (digits() == 0) {
      return std::nullopt;
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (digits() == 0) return std::nullopt;
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (digits() == 0) return std::nullopt;
    }
    return s_.substr(from, i_ - from);
  }
  std::optional<Json> Value() {
    Space();
    if (i_ >= s_.size()) return std::nullopt;
    Json v;
    if (s_[i_] == '"') {
      auto str = String();
      if (!str) return std::nullopt;
      v.text = *str;
    } else if (s_[i_] == '[') {
      ++i_;
      v.type = Json::Array;
      // The empty array is handled apart because the loop wants a value after each comma; that is
      // also why "[1,]" fails.
      if (Eat(']')) return v;
      do {
        auto item = Value();
        if (!item) return std::nullopt;
        v.items.push_back(*item);
      } while (Eat(','));
      if (!Eat(']')) return std::nullopt;
    } else if (s_[i_] == '{') {
      ++i_;
      v.type = Json::Object;
      if (Eat('}')) return v;
      do {
        Space();
        auto key = String();
        if (!key || !Eat(':')) return std::nullopt;
        auto value = Value();
        if (!value) return std::nullopt;
        // A repeated key is kept as a further member, and both vectors grow together so that their
        // indexes keep matching.
        v.keys.push_back(*key);
        v.values.push_back(*value);
      } while (Eat(','));
      if (!Eat('}')) return std::nullopt;
    } else if (s_.compare(i_, 4, "null") == 0) {
      i_ += 4;
      v.type = Json::Null;
    } else if (s_.compare(i_, 4, "true") == 0 || s_.compare(i_, 5, "false") == 0) {
      v.type = Json::Bool;
      v.text = s_[i_] == 't' ? "true" : "false";
      i_ += v.text.size();
    } else {
      // Anything not recognised above ends up here, so a stray character fails as a number without
      // digits.
      auto num = Number();
      if (!num) return std::nullopt;
      v.type = Json::Number;
      v.text = *num;
    }
    return v;
  }
  // A reference, not a copy: the string must outlive the parser.
  const std::string& s_;
  std::size_t i_ = 0;
};

// The value written out again in one form (members in their order, numbers as written), so that
// two documents can be compared whatever their spacing.
inline std::string Canonical(const Json& v) {
  switch (v.type) {
    case Json::String:
      // The length keeps text holding commas or brackets from passing for structure, and the s
      // sets the string "null" (s4:null) apart from null.
      return "s" + std::to_string(v.text.size()) + ":" + v.text;
    case Json::Number:
    case Json::Bool:
      // Numbers compare by spelling, so 1 and 1.0 differ.
      return v.text;
    case Json::Null:
      return "null";
    case Json::Object: {
      // {"a":1,"b":2} becomes {1:a=1,1:b=2,}; the same members in another order give another text.
      std::string out = "{";
      for (std::size_t i = 0; i < v.keys.size(); ++i)
        out += std::to_string(v.keys[i].size()) + ":" + v.keys[i] + "=" + Canonical(v.values[i]) + ",";
      return out + "}";
    }
    case Json::Array: {
      std::string out = "[";
      for (const Json& item : v.items) out += Canonical(item) + ",";
      return out + "]";
    }
  }
  return "";
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
inline bool IsUtf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The number of continuation bytes the lead byte calls for.
    std::size_t n = 0;
    unsigned code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    // Starts at C2 because C0 and C1 could only begin overlong forms; a continuation byte in lead
    // position fails too.
    if (c >= 0xC2 && c <= 0xDF) {
      n = 1;
      code = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      n = 2;
      code = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      n = 3;
      code = c & 0x07;
    } else
      return false;
    for (std::size_t k = 1; k <= n; ++k) {
      if (i + k >= s.size()) return false;
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      // E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      code = code << 6 | (d & 0x3F);
    }
    // The lead byte alone can't rule these out: E0 80 80 is overlong, F4 90 80 80 gives 0x110000,
    // and ED A0 80 gives the surrogate 0xD800.
    if ((n == 2 && code < 0x800) || (n == 3 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += n + 1;
  }
  return true;
}

}  // namespace velm::fuzz
