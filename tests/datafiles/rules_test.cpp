// The rules the records carry: the customer key and its order, the status flags, the number
// held as text in a transaction category and the conversion of a category to an index.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/datafile_fixtures.h"

namespace velm::test {
namespace {

TEST(CustomerKey, DropsEverySpaceAndKeepsTheRest) {
  const std::pair<std::string, std::string> cases[] = {
      {"A B 12      ", "AB12"}, {std::string(12, ' '), ""}, {" ACME       ", "ACME"},
      {"M\x81LLER  2   ", "M\x81LLER2"}, {"a-b.c/d     ", "a-b.c/d"},
  };
  for (const auto& [id, key] : cases) EXPECT_EQ(CustomerKey(id), key) << '[' << id << ']';
}

TEST(CustomerKey, OrdersByUnsignedBytesWithAPrefixFirst) {
  // Each key sorts before the next: the empty key first, a prefix before its extensions,
  // capitals before small letters, bytes above 127 after all of them.
  const std::vector<std::string> ascending = {
      "", "0", "9", "A", "AB", "AB12", "AB2", "B", "Z", "a", "z", "\x7f", "\x80", "\x82", "\xff",
  };
  for (std::size_t i = 0; i + 1 < ascending.size(); ++i) {
    EXPECT_LT(ascending[i], ascending[i + 1]) << i;
    EXPECT_FALSE(ascending[i + 1] < ascending[i]) << i;
  }
  std::vector<std::string> shuffled = ascending;
  std::reverse(shuffled.begin(), shuffled.end());
  std::sort(shuffled.begin(), shuffled.end());
  EXPECT_EQ(shuffled, ascending);
}

TEST(CustomerRecordRules, TotalAccountAddsChargesBalanceAndPastDueOnly) {
  CustomerRecord r = SampleCustomer("A");
  r.Charges = 100.25;
  r.PresentBalance = 50;
  r.PastDue = 10;
  r.Payments = 999;
  r.Ytd = 5;
  r.LastPayment = 7;
  EXPECT_EQ(TotalAccount(r), 160.25);
}

TEST(TransactionFlags, OnlyTheOneCharacterCounts) {
  struct Case {
    const char* flag;
    bool holds;  // "0" holds; anything else, a letter or a space included, does not
  };
  const Case cases[] = {{"0", true}, {"1", false}, {"N", false}, {"Y", false}, {" ", false}, {"\x80", false}};
  for (const auto& c : cases) {
    TransactionRecord r = SampleTransaction("A");
    r.Billed = r.Deleted = c.flag;
    r.Posted = c.flag;
    EXPECT_EQ(IsBilled(r), c.holds) << '[' << c.flag << ']';
    EXPECT_EQ(IsDeleted(r), c.holds) << '[' << c.flag << ']';
  }
  // Not posted only on "1": a space, a letter or a "0" is posted.
  const std::pair<const char*, bool> posted[] = {{"1", false}, {"0", true}, {" ", true}, {"N", true}};
  for (auto [flag, is_posted] : posted) {
    TransactionRecord r = SampleTransaction("A");
    r.Posted = flag;
    EXPECT_EQ(IsNotPosted(r), !is_posted) << '[' << flag << ']';
  }
  // As read from a file: posted, not billed, live is the one UNPOST takes back out.
  const TransactionRecord rec =
      DecodeTransaction(AsBytes(AsString(EncodeTransaction(SampleTransaction("A"), 1))));
  EXPECT_FALSE(IsNotPosted(rec));
  EXPECT_FALSE(IsBilled(rec));
  EXPECT_FALSE(IsDeleted(rec));
}

TEST(CategoryNumberText, ReadsTheNumberAndWritesItsShortFormWithASignPlace) {
  struct Case {
    const char* stored;
    float value;
    const char* written;
  };
  const Case cases[] = {
      {" 12", 12, " 12"},
      {"12 ", 12, " 12"},
      {"   ", 0, " 0 "},
      {"5  ", 5, " 5 "},
      {"  5", 5, " 5 "},
      {"-5 ", -5, "-5 "},
      {"-99", -99, "-99"},
      {"007", 7, " 7 "},
      {"+7 ", 7, " 7 "},
      {"-0 ", 0, " 0 "},
      // Three digits leave no room for the sign place, so the space goes and the value stays.
      {"100", 100, "100"},
      {"999", 999, "999"},
      {" .5", 0.5f, " .5"},
      {"-.5", -0.5f, "-.5"},
      {"1.5", 1.5f, "1.5"},
      {".25", 0.25f, ".25"},
      {"1. ", 1, " 1 "},
      // Not a plain number: it ends at the first character that cannot continue it.
      {"1A ", 1, " 1 "},
      {"1 2", 1, " 1 "},
      {"1.2.", 1.2f, "1.2"},
      {"A1 ", 0, " 0 "},
      {"- 5", 0, " 0 "},
      {"-  ", 0, " 0 "},
      {"...", 0, " 0 "},
      {"\x82\x82\x82", 0, " 0 "},
      {"1E2", 1, " 1 "},
  };
  for (const auto& c : cases) {
    const float v = CategoryNumberFromText(c.stored);
    EXPECT_EQ(v, c.value) << '[' << c.stored << ']';
    EXPECT_EQ(CategoryNumberToText(v), c.written) << '[' << c.stored << ']';
  }
}

TEST(CategoryNumberText, ValuesNoReadGivesAreCutToThreeCharacters) {
  const std::pair<float, const char*> cases[] = {
      {1000, " 10"}, {-100, "-10"}, {0.125f, " .1"}, {123456, " 12"},
      {std::numeric_limits<float>::quiet_NaN(), " 0 "}, {std::numeric_limits<float>::infinity(), " 0 "},
      {-std::numeric_limits<float>::infinity(), " 0 "}, {-0.0f, " 0 "},
  };
  for (auto [v, text] : cases) EXPECT_EQ(CategoryNumberToText(v), text) << v;
}

TEST(CategoryIndex, RoundsHalvesToEvenAndRefusesWhatNoIndexCanHold) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::pair<float, std::optional<int>> cases[] = {
      {1, 1},       {23, 23},       {0.5f, 0},        {1.5f, 2},         {2.5f, 2},           {22.5f, 22},
      {23.5f, 24},  {-0.5f, 0},     {-1.5f, -2},      {32767, 32767},    {32767.5f, std::nullopt},
      {-32768, -32768}, {-32768.5f, -32768}, {-32769, std::nullopt}, {1e10f, std::nullopt},
      {-1e30f, std::nullopt}, {nan, std::nullopt}, {inf, std::nullopt}, {-inf, std::nullopt},
  };
  for (auto [v, want] : cases) EXPECT_EQ(CategoryIndex(v), want) << v;
}

}  // namespace
}  // namespace velm::test
