// Random bytes through every record codec: nothing crashes or reaches undefined behaviour,
// and every field that is carried comes back byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "support/datafile_fixtures.h"

namespace velm::test {
namespace {

constexpr int kRounds = 3000;

// The same bytes except where `from`..`from + n` holds `with`.
ByteString With(ByteString b, std::size_t from, std::string_view with) {
  b.replace(from, with.size(), with);
  return b;
}

void CheckCategory(float v) {
  const auto index = CategoryIndex(v);
  if (index) {
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_LE(std::fabs(static_cast<double>(v) - *index), 0.5) << v;
  } else {
    EXPECT_TRUE(!std::isfinite(v) || std::fabs(v) > 32767) << v;
  }
}

TEST(CodecFuzz, RandomRecordsComeBackAsTheyWere) {
  std::mt19937 gen(20240611);
  const std::string number_chars = " 0123456789.-+A\x82";
  for (int round = 0; round < kRounds; ++round) {
    const auto seed = static_cast<std::uint32_t>(gen());

    const ByteString c = RandomBytes(302, seed);
    EXPECT_EQ(AsString(EncodeCustomer(DecodeCustomer(AsBytes(c)))), With(c, 278, std::string(24, ' ')));

    const ByteString t = RandomBytes(117, seed + 1);
    const TransactionRecord tr = DecodeTransaction(AsBytes(t));
    EXPECT_EQ(AsString(EncodeTransaction(tr, 0x2A01)), With(t, 20, "\x01\x2A"));
    CheckCategory(tr.SummaryCategory);
    CheckCategory(tr.TransCategory);

    const ByteString s = RandomBytes(29, seed + 2);
    EXPECT_EQ(AsString(EncodeSummaryCategory(DecodeSummaryCategory(AsBytes(s)))), s);

    // The number text half the time from characters a number is made of.
    ByteString k = RandomBytes(201, seed + 3);
    if (round % 2) {
      for (std::size_t i = 52; i < 55; ++i) k[i] = number_chars[gen() % number_chars.size()];
    }
    const TransCategoryRecord kr = DecodeTransCategory(AsBytes(k));
    const ByteString written = AsString(EncodeTransCategory(kr));
    EXPECT_EQ(written.substr(0, 52), k.substr(0, 52));
    EXPECT_EQ(written.substr(55, 22), k.substr(55, 22));
    EXPECT_EQ(written.substr(77), std::string(124, ' '));
    // Whatever the text held, the value read is the value written.
    EXPECT_EQ(CategoryNumberFromText(written.substr(52, 3)), kr.CategoryNumberText)
        << '[' << k.substr(52, 3) << ']';
  }
}

TEST(CodecFuzz, EveryNumberTextOfNumberCharactersKeepsItsValue) {
  // All 3-character texts of these characters: the written form reads back as the same value,
  // and writing that form again changes nothing.
  const std::string chars = " 0123456789.-+A";
  for (char a : chars) {
    for (char b : chars) {
      for (char c : chars) {
        const std::string text{a, b, c};
        const float v = CategoryNumberFromText(text);
        const std::string written = CategoryNumberToText(v);
        ASSERT_EQ(written.size(), 3u);
        EXPECT_EQ(CategoryNumberFromText(written), v) << '[' << text << "] -> [" << written << ']';
        EXPECT_EQ(CategoryNumberToText(CategoryNumberFromText(written)), written) << '[' << text << ']';
      }
    }
  }
}

}  // namespace
}  // namespace velm::test
