// The record files on disk: counts, where records stand, read-then-write identities and what
// a record the file holds only in part reads as.
#include <gtest/gtest.h>

#include <filesystem>

#include "console/kit.h"
#include "datafiles/record_count.h"
#include "support/datafile_fixtures.h"

namespace velm::test {
namespace {

// GoogleTest builds a new fixture for each test, so no test sees the vm or kit of another. The
// tests put raw bytes on disk, go through the record functions, and compare the raw bytes that
// result.
class RecordFiles : public ::testing::Test {
 protected:
  // vm must stay declared above kit: members are built in declaration order, and kit is built from
  // vm.machine.
  VirtualMachine vm;
  Kit kit{vm.machine};

  void SetUp() override { kit.ErrorTrap(); }

  // The caller owns the handle. A test that then looks at the bytes on disk closes it first or
  // lets it go out of scope.
  std::unique_ptr<DosFile> Open(const std::string& name) {
    return vm.host_files.Open(name, OpenMode::Random);
  }
  ByteString Bytes(const std::string& name) { return ReadBytes(vm.File(name)); }
};

// The count is the file length over the record length, rounded to the nearest whole number. Only
// an even length can give an exact half: 2 * 302 + 151 bytes is 2.5 records and counts 2, while 3
// * 302 + 151 is 3.5 and counts 4. With 117 the turn lies between 58 bytes (0 records) and 59 (1
// record).
TEST_F(RecordFiles, CountsRoundHalvesToEven) {
  struct Case {
    std::size_t record_length;
    std::size_t file_length;
    long count;
  };
  const Case cases[] = {
      {117, 0, 0},           {117, 5 * 117, 5},     {117, 5 * 117 + 58, 5}, {117, 5 * 117 + 59, 6},
      {302, 0, 0},           {302, 3 * 302, 3},     {302, 2 * 302 + 151, 2}, {302, 3 * 302 + 151, 4},
      {302, 2 * 302 + 152, 3}, {117, 58, 0},        {117, 59, 1},
  };
  for (const auto& c : cases) {
    WriteBytes(vm.File("F.DAT"), ByteString(c.file_length, 'x'));
    long got;
    // The record length picks the function under test: transactions are counted by file name,
    // customers on a file already open.
    if (c.record_length == kTransactionRecordLength) {
      got = TransactionCount(vm.host_files, "F.DAT");
    } else {
      auto f = Open("F.DAT");
      got = CustomerCount(*f);
    }
    EXPECT_EQ(got, c.count) << c.file_length << " bytes of " << c.record_length;
  }
}

// A count is not cut to what a 16-bit record number holds: 32768 comes back as itself, one above
// kMostRecords, and 70000 neither stops at a limit nor wraps to 4464.
TEST_F(RecordFiles, CountsBeyondRecordNumbersAreToldApart) {
  // Sparse files: the length is what counts, not the bytes.
  const auto sized = [&](const char* name, std::uintmax_t length) {
    // resize_file needs a file that exists, so an empty one is written first.
    WriteBytes(vm.File(name), "");
    std::filesystem::resize_file(std::filesystem::path(vm.File(name)), length);
  };
  sized("BIG.TRN", std::uintmax_t{32768} * 117);
  EXPECT_EQ(TransactionCount(vm.host_files, "BIG.TRN"), 32768);
  sized("BIG.TRN", std::uintmax_t{32767} * 117);
  EXPECT_EQ(TransactionCount(vm.host_files, "BIG.TRN"), kMostRecords);
  sized("CUSTOMER.MAS", std::uintmax_t{70000} * 302);
  auto f = Open("CUSTOMER.MAS");
  EXPECT_EQ(CustomerCount(*f), 70000);
}

// An empty file counts 0 as well, so the error flag is checked along with the count.
TEST_F(RecordFiles, CountOfAMissingFileIsZeroAndCreatesNothing) {
  EXPECT_EQ(TransactionCount(vm.host_files, "NONE.TRN"), 0);
  EXPECT_EQ(kit.ErrFlag, kTrue);
  EXPECT_FALSE(FileThere(vm.File("NONE.TRN")));
}

// The prefix is joined as it stands. No backslash is added, so a path must bring its own, and an
// empty prefix leaves the bare name.
TEST_F(RecordFiles, FileNamesFollowTheDataPathPrefix) {
  EXPECT_EQ(TransactionFileName("C:\\AR\\", "JAN"), "C:\\AR\\JAN.TRN");
  EXPECT_EQ(TransactionFileName("", "JAN"), "JAN.TRN");
  EXPECT_EQ(CustomerFileName("DATA\\"), "DATA\\CUSTOMER.MAS");
  EXPECT_EQ(SummaryCategoryFileName("DATA\\"), "DATA\\SUMMARY.CAT");
  EXPECT_EQ(TransCategoryFileName("DATA\\"), "DATA\\TRANS.CAT");
}

TEST_F(RecordFiles, RecordNStandsAtNMinusOneTimesTheLength) {
  // Each record is written into an empty file: the file grows to end exactly behind it.
  struct Case {
    const char* name;
    long n;
    std::size_t length;
    std::function<ByteString()> write;  // writes record n, returns its bytes
  };
  const Case cases[] = {
      {"T.TRN", 3, 117, [&] {
         // The transaction's bytes include its record number, so the expected encoding is given
         // the same 3. The customer and category encoders take no number.
         WriteTransaction(vm.host_files, "T.TRN", 3, SampleTransaction("ACME"));
         return AsString(EncodeTransaction(SampleTransaction("ACME"), 3));
       }},
      {"C.MAS", 3, 302, [&] {
         auto f = Open("C.MAS");
         WriteCustomer(*f, 3, SampleCustomer("ACME"));
         return AsString(EncodeCustomer(SampleCustomer("ACME")));
       }},
      {"T.CAT", 2, 201, [&] {
         auto f = Open("T.CAT");
         WriteTransCategory(*f, 2, SampleTransCategory("LUMBER"));
         return AsString(EncodeTransCategory(SampleTransCategory("LUMBER")));
       }},
  };
  for (const auto& c : cases) {
    const ByteString rec = c.write();
    const ByteString file = Bytes(c.name);
    ASSERT_EQ(file.size(), static_cast<std::size_t>(c.n) * c.length) << c.name;
    // Only the record written is compared; what fills the space before it is left open.
    EXPECT_EQ(file.substr(static_cast<std::size_t>(c.n - 1) * c.length), rec) << c.name;
  }
  // Summary category 23 is the last 29 bytes of the 667.
  WriteSummaryTable(vm.host_files, "", SampleSummaryTable());
  const ByteString summary = Bytes("SUMMARY.CAT");
  ASSERT_EQ(summary.size(), 667u);
  // The table is indexed by category number, so entry 23 is the last one, at 22 * 29 = 638.
  EXPECT_EQ(summary.substr(638), AsString(EncodeSummaryCategory(SampleSummaryTable()[23])));
  EXPECT_EQ(summary.substr(638, 20), "APPLIED CREDITS     ");
}

TEST_F(RecordFiles, TransactionReadThenWrittenChangesOnlyItsRecordNumber) {
  // Five records of anything, each holding 0 in RecordNumber.
  ByteString file = RandomBytes(5 * 117, 7);
  // The number is two bytes, low byte first. With both at 0, writing record 4 changes one byte
  // only, the one at 3 * 117 + 20 = 371.
  for (std::size_t r = 0; r < 5; ++r) file[r * 117 + 20] = file[r * 117 + 21] = '\0';
  WriteBytes(vm.File("JAN.TRN"), file);

  const TransactionRecord rec = ReadTransaction(vm.host_files, "JAN.TRN", 4);
  EXPECT_TRUE(WriteTransaction(vm.host_files, "JAN.TRN", 4, rec));
  ByteString want = file;
  want[3 * 117 + 20] = 4;
  EXPECT_EQ(Bytes("JAN.TRN"), want);
  EXPECT_EQ(kit.ErrFlag, kFalse);
}

// 32768 is the first number too large for a signed 16-bit field. 65537 cut to 16 bits would be 1,
// the number of a record this file does hold.
TEST_F(RecordFiles, TransactionNumberARecordCannotHoldIsNeverWritten) {
  const ByteString file = RandomBytes(2 * 117, 9);
  WriteBytes(vm.File("JAN.TRN"), file);
  for (long n : {0L, -1L, 32768L, 65537L}) {
    EXPECT_FALSE(WriteTransaction(vm.host_files, "JAN.TRN", n, SampleTransaction("ACME"))) << n;
  }
  EXPECT_EQ(Bytes("JAN.TRN"), file);
}

TEST_F(RecordFiles, CustomerReadThenWrittenBlanksOnlyTheFiller) {
  const ByteString file = RandomBytes(3 * 302, 11);
  WriteBytes(vm.File("CUSTOMER.MAS"), file);
  auto f = Open("CUSTOMER.MAS");
  const auto got = ReadCustomer(*f, 2);
  // The key comes from the first 12 bytes of the record; record 2 starts at 302.
  EXPECT_EQ(got.key, CustomerKey(file.substr(302, 12)));
  WriteCustomer(*f, 2, got.record);
  f->Close();
  ByteString want = file;
  // The filler is the last 24 bytes, 278 to 301. No member of the record holds it, so its old
  // bytes cannot survive the write.
  want.replace(302 + 278, 24, std::string(24, ' '));
  EXPECT_EQ(Bytes("CUSTOMER.MAS"), want);
}

TEST_F(RecordFiles, TransCategoryReadThenWrittenBlanksTheFillerAndKeepsItsNumber) {
  ByteString file = RandomBytes(3 * 201, 13);
  // Random bytes here would be rewritten as a number, so the field gets a text already in its
  // written form.
  file.replace(201 + 52, 3, " 12");
  WriteBytes(vm.File("TRANS.CAT"), file);
  auto f = Open("TRANS.CAT");
  WriteTransCategory(*f, 2, ReadTransCategory(*f, 2));
  f->Close();
  ByteString want = file;
  want.replace(201 + 77, 124, std::string(124, ' '));
  EXPECT_EQ(Bytes("TRANS.CAT"), want);
}

// The three characters are read as a number and written anew: a leading space, the digits, then
// spaces up to the width. Blank text reads as 0 and so comes back as " 0 ".
TEST_F(RecordFiles, TransCategoryNumberTextTakesItsWrittenForm) {
  const std::pair<const char*, const char*> cases[] = {
      {" 12", " 12"}, {"12 ", " 12"}, {"   ", " 0 "}, {"5  ", " 5 "}};
  for (auto [stored, written] : cases) {
    ByteString file = RandomBytes(201, 17);
    file.replace(52, 3, stored);
    WriteBytes(vm.File("TRANS.CAT"), file);
    auto f = Open("TRANS.CAT");
    WriteTransCategory(*f, 1, ReadTransCategory(*f, 1));
    f->Close();
    const ByteString after = Bytes("TRANS.CAT");
    EXPECT_EQ(after.substr(52, 3), written) << '[' << stored << ']';
    EXPECT_EQ(after.substr(0, 52), file.substr(0, 52));
    // The comparison stops at byte 77, where the filler starts, since the write blanks that.
    EXPECT_EQ(after.substr(55, 22), file.substr(55, 22));
  }
}

TEST_F(RecordFiles, SummaryTableReadThenWrittenIsUnchanged) {
  // 23 records of anything and a few bytes behind them that nothing touches.
  const ByteString file = RandomBytes(667 + 10, 19);
  WriteBytes(vm.File("SUMMARY.CAT"), file);
  const auto read = ReadSummaryTable(kit.files, "");
  ASSERT_TRUE(read.found.There());
  EXPECT_EQ(kit.ErrFlag, kFalse);
  // The write covers the first 667 bytes and must not cut the file there.
  EXPECT_TRUE(WriteSummaryTable(vm.host_files, "", read.table));
  EXPECT_EQ(Bytes("SUMMARY.CAT"), file);
}

TEST_F(RecordFiles, MissingSummaryTableIsToldAndNothingIsCreated) {
  const auto read = ReadSummaryTable(kit.files, "");
  EXPECT_TRUE(read.found.Missing());
  EXPECT_FALSE(FileThere(vm.File("SUMMARY.CAT")));
}

// A record the file holds only in part reads the bytes that are there and blanks the rest:
// spaces in text, zero bytes in numbers, whatever was read before.
TEST_F(RecordFiles, PartialTransactionReadsWhatIsThereAndBlanksTheRest) {
  // 314 bytes are 2.68 records, which counts as 3. Record 3 has bytes 0 to 79, and its first
  // number after the record number starts at 82, so Amount and the fields after it are blank.
  const ByteString file = RandomBytes(2 * 117 + 80, 23);
  WriteBytes(vm.File("FEB.TRN"), file);
  ASSERT_EQ(TransactionCount(vm.host_files, "FEB.TRN"), 3);
  ReadTransaction(vm.host_files, "FEB.TRN", 2);  // a whole record first: nothing of it may show
  const TransactionRecord rec = ReadTransaction(vm.host_files, "FEB.TRN", 3);

  ByteString want = AsString(BlankTransactionBytes());
  want.replace(0, 80, file.substr(234, 80));
  // The decoded record does not keep its number, so it is taken from the expected bytes and handed
  // back to the encoder.
  const std::int16_t n = codec::GetInt16(AsBytes(want), 20);
  EXPECT_EQ(AsString(EncodeTransaction(rec, n)), want);
  EXPECT_EQ(rec.Amount, 0.0);
  EXPECT_EQ(rec.SummaryCategory, 0.0f);
  EXPECT_EQ(rec.Posted + rec.Billed + rec.Deleted, "   ");
  // A record wholly past the end reads as the blank record.
  EXPECT_EQ(AsString(EncodeTransaction(ReadTransaction(vm.host_files, "FEB.TRN", 9), 0)),
            AsString(BlankTransactionBytes()));
}

TEST_F(RecordFiles, PartialCustomerAndTransCategoryBlankTheRest) {
  const ByteString customers = RandomBytes(2 * 302 + 200, 29);
  WriteBytes(vm.File("CUSTOMER.MAS"), customers);
  auto c = Open("CUSTOMER.MAS");
  ASSERT_EQ(CustomerCount(*c), 3);
  ReadCustomer(*c, 1);
  ByteString want = AsString(BlankCustomerBytes());
  // Record 3 starts at 604. Its 200 bytes end before the filler at 278, so the filler is already
  // spaces in the blank record.
  want.replace(0, 200, customers.substr(604, 200));
  EXPECT_EQ(AsString(EncodeCustomer(ReadCustomer(*c, 3).record)), want);

  // The category's total is cut after its first byte: that byte is kept, the rest are zero.
  ByteString categories = RandomBytes(201 + 60, 31);
  categories.replace(201 + 52, 3, "7  ");
  WriteBytes(vm.File("TRANS.CAT"), categories);
  auto t = Open("TRANS.CAT");
  ReadTransCategory(*t, 1);
  ByteString want_cat = AsString(BlankTransCategoryBytes());
  want_cat.replace(0, 60, categories.substr(201, 60));
  // This must follow the copy above, which brings in "7  " as stored; the encoder writes " 7 ".
  want_cat.replace(52, 3, " 7 ");
  EXPECT_EQ(AsString(EncodeTransCategory(ReadTransCategory(*t, 2))), want_cat);
}

TEST_F(RecordFiles, ShortSummaryFileReadsBlankEntriesAndIsFilledOutByTheWrite) {
  // 305 bytes are ten whole entries and 15 of the 20 name characters of entry 11, whose name is
  // padded with five spaces.
  const ByteString file = RandomBytes(10 * 29 + 15, 37);
  WriteBytes(vm.File("SUMMARY.CAT"), file);
  const auto read = ReadSummaryTable(kit.files, "");
  ASSERT_TRUE(read.found.There());
  EXPECT_EQ(read.table[11].SummaryName, file.substr(290, 15) + "     ");
  EXPECT_EQ(read.table[11].SummaryTotal, 0.0);
  EXPECT_EQ(read.table[11].SummaryFlag, " ");
  EXPECT_EQ(read.table[23].SummaryName, std::string(20, ' '));

  // All 23 entries are written, so the file grows from 305 to 667 bytes, with blank entries where
  // it had nothing.
  WriteSummaryTable(vm.host_files, "", read.table);
  const ByteString after = Bytes("SUMMARY.CAT");
  ASSERT_EQ(after.size(), 667u);
  EXPECT_EQ(after.substr(0, 305), file);
  EXPECT_EQ(after.substr(638), AsString(BlankSummaryCategoryBytes()));
}

}  // namespace
}  // namespace velm::test
