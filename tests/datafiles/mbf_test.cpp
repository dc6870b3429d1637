// The old number formats into IEEE, on a table of bit patterns whose IEEE results were worked
// out with exact fractions: the zero exponents, the smallest and largest exponents, the largest
// fractions with and without a carry into the exponent, and every value of the three bits a
// double drops, after a kept even and a kept odd fraction.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>

#include "datafiles/mbf.h"
#include "tools/mbf_encoder.h"

namespace velm {
namespace {

struct DoubleCase {
  std::uint64_t mbf, ieee;
  const char* what;
};

const DoubleCase kDoubles[] = {
    {0x00FFFFFFFFFFFFFF, 0x0000000000000000, "exponent 0, fraction set: +0"},
    {0x0080000000000000, 0x0000000000000000, "exponent 0, sign set: +0, not -0"},
    {0x8100000000000000, 0x3FF0000000000000, "1.0"},
    {0x8080000000000000, 0xBFE0000000000000, "-0.5"},
    {0x0100000000000000, 0x37F0000000000000, "exponent 1: 2^-128"},
    {0x0200000000000000, 0x3800000000000000, "exponent 2: 2^-127"},
    {0xFF00000000000000, 0x47D0000000000000, "exponent 255: 2^126"},
    {0xFF7FFFFFFFFFFFFF, 0x47E0000000000000, "exponent 255, largest fraction: carries to 2^127"},
    {0xFF7FFFFFFFFFFFFB, 0x47DFFFFFFFFFFFFF, "exponent 255, largest kept fraction, dropped 011: stays"},
    {0xFFFFFFFFFFFFFFFF, 0xC7E0000000000000, "negative, largest fraction: carries to -2^127"},
    {0x017FFFFFFFFFFFFF, 0x3800000000000000, "exponent 1, largest fraction: carries to 2^-127"},
    {0x017FFFFFFFFFFFF8, 0x37FFFFFFFFFFFFFF, "exponent 1, largest kept fraction, dropped 000"},
    // Kept fraction ...010 (even), dropped bits 000 to 111.
    {0x8100000000000010, 0x3FF0000000000002, "even, dropped 000"},
    {0x8100000000000011, 0x3FF0000000000002, "even, dropped 001"},
    {0x8100000000000012, 0x3FF0000000000002, "even, dropped 010"},
    {0x8100000000000013, 0x3FF0000000000002, "even, dropped 011"},
    {0x8100000000000014, 0x3FF0000000000002, "even, dropped 100: a half stays even"},
    {0x8100000000000015, 0x3FF0000000000003, "even, dropped 101"},
    {0x8100000000000016, 0x3FF0000000000003, "even, dropped 110"},
    {0x8100000000000017, 0x3FF0000000000003, "even, dropped 111"},
    // Kept fraction ...011 (odd).
    {0x8100000000000018, 0x3FF0000000000003, "odd, dropped 000"},
    {0x8100000000000019, 0x3FF0000000000003, "odd, dropped 001"},
    {0x810000000000001A, 0x3FF0000000000003, "odd, dropped 010"},
    {0x810000000000001B, 0x3FF0000000000003, "odd, dropped 011"},
    {0x810000000000001C, 0x3FF0000000000004, "odd, dropped 100: a half goes up to even"},
    {0x810000000000001D, 0x3FF0000000000004, "odd, dropped 101"},
    {0x810000000000001E, 0x3FF0000000000004, "odd, dropped 110"},
    {0x810000000000001F, 0x3FF0000000000004, "odd, dropped 111"},
};

struct SingleCase {
  std::uint32_t mbf, ieee;
  const char* what;
};

const SingleCase kSingles[] = {
    {0x00123456, 0x00000000, "exponent 0: +0"},
    {0x01800000, 0x00000000, "exponent 1, sign set: +0"},
    {0x02FFFFFF, 0x00000000, "exponent 2, largest fraction: +0"},
    {0x03000000, 0x00800000, "exponent 3: the smallest normal single"},
    {0x03FFFFFF, 0x80FFFFFF, "exponent 3, negative, largest fraction"},
    {0x81000000, 0x3F800000, "1.0"},
    {0x80800000, 0xBF000000, "-0.5"},
    {0x85280000, 0x41A80000, "21"},
    {0xFF7FFFFF, 0x7EFFFFFF, "exponent 255, largest fraction"},
    {0xFFFFFFFF, 0xFEFFFFFF, "exponent 255, negative, largest fraction"},
};

TEST(MbfDouble, BitPatterns) {
  for (const auto& c : kDoubles) {
    EXPECT_EQ(MbfDoubleBitsToFloat64Bits(c.mbf), c.ieee) << std::hex << c.mbf << ": " << c.what;
  }
}

TEST(MbfSingle, BitPatterns) {
  for (const auto& c : kSingles) {
    EXPECT_EQ(MbfSingleBitsToFloat32Bits(c.mbf), c.ieee) << std::hex << c.mbf << ": " << c.what;
  }
}

// The bytes as they stand in a file: exponent last, least significant fraction byte first.
TEST(MbfBytes, ReadLittleEndianFromTheRecord) {
  const unsigned char one[] = {0, 0, 0, 0, 0, 0, 0, 0x81};
  const unsigned char minus_half[] = {0, 0, 0, 0, 0, 0, 0x80, 0x80};
  const unsigned char zero_exponent[] = {1, 2, 3, 4, 5, 6, 0xFF, 0};
  const unsigned char twenty_one[] = {0, 0, 0x28, 0x85};
  const unsigned char small_exponent[] = {0xFF, 0xFF, 0xFF, 2};
  EXPECT_EQ(MbfDoubleToFloat64(one), 1.0);
  EXPECT_EQ(MbfDoubleToFloat64(minus_half), -0.5);
  EXPECT_EQ(std::bit_cast<std::uint64_t>(MbfDoubleToFloat64(zero_exponent)), 0u);
  EXPECT_EQ(MbfSingleToFloat32(twenty_one), 21.0f);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(MbfSingleToFloat32(small_exponent)), 0u);
}

// The sample generator's encoder against the reader: amounts in cents as the old package held
// them (55-bit fractions, rounded from the decimal value) come out as the double nearest to the
// MBF value, which the hardware's own long double to double conversion gives independently.
TEST(MbfBytes, TheSampleEncoderAndTheReaderAgree) {
  const unsigned char one[] = {0, 0, 0, 0, 0, 0, 0, 0x81};
  EXPECT_EQ(sample::MbfDoubleOf(1.0L), std::to_array(one));
  EXPECT_EQ(sample::MbfSingleOf(21.0f), (sample::MbfSingle{0, 0, 0x28, 0x85}));
  EXPECT_EQ(sample::MbfDoubleOf(0.0L), sample::MbfDouble{});
  for (long cents = -250000; cents <= 250000; cents += 997) {
    const long double value = static_cast<long double>(cents) / 100.0L;
    const sample::MbfDouble mbf = sample::MbfDoubleOf(value);
    EXPECT_EQ(MbfDoubleToFloat64(mbf), static_cast<double>(sample::MbfDoubleValue(value))) << cents;
  }
  for (float f : {1.0f, 23.0f, -7.5f, 32767.0f, 1e-30f}) {
    EXPECT_EQ(MbfSingleToFloat32(sample::MbfSingleOf(f)), f) << f;
  }
}

}  // namespace
}  // namespace velm
