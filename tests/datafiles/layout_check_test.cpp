// Telling the old layouts from the 3.00 ones by content: single records read in either layout,
// and whole files whose size fits both.
#include <gtest/gtest.h>

#include "datafiles/layout_check.h"
#include "support/datafile_fixtures.h"
#include "tools/old_records.h"

namespace velm::test {
namespace {

// The check is a plain function pointer, so checks for old and 3.00 layouts stand in one table,
// and the same bytes can be put to both.
struct RecordCase {
  const char* what;
  ByteString bytes;
  bool (*fits)(codec::Bytes);
  bool expected;
};

// Decoded from the fixture's 3.00 bytes, so the old and the 3.00 encoder both start from the same
// values.
SystemRecord SampleSystemRecord() { return DecodeSystemRecord(AsBytes(SystemFileBytes("C:\\AR\\"))); }

// Only the summary category differs from the usual sample, so a refusal can be put down to that
// number.
TransactionRecord WithCategory(float summary) {
  TransactionRecord t = SampleTransaction("ACE 100");
  t.SummaryCategory = summary;
  return t;
}

// Each record read in the layout it was written in, and (where the lengths allow) in the other.
TEST(LayoutCheck, EachRecordFitsTheLayoutItWasWrittenIn) {
  // Transactions have the same length in both layouts, 117 bytes, so length tells nothing and only
  // the content can separate them.
  const ByteString new_transaction = AsString(EncodeTransaction(SampleTransaction("ACE 100"), 1));
  const ByteString old_transaction = AsString(sample::EncodeOldTransaction(SampleTransaction("ACE 100"), 1));
  const ByteString new_customer = AsString(EncodeCustomer(SampleCustomer("ACE 100")));
  const ByteString old_customer = AsString(sample::EncodeOldCustomer(SampleCustomer("ACE 100")));
  const ByteString new_category = AsString(EncodeTransCategory(SampleTransCategory("LUMBER")));
  const ByteString old_category =
      AsString(sample::EncodeOldTransCategory(SampleTransCategory("LUMBER"), " 7 "));
  const ByteString new_system = AsString(EncodeSystemRecord(SampleSystemRecord()));
  const ByteString old_system = AsString(sample::EncodeOldSystemRecord(SampleSystemRecord()));
  ByteString garbled_filler = new_customer;
  // Byte 290 lies in the last 24 bytes of the 302-byte customer, 278 to 301, which the encoder
  // fills with spaces. One other character there is enough for the record to be refused.
  garbled_filler[290] = 'X';
  // A 3.00 record longer than its old form is cut to the old length before the old check: 207
  // bytes for a customer, 77 for a category, 168 for the system record. The other way round, 218
  // zeros bring the old system record up to 386. Summary categories 0, 24 and 10.5 are refused, so
  // the number must be whole and within range.
  const RecordCase cases[] = {
      {"3.00 transaction", new_transaction, FitsTransaction, true},
      {"3.00 transaction read as old", new_transaction, FitsOldTransaction, false},
      {"old transaction", old_transaction, FitsOldTransaction, true},
      {"old transaction read as 3.00", old_transaction, FitsTransaction, false},
      {"old transaction of summary category 21", AsString(sample::EncodeOldTransaction(WithCategory(21), 1)),
       FitsOldTransaction, true},
      {"summary category 0", AsString(EncodeTransaction(WithCategory(0), 1)), FitsTransaction, false},
      {"summary category 24", AsString(EncodeTransaction(WithCategory(24), 1)), FitsTransaction, false},
      {"a half summary category", AsString(EncodeTransaction(WithCategory(10.5f), 1)), FitsTransaction,
       false},
      {"zero bytes are no text", ByteString(117, '\0'), FitsOldTransaction, false},
      {"3.00 customer", new_customer, FitsCustomer, true},
      {"3.00 customer read as old", new_customer.substr(0, 207), FitsOldCustomer, false},
      {"3.00 customer with something in its Filler", garbled_filler, FitsCustomer, false},
      {"old customer", old_customer, FitsOldCustomer, true},
      {"3.00 transaction category", new_category, FitsTransCategory, true},
      {"3.00 transaction category read as old", new_category.substr(0, 77), FitsOldTransCategory, false},
      {"old transaction category", old_category, FitsOldTransCategory, true},
      {"3.00 system record", new_system, FitsSystemRecord, true},
      {"3.00 system record read as old", new_system.substr(0, 168), FitsOldSystemRecord, false},
      {"old system record", old_system, FitsOldSystemRecord, true},
      {"old system record and zeros read as 3.00", old_system + ByteString(218, '\0'), FitsSystemRecord,
       false},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fits(AsBytes(c.bytes)), c.expected) << c.what;
}

// The views say how to cut the file into records and test them in each layout, and the verdict is
// what the shares of fitting records should lead to.
struct FileCase {
  const char* what;
  ByteString bytes;
  LayoutViews views;
  LayoutVerdict verdict;
};

// Puts records end to end with nothing between them, so the size is n times the record length, and
// n of 0 gives an empty file.
ByteString Repeat(const ByteString& record, int n) {
  ByteString out;
  for (int i = 0; i < n; ++i) out += record;
  return out;
}

constexpr LayoutViews kCustomerViews{kOldCustomerRecordLength, kCustomerRecordLength, FitsOldCustomer,
                                     FitsCustomer};
// Both lengths are the same, so a file of whole transactions fits both by size and the verdict
// rests on content alone.
constexpr LayoutViews kTransactionViews{kTransactionRecordLength, kTransactionRecordLength,
                                        FitsOldTransaction, FitsTransaction};
constexpr LayoutViews kTransCategoryViews{kOldTransCategoryRecordLength, kTransCategoryRecordLength,
                                          FitsOldTransCategory, FitsTransCategory};

TEST(LayoutCheck, AFileIsJudgedByTheShareOfItsRecordsThatFitEachLayout) {
  const ByteString old_customer = AsString(sample::EncodeOldCustomer(SampleCustomer("ACE 100")));
  const ByteString new_customer = AsString(EncodeCustomer(SampleCustomer("ACE 100")));
  // Zero numbers look alike in both layouts, which makes this the hardest category to tell. One
  // such record is 201 bytes, or two old records of 77 with 47 bytes over.
  TransCategoryRecord zero_category = SampleTransCategory("LUMBER");
  zero_category.CategoryValue = zero_category.CategoryTotal = zero_category.CategoryAuxTotal = 0;
  zero_category.CategoryCount = 0;
  const ByteString old_transaction = AsString(sample::EncodeOldTransaction(SampleTransaction("ACE 100"), 1));
  const ByteString new_transaction = AsString(EncodeTransaction(SampleTransaction("ACE 100"), 1));
  // A file need not be perfect to be judged: with one garbled record, three of four still fit the
  // old layout and it counts as Old. Where no record speaks for either layout, as in the empty
  // file, the verdict is Unclear and not a guess.
  const FileCase cases[] = {
      // 62,514 bytes: 302 old customers or 207 new ones.
      {"302 old customers", Repeat(old_customer, 302), kCustomerViews, LayoutVerdict::Old},
      {"207 3.00 customers", Repeat(new_customer, 207), kCustomerViews, LayoutVerdict::Current},
      {"3.00 transactions", Repeat(new_transaction, 40), kTransactionViews, LayoutVerdict::Current},
      {"old transactions", Repeat(old_transaction, 40), kTransactionViews, LayoutVerdict::Old},
      {"old transactions, one garbled", Repeat(old_transaction, 3) + RandomBytes(117, 7), kTransactionViews,
       LayoutVerdict::Old},
      {"an empty file", "", kTransactionViews, LayoutVerdict::Unclear},
      {"nothing but garbage", RandomBytes(117 * 5, 3), kTransactionViews, LayoutVerdict::Unclear},
      // Its first 77 bytes fit the old layout too (zero numbers are zero in both), the next do not.
      {"one 3.00 category of zero numbers", AsString(EncodeTransCategory(zero_category)), kTransCategoryViews,
       LayoutVerdict::Current},
      {"47 old categories",
       Repeat(AsString(sample::EncodeOldTransCategory(SampleTransCategory("LUMBER"), " 7 ")), 47),
       kTransCategoryViews, LayoutVerdict::Old},
  };
  for (const auto& c : cases) {
    // A new machine for each case, so F.DAT never holds bytes of the case before.
    VirtualMachine vm;
    WriteBytes(vm.File("F.DAT"), c.bytes);
    auto file = vm.host_files.Open("F.DAT", OpenMode::RandomReadOnly);
    // Stops the test if the file did not open, since the next line dereferences it.
    ASSERT_TRUE(file);
    EXPECT_EQ(JudgeLayout(*file, static_cast<std::int64_t>(c.bytes.size()), c.views), c.verdict) << c.what;
  }
}

}  // namespace
}  // namespace velm::test
