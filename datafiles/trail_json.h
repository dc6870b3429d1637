// The JSON of the audit trail's lines: a small value (null, true/false, number, text, array,
// object with its members in the order they were put), written compactly in one line and read
// back strictly. Texts are UTF-8; numbers keep the text they were written as.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velm {

class TrailJson {
 public:
  enum class Kind { Null, Bool, Number, Text, Array, Object };

  TrailJson() = default;
  static TrailJson Bool(bool b);
  static TrailJson Number(std::int64_t n);
  static TrailJson Number(double x);  // the shortest decimal text that reads back as x
  static TrailJson Text(std::string_view utf8);
  static TrailJson Array();
  static TrailJson Object();

  Kind kind() const { return kind_; }
  bool IsNull() const { return kind_ == Kind::Null; }
  // The member's value; null when this is no object or has no such member.
  const TrailJson& operator[](std::string_view key) const;
  const std::vector<TrailJson>& Items() const { return items_; }
  const std::vector<std::pair<std::string, TrailJson>>& Members() const { return members_; }
  // The text of a Text (empty otherwise); the number of a Number (0 otherwise).
  const std::string& Str() const { return kind_ == Kind::Text ? text_ : Empty(); }
  double Num() const;
  std::int64_t Int() const;
  bool Truth() const { return kind_ == Kind::Bool && truth_; }

  // Builders: Put on an object adds a member (last), Push on an array an item.
  TrailJson& Put(std::string key, TrailJson value);
  TrailJson& Push(TrailJson value);

  std::string Dump() const;
  // Nothing when the text is not exactly one JSON value.
  static std::optional<TrailJson> Parse(std::string_view text);

 private:
  static const std::string& Empty();
  void DumpTo(std::string& out) const;
  Kind kind_ = Kind::Null;
  bool truth_ = false;
  std::string text_;  // a Text's text, a Number's digits
  std::vector<TrailJson> items_;
  std::vector<std::pair<std::string, TrailJson>> members_;
  friend class TrailJsonParser;
};

// Bytes shown in a line: printable ASCII as it is and every other byte as the text \xHH (a
// backslash itself as \\), so that a DOS name or a code page 437 field is kept exactly and
// stays plain text. VisibleHost keeps valid UTF-8 too (a host name, a login).
std::string VisibleDos(std::string_view bytes);
std::string VisibleHost(std::string_view bytes);
// VisibleDos's way back.
std::string BytesOfVisible(std::string_view visible);

}  // namespace velm
