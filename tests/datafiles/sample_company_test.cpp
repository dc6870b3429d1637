// The sample companies: what velm-sample writes is read back through the programs' own
// routines, from the system file to the last transaction.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "datafiles/record_count.h"
#include "console/system_gate.h"
#include "support/datafile_fixtures.h"
#include "tools/old_sample_company.h"
#include "tools/sample_company.h"

namespace velm::test {
namespace {

using sample::SampleCompany;

// Looks the file up by its exact path, with forward slashes. A missing path fails the test but
// still returns a reference, to one static empty string, so the caller can go on. Otherwise the
// reference points into the company passed in, which must outlive its use.
const ByteString& FileOf(const SampleCompany& company, const std::string& path) {
  for (const auto& f : company) {
    if (f.path == path) return f.bytes;
  }
  ADD_FAILURE() << "no " << path;
  static const ByteString none;
  return none;
}

// Keys come in file order, unsorted, so the caller can judge the order the master was written in.
// A partial record at the end is left out.
std::vector<std::string> KeysOf(const ByteString& master) {
  std::vector<std::string> keys;
  for (std::size_t at = 0; at + kCustomerRecordLength <= master.size(); at += kCustomerRecordLength) {
    keys.push_back(CustomerKey(DecodeCustomer(AsBytes(master).subspan(at)).Id));
  }
  return keys;
}

// Equal neighbours fail too, so this also proves the keys unique. An empty or single-key list
// passes. The ASSERT leaves only this helper, and the calling test goes on. The number shown is
// the later record of the pair, counted from 1.
void ExpectStrictlyAscending(const std::vector<std::string>& keys) {
  for (std::size_t i = 1; i < keys.size(); ++i) ASSERT_LT(keys[i - 1], keys[i]) << "record " << i + 1;
}

// Sorts a summary category into one of the classes the coverage check counts, or -1 when it has no
// index or the table does not hold it. The category is rounded first: 20.5 becomes 20 and falls in
// class 1, while 21.5 becomes 22 and falls in class 3.
int ClassOf(float category) {
  const auto c = CategoryIndex(category);
  if (!c || !SummaryTable::Holds(*c)) return -1;
  return *c <= 6 ? 0 : *c <= 20 ? 1 : *c - 19;  // 1-6, 7-20, 21, 22, 23
}

TEST(SampleCompany, SmallCompanyReadsBackThroughTheProgramsRoutines) {
  VirtualMachine vm;
  std::string error;
  ASSERT_TRUE(sample::WriteCompany(vm.dir.path().string(), sample::SmallCompany(), error)) << error;
  Kit kit(vm.machine);
  kit.ErrorTrap();
  const SystemFile sys = LoadSystemFile(kit);
  // An ASSERT, because every file name below is built from this prefix.
  ASSERT_EQ(sys.DataPathPrefix, "DATA\\");
  EXPECT_EQ(kit.MonoFlag, kFalse);
  EXPECT_EQ(kit.CurrencySymbol, "$ ");
  EXPECT_EQ(sys.CustomerWordUpper, "CUSTOMER");

  auto master = vm.host_files.Open(CustomerFileName(sys.DataPathPrefix), OpenMode::RandomReadOnly);
  ASSERT_TRUE(master);
  const long customers = CustomerCount(*master);
  EXPECT_EQ(customers, 12);
  std::vector<std::string> keys;
  bool inner_space = false;
  bool high_letter = false;
  for (long n = 1; n <= customers; ++n) {
    const auto c = ReadCustomer(*master, n);
    keys.push_back(c.key);
    // Cuts the padding so that only a space between characters counts: "A B 12" padded to 12
    // places keeps its first 6. For a blank Id, npos + 1 wraps to 0 and the result is empty.
    const std::string id = c.record.Id.substr(0, c.record.Id.find_last_not_of(' ') + 1);
    inner_space |= id.find(' ') != std::string::npos;
    // The bytes are taken as unsigned because a plain char may be signed, and then 0x81 would be
    // negative and never above 127.
    for (unsigned char ch : c.record.Name) high_letter |= ch > 127;
  }
  master->Close();
  ExpectStrictlyAscending(keys);
  EXPECT_TRUE(inner_space);
  EXPECT_TRUE(high_letter);

  const auto summary = ReadSummaryTable(kit.files, sys.DataPathPrefix);
  ASSERT_TRUE(summary.found.There());
  EXPECT_EQ(summary.table[kSalesTaxCategory].SummaryName, "SALES TAX           ");
  EXPECT_EQ(summary.table[kAppliedCreditsCategory].SummaryName, "APPLIED CREDITS     ");
  EXPECT_EQ(
      FileThere(vm.dir.File("DATA/SUMMARY.CAT")) ? ReadBytes(vm.dir.File("DATA/SUMMARY.CAT")).size() : 0,
      667u);

  auto cats = vm.host_files.Open(TransCategoryFileName(sys.DataPathPrefix), OpenMode::RandomReadOnly);
  ASSERT_TRUE(cats);
  const long categories = RecordCount(*cats, kTransCategoryRecordLength);
  EXPECT_GE(categories, 5);
  cats->Close();

  // Every class of summary category in every posted, billed and deleted state, each
  // transaction's customer in the master and its category in TRANS.CAT.
  std::set<std::pair<int, int>> seen;
  const std::set<std::string> known(keys.begin(), keys.end());
  const std::vector<std::string> files = {"JAN", "FEB", "MAR"};
  for (const auto& base : files) {
    const std::string name = TransactionFileName(sys.DataPathPrefix, base);
    ASSERT_TRUE(kit.ExistenceTest(name).There()) << name;
    const long count = TransactionCount(vm.host_files, name);
    EXPECT_GT(count, 0);
    for (long n = 1; n <= count; ++n) {
      const auto t = ReadTransaction(vm.host_files, name, static_cast<std::int16_t>(n));
      EXPECT_TRUE(known.count(CustomerKey(t.CustomerId))) << base << " " << n;
      const int cls = ClassOf(t.SummaryCategory);
      ASSERT_GE(cls, 0) << base << " " << n;
      // Categories 21 and 22 are exempt from the TRANS.CAT check; category 23 is not.
      if (cls != 2 && cls != 3) {
        // The transaction category is a record number in TRANS.CAT, counted from 1, so the record
        // count is itself a valid value.
        const auto m = CategoryIndex(t.TransCategory);
        EXPECT_TRUE(m && *m >= 1 && *m <= categories) << base << " " << n;
      }
      // The flag routines give an answer for other characters too (a space reads as posted and not
      // billed), so a stray value would pass unnoticed below.
      for (const auto* flag : {&t.Posted, &t.Billed, &t.Deleted}) EXPECT_TRUE(*flag == "0" || *flag == "1");
      // Packs the three states into 0 to 7: posted adds 1, billed 2, deleted 4. A posted, billed,
      // live transaction gives 3.
      seen.insert({cls, (IsNotPosted(t) ? 0 : 1) | (IsBilled(t) ? 2 : 0) | (IsDeleted(t) ? 4 : 0)});
    }
  }
  // The set drops repeats, so one combination that never occurs leaves 39 instead of 40.
  EXPECT_EQ(seen.size(), 5u * 8u);
}

TEST(SampleCompany, LargeCompanyHoldsAsManyCustomersAndTransactionsInKeyOrder) {
  // The empty company, the smallest one with a record, and the largest count a signed 16-bit
  // record number can reach.
  for (int n : {0, 1, 32767}) {
    const SampleCompany company = sample::LargeCompany(n);
    const ByteString& master = FileOf(company, "DATA/CUSTOMER.MAS");
    const ByteString& bulk = FileOf(company, "DATA/BULK.TRN");
    ASSERT_EQ(master.size(), static_cast<std::size_t>(n) * kCustomerRecordLength);
    // The loop over the transactions has no check for a partial record and relies on this exact
    // size.
    ASSERT_EQ(bulk.size(), static_cast<std::size_t>(n) * kTransactionRecordLength);
    EXPECT_EQ(RecordCount(static_cast<std::int64_t>(master.size()), kCustomerRecordLength), n);
    const auto keys = KeysOf(master);
    ExpectStrictlyAscending(keys);
    for (std::size_t at = 0; at < bulk.size(); at += kTransactionRecordLength) {
      const auto t = DecodeTransaction(AsBytes(bulk).subspan(at));
      // The binary search needs the ascending order checked just above.
      ASSERT_TRUE(std::binary_search(keys.begin(), keys.end(), CustomerKey(t.CustomerId)))
          << at / kTransactionRecordLength + 1;
      // The 16-bit number at offset 20 of each transaction is its own record number: the third
      // record, at twice the record length, holds 3.
      ASSERT_EQ(codec::GetInt16(AsBytes(bulk), at + 20),
                static_cast<std::int16_t>(at / kTransactionRecordLength + 1));
    }
    EXPECT_EQ(FileOf(company, "DATA/SUMMARY.CAT").size(), 667u);
  }
}

// Every file a company has: the system file, the master, both category files, the year-to-date
// summary, and each transaction file with its summary file; the summaries hold the amounts of
// their files' posted transactions, the sales tax in category 21.
TEST(SampleCompany, EachSampleHasEveryFileACompanyHas) {
  const struct {
    const char* name;
    SampleCompany company;
    std::size_t ytd_length;
    std::vector<std::string> months;
  } samples[] = {{"3.00", sample::SmallCompany(), kYtdSummaryRecordLength, {"JAN", "FEB", "MAR"}},
                 {"large", sample::LargeCompany(40), kYtdSummaryRecordLength, {"BULK"}},
                 {"before 3.00", sample::OldCompany(), kOldYtdSummaryRecordLength, {"JAN", "FEB"}}};
  for (const auto& s : samples) {
    SCOPED_TRACE(s.name);
    std::set<std::string> want = {"VELM.SYS", "DATA/CUSTOMER.MAS", "DATA/SUMMARY.CAT", "DATA/TRANS.CAT",
                                  "DATA/VELM.SUM"};
    for (const auto& m : s.months) {
      want.insert("DATA/" + m + ".TRN");
      want.insert("DATA/" + m + ".BSM");
    }
    std::set<std::string> have;
    for (const auto& f : s.company) have.insert(f.path);
    // Comparing whole sets makes an unexpected file fail as well as a missing one.
    EXPECT_EQ(have, want);
    EXPECT_EQ(FileOf(s.company, "DATA/VELM.SUM").size(), s.ytd_length);
    for (const auto& m : s.months) {
      EXPECT_EQ(FileOf(s.company, "DATA/" + m + ".BSM").size(), s.ytd_length) << m;
    }
  }
  // The 3.00 summary files, worked out anew from the transaction files.
  const SampleCompany company = sample::SmallCompany();
  for (const char* m : {"JAN", "FEB", "MAR"}) {
    const ByteString& trn = FileOf(company, std::string("DATA/") + m + ".TRN");
    std::array<double, kYtdTotalCount> want{};
    for (std::size_t at = 0; at + kTransactionRecordLength <= trn.size(); at += kTransactionRecordLength) {
      const TransactionRecord t = DecodeTransaction(AsBytes(trn).subspan(at));
      // Only the posted flag decides; billed and deleted transactions count in the totals as well.
      if (IsNotPosted(t)) continue;
      // Category 1 is slot 0. The tax is added apart from the amount: 100 with 5 tax in category 3
      // puts 100 in slot 2 and 5 in slot 20.
      want[static_cast<std::size_t>(*CategoryIndex(t.SummaryCategory) - 1)] += t.Amount;
      want[kSalesTaxCategory - 1] += t.SalesTax;
    }
    const ByteString& bsm_bytes = FileOf(company, std::string("DATA/") + m + ".BSM");
    const YtdSummaryRecord bsm = DecodeYtdSummary(AsBytes(bsm_bytes));
    for (std::size_t c = 0; c < kYtdTotalCount; ++c) {
      // Half a cent of tolerance, since sums of doubles can differ in their last bits.
      EXPECT_NEAR(bsm.YtdTotal[c], want[c], 0.005) << m << " " << c + 1;
    }
    // Without this, a month with no applied credits would match as 0 against 0 and prove nothing.
    EXPECT_NE(bsm.YtdTotal[kAppliedCreditsCategory - 1], 0) << m << ": applied credits count in 3.00";
  }
}

TEST(SampleCompany, ComesOutTheSameEveryTime) {
  const auto a = sample::SmallCompany();
  const auto b = sample::SmallCompany();
  // Equal sizes keep b[i] in range below. Files are compared by position, so their order must
  // repeat too.
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_EQ(a[i].bytes, b[i].bytes) << a[i].path;
  EXPECT_EQ(FileOf(sample::LargeCompany(300), "DATA/CUSTOMER.MAS"),
            FileOf(sample::LargeCompany(300), "DATA/CUSTOMER.MAS"));
}

TEST(SampleCompany, CustomerCountIsAWholeNumberFrom0To32767) {
  const std::pair<const char*, std::optional<int>> cases[] = {
      {"0", 0},      {"12", 12},     {"32767", 32767}, {"00042", 42},     {"32768", std::nullopt},
      {"-1", std::nullopt}, {"", std::nullopt}, {"1e3", std::nullopt}, {"99999999999999999999", std::nullopt},
      {" 5", std::nullopt}, {"+5", std::nullopt},
  };
  // Digits alone are accepted, leading zeros included. The twenty-digit case exceeds 64 bits and
  // must be refused, not wrapped into range.
  for (auto [text, want] : cases) EXPECT_EQ(sample::ParseCustomerCount(text), want) << '[' << text << ']';
}

}  // namespace
}  // namespace velm::test
