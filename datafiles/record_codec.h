// Fixed-width fields of the package's records: text padded with spaces, IEEE numbers and
// 16-bit integers, all little-endian, read from and written to their exact bytes.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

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

}  // namespace velm::codec

#include <variant>

namespace velm::codec {

// One field of a record layout: where it stands, how wide it is, and the member that holds it
// in memory. A record's layout is one table of these, used both ways.
template <class Record>
struct Field {
  std::size_t offset;
  std::size_t width;
  std::variant<std::string Record::*, double Record::*, float Record::*> member;
};

template <class Record, std::size_t N>
void DecodeFields(const std::array<Field<Record>, N>& layout, Bytes bytes, Record& rec) {
  for (const Field<Record>& f : layout) {
    if (auto text = std::get_if<std::string Record::*>(&f.member)) {
      rec.*(*text) = GetText(bytes, f.offset, f.width);
    } else if (auto f64 = std::get_if<double Record::*>(&f.member)) {
      rec.*(*f64) = GetFloat64(bytes, f.offset);
    } else {
      rec.*std::get<float Record::*>(f.member) = GetFloat32(bytes, f.offset);
    }
  }
}

template <class Record, std::size_t N>
void EncodeFields(const std::array<Field<Record>, N>& layout, const Record& rec, MutableBytes bytes) {
  for (const Field<Record>& f : layout) {
    if (auto text = std::get_if<std::string Record::*>(&f.member)) {
      PutText(bytes, f.offset, f.width, rec.*(*text));
    } else if (auto f64 = std::get_if<double Record::*>(&f.member)) {
      PutFloat64(bytes, f.offset, rec.*(*f64));
    } else {
      PutFloat32(bytes, f.offset, rec.*std::get<float Record::*>(f.member));
    }
  }
}

// What a record reads as where the file has no bytes: spaces, and zero bytes in the numbers.
template <std::size_t Length, class Record, std::size_t N>
std::array<unsigned char, Length> BlankBytes(const std::array<Field<Record>, N>& layout) {
  std::array<unsigned char, Length> b;
  b.fill(' ');
  for (const Field<Record>& f : layout) {
    if (!std::holds_alternative<std::string Record::*>(f.member))
      std::memset(b.data() + f.offset, 0, f.width);
  }
  return b;
}

}  // namespace velm::codec
