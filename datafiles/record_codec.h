// Fixed-width fields of the package's records: text padded with spaces, IEEE numbers and
// 16-bit integers, all little-endian, read from and written to their exact bytes; and the one
// codec of every record type, a Layout: the table of its fields, each with its offset, its width,
// its kind and the member that holds it, used to decode, to encode and to tell what a record
// reads as where a file has no bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>

namespace velm::codec {

using Bytes = std::span<const unsigned char>;
using MutableBytes = std::span<unsigned char>;

// The field's bytes exactly as stored, trailing spaces included.
inline std::string GetText(Bytes rec, std::size_t offset, std::size_t width) {
  return std::string(reinterpret_cast<const char*>(rec.data() + offset), width);
}
// Left-justified, padded with spaces, cut to the width.
inline void PutText(MutableBytes rec, std::size_t offset, std::size_t width, std::string_view value) {
  const std::size_t n = value.size() < width ? value.size() : width;
  std::memcpy(rec.data() + offset, value.data(), n);
  std::memset(rec.data() + offset + n, ' ', width - n);
}

inline std::uint64_t GetU64(Bytes rec, std::size_t offset) {
  std::uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = (v << 8) | rec[offset + static_cast<std::size_t>(i)];
  return v;
}
inline void PutU64(MutableBytes rec, std::size_t offset, std::uint64_t v) {
  for (std::size_t i = 0; i < 8; ++i) rec[offset + i] = static_cast<unsigned char>(v >> (8 * i));
}
inline std::uint32_t GetU32(Bytes rec, std::size_t offset) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | rec[offset + static_cast<std::size_t>(i)];
  return v;
}
inline void PutU32(MutableBytes rec, std::size_t offset, std::uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) rec[offset + i] = static_cast<unsigned char>(v >> (8 * i));
}

inline double GetFloat64(Bytes rec, std::size_t offset) {
  const std::uint64_t bits = GetU64(rec, offset);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}
inline void PutFloat64(MutableBytes rec, std::size_t offset, double d) {
  std::uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  PutU64(rec, offset, bits);
}
inline float GetFloat32(Bytes rec, std::size_t offset) {
  const std::uint32_t bits = GetU32(rec, offset);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
inline void PutFloat32(MutableBytes rec, std::size_t offset, float f) {
  std::uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  PutU32(rec, offset, bits);
}
inline std::int16_t GetInt16(Bytes rec, std::size_t offset) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(rec[offset] | (rec[offset + 1] << 8)));
}
inline void PutInt16(MutableBytes rec, std::size_t offset, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  rec[offset] = static_cast<unsigned char>(u & 0xFF);
  rec[offset + 1] = static_cast<unsigned char>(u >> 8);
}

// The kinds of field. Each reads itself into its member (Decode), writes itself from it
// (Encode), and says what it reads as where the file has no bytes (Blank): spaces in the
// texts, zero bytes in the numbers. A field that is not kept in memory has no member.

// What a field reads as where the file has no bytes: `fill` over its width.
constexpr void Fill(std::span<unsigned char> b, std::size_t offset, std::size_t width, unsigned char fill) {
  for (std::size_t i = 0; i < width; ++i) b[offset + i] = fill;
}

// Bytes as stored, trailing spaces included; written left-justified, padded, cut to the width.
template <class Record>
struct Text {
  std::size_t offset, width;
  std::string Record::*member;
  void Decode(Bytes b, Record& r) const { r.*member = GetText(b, offset, width); }
  void Encode(const Record& r, MutableBytes b) const { PutText(b, offset, width, r.*member); }
  constexpr void Blank(std::span<unsigned char> b) const { Fill(b, offset, width, ' '); }
};
// (Deduction guides: a field's record is told by its member, Text{0, 12, &R::Id}.)
template <class Record>
Text(std::size_t, std::size_t, std::string Record::*) -> Text<Record>;

template <class Record>
struct Float64 {
  std::size_t offset;
  double Record::*member;
  static constexpr std::size_t width = 8;
  void Decode(Bytes b, Record& r) const { r.*member = GetFloat64(b, offset); }
  void Encode(const Record& r, MutableBytes b) const { PutFloat64(b, offset, r.*member); }
  constexpr void Blank(std::span<unsigned char> b) const { Fill(b, offset, width, 0); }
};
template <class Record>
Float64(std::size_t, double Record::*) -> Float64<Record>;

template <class Record>
struct Float32 {
  std::size_t offset;
  float Record::*member;
  static constexpr std::size_t width = 4;
  void Decode(Bytes b, Record& r) const { r.*member = GetFloat32(b, offset); }
  void Encode(const Record& r, MutableBytes b) const { PutFloat32(b, offset, r.*member); }
  constexpr void Blank(std::span<unsigned char> b) const { Fill(b, offset, width, 0); }
};
template <class Record>
Float32(std::size_t, float Record::*) -> Float32<Record>;

