// Numbers of the files of the versions before 3.00: Microsoft Binary Format singles (4 bytes)
// and doubles (8 bytes), turned into the IEEE 754 numbers of the 3.00 files. The exponent
// stands in the last byte, the sign in the top bit of the byte before it, the fraction below;
// an exponent byte of 0 is zero whatever the other bytes hold.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "datafiles/record_codec.h"

namespace velm {

// The bit patterns, each read little-endian from its bytes. The double's 55-bit fraction is
// rounded to 52 bits, to nearest with an exact half to the even neighbour; a carry out of the
// fraction raises the exponent. The single converts exactly; exponents of 2 and below give 0.
// (Inline: a conversion pass calls them five times a record.)
constexpr std::uint64_t MbfDoubleBitsToFloat64Bits(std::uint64_t mbf) {
  const std::uint64_t exponent = mbf >> 56;
  if (exponent == 0) return 0;
  const std::uint64_t sign = (mbf >> 55) & 1;
  const std::uint64_t fraction55 = mbf & ((std::uint64_t{1} << 55) - 1);
  std::uint64_t fraction = fraction55 >> 3;
  const std::uint64_t dropped = fraction55 & 7;
  // Nearest, and an exact half (binary 100) only up to an even fraction.
  if (dropped > 4 || (dropped == 4 && (fraction & 1) != 0)) ++fraction;
  // MBF's 2^0 is exponent 129, IEEE's 1023: exponents 1 to 255 become 895 to 1149, and a
  // carry out of the fraction (1.111...1 rounded up is 10.000...0) raises one to 1150: all of
  // them normal IEEE exponents.
  std::uint64_t ieee_exponent = exponent + (1023 - 129);
  if (fraction >> 52 != 0) {
    fraction = 0;
    ++ieee_exponent;
  }
  return (sign << 63) | (ieee_exponent << 52) | fraction;
}

constexpr std::uint32_t MbfSingleBitsToFloat32Bits(std::uint32_t mbf) {
  const std::uint32_t exponent = mbf >> 24;
  // Exponent 2 would be IEEE's exponent 0, a subnormal; below it there is none.
  if (exponent <= 2) return 0;
  const std::uint32_t sign = (mbf >> 23) & 1;
  const std::uint32_t fraction = mbf & ((std::uint32_t{1} << 23) - 1);
  return (sign << 31) | ((exponent - 2) << 23) | fraction;
}

// The same on the bytes as they stand in a record (at least 8, or 4, bytes).
double MbfDoubleToFloat64(codec::Bytes bytes);
float MbfSingleToFloat32(codec::Bytes bytes);

}  // namespace velm

namespace velm::codec {

// The fields of the layouts before 3.00 that hold numbers, read into the IEEE members of the
// 3.00 records (this system only ever reads MBF; the samples write it).
template <class Record>
struct MbfDouble {
  std::size_t offset;
  double Record::*member;
  static constexpr std::size_t width = 8;
  void Decode(Bytes b, Record& r) const {
    r.*member = std::bit_cast<double>(MbfDoubleBitsToFloat64Bits(GetU64(b, offset)));
  }
  constexpr void Blank(std::span<unsigned char> b) const { Fill(b, offset, width, 0); }
};
template <class Record>
MbfDouble(std::size_t, double Record::*) -> MbfDouble<Record>;

template <class Record>
struct MbfSingle {
  std::size_t offset;
  float Record::*member;
  static constexpr std::size_t width = 4;
  void Decode(Bytes b, Record& r) const {
    r.*member = std::bit_cast<float>(MbfSingleBitsToFloat32Bits(GetU32(b, offset)));
  }
  constexpr void Blank(std::span<unsigned char> b) const { Fill(b, offset, width, 0); }
};
template <class Record>
MbfSingle(std::size_t, float Record::*) -> MbfSingle<Record>;

// `count` MBF doubles one after the other, into the start of an array member.
template <class Record, std::size_t N>
struct MbfDoubles {
  std::size_t offset, count;
  std::array<double, N> Record::*member;
  void Decode(Bytes b, Record& r) const {
    for (std::size_t i = 0; i < count; ++i)
      (r.*member)[i] = std::bit_cast<double>(MbfDoubleBitsToFloat64Bits(GetU64(b, offset + 8 * i)));
  }
  constexpr std::size_t Width() const { return 8 * count; }
  constexpr void Blank(std::span<unsigned char> b) const { Fill(b, offset, Width(), 0); }
};
template <class Record, std::size_t N>
MbfDoubles(std::size_t, std::size_t, std::array<double, N> Record::*) -> MbfDoubles<Record, N>;

}  // namespace velm::codec
