// The MBF encoder: the significand rounded to 56 bits (the leading 1 and 55 fraction bits) in
// long double arithmetic under the default rounding mode, then laid out exponent last.
#include "tools/mbf_encoder.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace velm::sample {
namespace {

constexpr long double kTwo55 = 36028797018963968.0L;  // 2^55

struct Rounded {
  bool zero = true;
  bool negative = false;
  int exponent = 0;        // the MBF exponent byte, 1 to 255
  std::uint64_t fraction = 0;  // 55 bits
};

Rounded Round55(long double value) {
  Rounded r;
  if (!std::isfinite(value) || value == 0) return r;
  int e = 0;
  const long double frac = std::frexp(std::fabs(value), &e);  // [0.5, 1): value = frac * 2^e
  long double m = std::nearbyint(std::ldexp(frac, 56));      // [2^55, 2^56]
  if (m == 2 * kTwo55) {
    m = kTwo55;
    ++e;
  }
  // value = 1.fraction * 2^(e - 1), and MBF's 2^0 is exponent 129.
  const int exponent = e + 128;
  if (exponent < 1 || exponent > 255) return r;
  r.zero = false;
  r.negative = value < 0;
  r.exponent = exponent;
  r.fraction = static_cast<std::uint64_t>(m - kTwo55);
  return r;
}

}  // namespace

MbfDouble MbfDoubleOf(long double value) {
  MbfDouble out{};
  const Rounded r = Round55(value);
  if (r.zero) return out;
  const std::uint64_t bits = (static_cast<std::uint64_t>(r.exponent) << 56) |
                             (static_cast<std::uint64_t>(r.negative) << 55) | r.fraction;
  for (std::size_t i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
  return out;
}

long double MbfDoubleValue(long double value) {
  const Rounded r = Round55(value);
  if (r.zero) return 0;
  const long double magnitude =
      std::ldexp(static_cast<long double>(r.fraction) + kTwo55, r.exponent - 129 - 55);
  return r.negative ? -magnitude : magnitude;
}

MbfSingle MbfSingleOf(float value) {
  MbfSingle out{};
  const std::uint32_t ieee = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t exponent = (ieee >> 23) & 0xFF;
  // IEEE exponents 1 to 253 are MBF's 3 to 255; zero, subnormals and the largest stay zero.
  if (exponent == 0 || exponent > 253) return out;
  const std::uint32_t bits = ((exponent + 2) << 24) | (((ieee >> 31) & 1) << 23) | (ieee & 0x7FFFFF);
  for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(bits >> (8 * i));
  return out;
}

}  // namespace velm::sample