// `count` doubles one after the other, from the start of an array member.
template <class Record, std::size_t N>
struct Float64s {
  std::size_t offset, count;
  std::array<double, N> Record::*member;
  void Decode(Bytes b, Record& r) const {
    for (std::size_t i = 0; i < count; ++i) (r.*member)[i] = GetFloat64(b, offset + 8 * i);
  }
  void Encode(const Record& r, MutableBytes b) const {
    for (std::size_t i = 0; i < count; ++i) PutFloat64(b, offset + 8 * i, (r.*member)[i]);
  }
  constexpr std::size_t Width() const { return 8 * count; }
  constexpr void Blank(std::span<unsigned char> b) const { Fill(b, offset, Width(), 0); }
};
template <class Record, std::size_t N>
Float64s(std::size_t, std::size_t, std::array<double, N> Record::*) -> Float64s<Record, N>;

// Not kept: written as spaces (a Filler, room no program reads).
struct Spaces {
  std::size_t offset, width;
  void Decode(Bytes, const auto&) const {}
  void Encode(const auto&, MutableBytes b) const { std::memset(b.data() + offset, ' ', width); }
  constexpr void Blank(std::span<unsigned char> b) const { Fill(b, offset, width, ' '); }
};

// The record's own number as an int16: not kept, written as the number it is written under.
struct RecordNumber {
  std::size_t offset;
  static constexpr std::size_t width = 2;
  void Decode(Bytes, const auto&) const {}
  void Encode(MutableBytes b, std::int16_t record_number) const { PutInt16(b, offset, record_number); }
  constexpr void Blank(std::span<unsigned char> b) const { Fill(b, offset, width, 0); }
};

template <class F>
constexpr std::size_t WidthOf(const F& f) {
  if constexpr (requires { f.Width(); }) {
    return f.Width();
  } else {
    return f.width;
  }
}

// A record type's layout: its length and the table of its fields. Every byte of the record
// belongs to one field, which the constructor checks (so a table with a gap or an overlap does
// not compile where the layout is a constant).
template <class Record, std::size_t Length, class... Fields>
class Layout {
 public:
  using RecordType = Record;
  using RecordBytes = std::array<unsigned char, Length>;
  static constexpr std::size_t kLength = Length;
  static constexpr std::size_t kFieldCount = sizeof...(Fields);

  consteval explicit Layout(Fields... fields) : fields_(fields...) {
    std::array<bool, Length> taken{};
    ForEach([&](const auto& f) {
      for (std::size_t i = f.offset; i < f.offset + WidthOf(f); ++i) {
        if (i >= Length || taken[i]) throw "a field outside the record or over another";
        taken[i] = true;
      }
    });
    for (bool t : taken) {
      if (!t) throw "a byte of the record in no field";
    }
  }

  // At least Length bytes.
  Record Decode(Bytes b) const {
    Record r;
    ForEach([&](const auto& f) { f.Decode(b, r); });
    return r;
  }

  // `record_number`: what a layout with a RecordNumber writes there.
  RecordBytes Encode(const Record& r, std::int16_t record_number = 0) const {
    RecordBytes out;
    ForEach([&](const auto& f) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f)>, RecordNumber>) {
        f.Encode(out, record_number);
      } else {
        f.Encode(r, out);
      }
    });
    return out;
  }

  // What a record reads as where the file has no bytes.
  constexpr RecordBytes Blank() const {
    RecordBytes b{};
    ForEach([&](const auto& f) { f.Blank(b); });
    return b;
  }

  // Calls `visit` with each field in the table's order.
  template <class Visit>
  constexpr void ForEach(Visit&& visit) const {
    std::apply([&](const Fields&... f) { (visit(f), ...); }, fields_);
  }

 private:
  std::tuple<Fields...> fields_;
};

// A visitor of a layout's fields made of one lambda per kind: Overloaded{[](const Text<R>&) {},
// ...}.
template <class... Visits>
struct Overloaded : Visits... {
  using Visits::operator()...;
};
template <class... Visits>
Overloaded(Visits...) -> Overloaded<Visits...>;

// The layout of `Record` in `Length` bytes: MakeLayout<R, 29>(Text{0, 20, &R::Name}, ...).
template <class Record, std::size_t Length, class... Fields>
consteval Layout<Record, Length, Fields...> MakeLayout(Fields... fields) {
  return Layout<Record, Length, Fields...>(fields...);
}

}  // namespace velm::codec
