// Every record type through its one codec, both ways and from its own table: bytes decoded and
// encoded again are the same bytes, and a record encoded and decoded again is the same record,
// field by field (numbers bit for bit). The layouts before 3.00 go through the samples' writer of
// old records and back through the conversion's reader.
#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

#include "datafiles/old_layouts.h"
#include "datafiles/system_file.h"
#include "datafiles/ytd_summary.h"
#include "support/datafile_fixtures.h"
#include "tools/old_records.h"

namespace velm::test {
namespace {

constexpr int kRounds = 300;

// What a member holds, bit for bit (a NaN equals itself).
std::string Held(const std::string& s) { return s; }
std::uint64_t Held(double d) { return std::bit_cast<std::uint64_t>(d); }
std::uint32_t Held(float f) { return std::bit_cast<std::uint32_t>(f); }
template <std::size_t N>
std::vector<std::uint64_t> Held(const std::array<double, N>& a) {
  std::vector<std::uint64_t> out;
  for (double d : a) out.push_back(Held(d));
  return out;
}

template <class Layout>
void ExpectSameRecord(const Layout& layout, const typename Layout::RecordType& want,
                      const typename Layout::RecordType& got) {
  layout.ForEach([&](const auto& f) {
    if constexpr (requires { f.member; }) {
      EXPECT_EQ(Held(got.*f.member), Held(want.*f.member)) << "the field at " << f.offset;
    }
  });
}

// A number MBF holds exactly: a 52-bit fraction and an exponent well inside its range, or 0.
double MbfExact(std::mt19937_64& gen) {
  if (gen() % 8 == 0) return 0;
  const double fraction = 1.0 + static_cast<double>(gen() >> 12) / 4503599627370496.0;  // 2^52
  const double v = std::ldexp(fraction, static_cast<int>(gen() % 200) - 100);
  return gen() % 2 ? -v : v;
}
float MbfExactSingle(std::mt19937_64& gen) {
  if (gen() % 8 == 0) return 0;
  const float fraction = 1.0f + static_cast<float>(gen() >> 41) / 8388608.0f;  // 2^23
  const float v = std::ldexp(fraction, static_cast<int>(gen() % 200) - 100);
  return gen() % 2 ? -v : v;
}

// A record with a value of its own in every member its layout holds: texts of exactly their
// width with bytes above 127, IEEE numbers of any bits (NaNs too), MBF numbers MBF holds, number
// texts a whole number their three characters hold.
template <class Layout>
typename Layout::RecordType RandomRecord(const Layout& layout, std::mt19937_64& gen) {
  using R = typename Layout::RecordType;
  R r;
  layout.ForEach(codec::Overloaded{
      [&](const codec::Text<R>& f) {
        std::string& text = r.*f.member;
        text.clear();
        for (std::size_t i = 0; i < f.width; ++i) text.push_back(static_cast<char>(32 + gen() % 224));
      },
      [&](const codec::Float64<R>& f) { r.*f.member = std::bit_cast<double>(std::uint64_t{gen()}); },
      [&](const codec::Float32<R>& f) {
        r.*f.member = std::bit_cast<float>(static_cast<std::uint32_t>(gen()));
      },
      [&]<std::size_t N>(const codec::Float64s<R, N>& f) {
        for (std::size_t i = 0; i < f.count; ++i)
          (r.*f.member)[i] = std::bit_cast<double>(std::uint64_t{gen()});
      },
      [&](const codec::NumberText<R>& f) {
        r.*f.member = static_cast<float>(static_cast<int>(gen() % 199) - 99);
      },
      [&](const codec::MbfDouble<R>& f) { r.*f.member = MbfExact(gen); },
      [&](const codec::MbfSingle<R>& f) { r.*f.member = MbfExactSingle(gen); },
      [&]<std::size_t N>(const codec::MbfDoubles<R, N>& f) {
        for (std::size_t i = 0; i < f.count; ++i) (r.*f.member)[i] = MbfExact(gen);
      },
      [](const auto&) {},  // a field no member holds
  });
  return r;
}

// Random bytes as the layout writes them: a Filler as spaces, the record number as given, a
// number text in its written form.
template <class Layout>
ByteString AsWritten(const Layout& layout, ByteString b, std::int16_t record_number) {
  using R = typename Layout::RecordType;
  layout.ForEach(codec::Overloaded{
      [&](const codec::Spaces& f) { b.replace(f.offset, f.width, std::string(f.width, ' ')); },
      [&](const codec::RecordNumber& f) {
        const auto u = static_cast<std::uint16_t>(record_number);
        b[f.offset] = static_cast<char>(u & 0xFF);
        b[f.offset + 1] = static_cast<char>(u >> 8);
      },
      [&](const codec::NumberText<R>& f) {
        b.replace(f.offset, f.width,
                  CategoryNumberToText(CategoryNumberFromText(b.substr(f.offset, f.width))));
      },
      [](const auto&) {},
  });
  return b;
}

template <class Layout>
void CheckRoundTrips(const Layout& layout, std::uint32_t seed) {
  std::mt19937_64 gen(seed);
  for (int round = 0; round < kRounds; ++round) {
    const auto number = static_cast<std::int16_t>(gen());
    const ByteString bytes = AsWritten(layout, RandomBytes(Layout::kLength, seed + round), number);
    ASSERT_EQ(AsString(layout.Encode(layout.Decode(AsBytes(bytes)), number)), bytes);
    const auto rec = RandomRecord(layout, gen);
    const auto encoded = layout.Encode(rec, number);
    ExpectSameRecord(layout, rec, layout.Decode(encoded));
    EXPECT_EQ(layout.Encode(layout.Decode(encoded), number), encoded);
  }
}

TEST(RecordCodec, EveryLayoutRoundTrips) {
  CheckRoundTrips(kSystemLayout, 1);
  CheckRoundTrips(kCustomerLayout, 2);
  CheckRoundTrips(kTransactionLayout, 3);
  CheckRoundTrips(kSummaryCategoryLayout, 4);
  CheckRoundTrips(kTransCategoryLayout, 5);
  CheckRoundTrips(kYtdSummaryLayout, 6);
}

// An old record written by the samples from a record, read back by the conversion's reader:
// the same record, and written again the same bytes.
template <class Layout, class Encode>
void CheckOldRoundTrips(const Layout& layout, std::uint32_t seed, Encode encode) {
  std::mt19937_64 gen(seed);
  for (int round = 0; round < kRounds; ++round) {
    const auto rec = RandomRecord(layout, gen);
    const auto bytes = encode(rec);
    const auto decoded = layout.Decode(bytes);
    ExpectSameRecord(layout, rec, decoded);
    EXPECT_EQ(AsString(encode(decoded)), AsString(bytes));
  }
}

TEST(RecordCodec, EveryOldLayoutRoundTripsThroughMbf) {
  using namespace sample;
  CheckOldRoundTrips(kOldSystemLayout, 11, [](const SystemRecord& r) { return EncodeOldSystemRecord(r); });
  CheckOldRoundTrips(kOldCustomerLayout, 12, [](const CustomerRecord& r) { return EncodeOldCustomer(r); });
  CheckOldRoundTrips(kOldSummaryCategoryLayout, 13,
                     [](const SummaryCategoryRecord& r) { return EncodeOldSummaryCategory(r); });
  CheckOldRoundTrips(kOldTransCategoryLayout, 14, [](const TransCategoryRecord& r) {
    return EncodeOldTransCategory(r, CategoryNumberToText(r.CategoryNumberText));
  });
  CheckOldRoundTrips(kOldTransactionLayout, 15,
                     [](const TransactionRecord& r) { return EncodeOldTransaction(r, 0x0102); });
  CheckOldRoundTrips(kOldYtdSummaryLayout, 16,
                     [](const YtdSummaryRecord& r) { return EncodeOldYtdSummary(r); });
}

// What a record reads as where the file has no bytes, from the same tables: spaces in the
// texts, zero bytes in the numbers.
TEST(RecordCodec, BlankRecordsAreSpacesAndZeroNumbers) {
  const auto zeros = [](std::size_t n) { return ByteString(n, '\0'); };
  ByteString transaction(kTransactionRecordLength, ' ');
  for (std::size_t at : {82u, 90u, 102u}) transaction.replace(at, 8, zeros(8));
  for (std::size_t at : {98u, 110u}) transaction.replace(at, 4, zeros(4));
  transaction.replace(20, 2, zeros(2));
  EXPECT_EQ(AsString(BlankTransactionBytes()), transaction);
  EXPECT_EQ(AsString(BlankOldTransactionBytes()), transaction);  // MBF zero is zero bytes too
  ByteString category(kTransCategoryRecordLength, ' ');
  for (std::size_t at : {30u, 59u, 67u}) category.replace(at, 8, zeros(8));
  category.replace(55, 4, zeros(4));
  EXPECT_EQ(AsString(BlankTransCategoryBytes()), category);
  EXPECT_EQ(AsString(BlankOldTransCategoryBytes()), category.substr(0, kOldTransCategoryRecordLength));
}

}  // namespace
}  // namespace velm::test
