// MBF to IEEE, on the bit patterns: the sign and fraction move to their IEEE places and the
// exponent is re-biased (MBF 129 is 2^0; IEEE's bias is 1023 for doubles and 127 for singles).
#include "datafiles/mbf.h"

#include <bit>

namespace velm {
namespace {

constexpr int kMbfBias = 129;
constexpr std::uint64_t kFraction52 = (std::uint64_t{1} << 52) - 1;

}  // namespace

std::uint64_t MbfDoubleBitsToFloat64Bits(std::uint64_t mbf) {
  const std::uint64_t exponent = mbf >> 56;
  if (exponent == 0) return 0;
  const std::uint64_t sign = (mbf >> 55) & 1;
  const std::uint64_t fraction55 = mbf & ((std::uint64_t{1} << 55) - 1);
  std::uint64_t fraction = fraction55 >> 3;
  const std::uint64_t dropped = fraction55 & 7;
  // Nearest, and an exact half (binary 100) only up to an even fraction.
  if (dropped > 4 || (dropped == 4 && (fraction & 1) != 0)) ++fraction;
  // 1.111...1 rounded up is 10.000...0: the exponent takes the carry. MBF exponents 1 to 255
  // become 895 to 1150, all of them normal IEEE exponents.
  std::uint64_t ieee_exponent = exponent - kMbfBias + 1023;
  if (fraction > kFraction52) {
    fraction = 0;
    ++ieee_exponent;
  }
  return (sign << 63) | (ieee_exponent << 52) | fraction;
}

std::uint32_t MbfSingleBitsToFloat32Bits(std::uint32_t mbf) {
  const std::uint32_t exponent = mbf >> 24;
  // Exponent 2 would be IEEE's exponent 0, a subnormal; below it there is none.
  if (exponent <= 2) return 0;
  const std::uint32_t sign = (mbf >> 23) & 1;
  const std::uint32_t fraction = mbf & ((std::uint32_t{1} << 23) - 1);
  return (sign << 31) | ((exponent - kMbfBias + 127) << 23) | fraction;
}

double MbfDoubleToFloat64(codec::Bytes bytes) {
  return std::bit_cast<double>(MbfDoubleBitsToFloat64Bits(codec::GetU64(bytes, 0)));
}

float MbfSingleToFloat32(codec::Bytes bytes) {
  return std::bit_cast<float>(MbfSingleBitsToFloat32Bits(codec::GetU32(bytes, 0)));
}

}  // namespace velm
