// The master's keys as velm-check holds them: a packed key orders and reads back as the
// CustomerKey it packs, and the set finds every key put in (short, long, with a zero byte, the
// empty one), keeps a key put in twice once, and grows past the room it was made with.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "datafiles/customer_file.h"
#include "tools/books/key_set.h"

namespace velm::books {
namespace {

// Ids as a master's 12-byte field may hold them, padded with spaces: usual ones, spaces
// within, bytes above 127, a zero byte, 9 to 12 bytes, prefixes of each other, and none at all.
const std::vector<std::string>& Ids() {
  static const std::vector<std::string> ids = [] {
    std::vector<std::string> v = {
        "ACME",         "ACM",          "ACME0001",     "ACME00010",   " A C M E",     "Z",
        "\x80",         "\xff",         "\xff\xff",     "a",           "0",            "00000000",
        "000000000",    "ABCDEFGHIJKL", "ABCDEFGHIJK",  "A          B", "\x01",         "ABCDEFGH\xff",
        "ABCDEFGH\x01", std::string("A\0B", 3),        std::string("\0", 1),         std::string(8, '\0'),
        ""};
    for (std::string& id : v) id.resize(12, ' ');
    return v;
  }();
  return ids;
}

TEST(KeySet, APackedKeyOrdersAndReadsBackAsItsCustomerKey) {
  for (const std::string& a : Ids()) {
    const std::string key_a = CustomerKey(a);
    EXPECT_EQ(PackKey(a).Bytes(), key_a) << a;
    for (const std::string& b : Ids()) {
      const std::string key_b = CustomerKey(b);
      // CustomerKey's strings compare their bytes as unsigned values, a prefix first.
      const int by_bytes =
          std::lexicographical_compare(
              key_a.begin(), key_a.end(), key_b.begin(), key_b.end(),
              [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); })
              ? -1
          : key_a == key_b ? 0
                           : 1;
      const auto packed = PackKey(a) <=> PackKey(b);
      const int by_pairs = packed < 0 ? -1 : packed == 0 ? 0 : 1;
      EXPECT_EQ(by_pairs, by_bytes) << "\"" << a << "\" against \"" << b << "\"";
    }
  }
}

TEST(KeySet, OnlyAUsualKeyHasAShortCode) {
  EXPECT_NE(ShortCode(PackKey("ACME0001")), 0u);
  EXPECT_NE(ShortCode(PackKey("\xff")), 0u);
  EXPECT_EQ(ShortCode(PackKey("ACME00010")), 0u);  // longer than 8 bytes
  EXPECT_EQ(ShortCode(PackKey(std::string("A\0B", 3))), 0u);
  EXPECT_EQ(ShortCode(PackKey("")), 0u);
  EXPECT_EQ(ShortCode(PackKey("   ")), 0u);
}

TEST(KeySet, FindsWhatWasPutInAndNothingElseWhicheverWayItCame) {
  // Every other id put in, one at a time and all at once; the rest must not be found.
  std::vector<PackedKey> in, out;
  for (std::size_t i = 0; i < Ids().size(); ++i) (i % 2 == 0 ? in : out).push_back(PackKey(Ids()[i]));
  // Ids that pack to the same key as one put in are found too.
  std::erase_if(out, [&](const PackedKey& k) { return std::find(in.begin(), in.end(), k) != in.end(); });
  ASSERT_FALSE(out.empty());
  KeySet one_by_one(0), all_at_once(in.size());
  for (const PackedKey& k : in) one_by_one.Insert(k);
  all_at_once.InsertAll(in);
  for (const KeySet* set : {&one_by_one, &all_at_once}) {
    std::vector<bool> found;
    set->ContainsAll(in, found);
    EXPECT_EQ(found, std::vector<bool>(in.size(), true));
    set->ContainsAll(out, found);
    EXPECT_EQ(found, std::vector<bool>(out.size(), false));
    for (const PackedKey& k : in) EXPECT_TRUE(set->Contains(k)) << k.Bytes();
    for (const PackedKey& k : out) EXPECT_FALSE(set->Contains(k)) << k.Bytes();
  }
  // Nothing is found in an empty set, the empty key included.
  const KeySet empty(10);
  EXPECT_FALSE(empty.Contains(PackKey("")));
  EXPECT_FALSE(empty.Contains(PackKey("ACME")));
}

TEST(KeySet, AKeyPutInTwiceIsKeptOnce) {
  KeySet keys(4);
  const std::vector<PackedKey> twice = {PackKey("ACME"), PackKey("A C M E"), PackKey("ABCDEFGHIJ"),
                                        PackKey("ABCDEFGHIJ"), PackKey(""), PackKey("  ")};
  keys.InsertAll(twice);
  keys.Insert(PackKey("ACME "));
  EXPECT_EQ(keys.Size(), 3u);
}

// A master may hold the 32,767 records a record number reaches, a check past that; the set was
// made with room for fewer, and grows.
TEST(KeySet, ManyKeysShortAndLongAreAllFoundPastTheRoomItWasMadeWith) {
  constexpr int kMany = 100000;
  std::vector<PackedKey> keys, others;
  for (int i = 0; i < kMany; ++i) {
    const std::string n = std::to_string(i);
    keys.push_back(PackKey(i % 3 == 0 ? "LONGID" + n : "C" + n));  // a third longer than 8 bytes
    others.push_back(PackKey(i % 3 == 0 ? "LONGIX" + n : "D" + n));
  }
  KeySet set(1000);
  for (std::size_t at = 0; at < keys.size(); at += 4096) {
    set.InsertAll(
        std::span<const PackedKey>(keys).subspan(at, std::min<std::size_t>(4096, keys.size() - at)));
  }
  EXPECT_EQ(set.Size(), static_cast<std::size_t>(kMany));
  std::vector<bool> found;
  set.ContainsAll(keys, found);
  EXPECT_EQ(std::count(found.begin(), found.end(), true), kMany);
  set.ContainsAll(others, found);
  EXPECT_EQ(std::count(found.begin(), found.end(), true), 0);
}

}  // namespace
}  // namespace velm::books
