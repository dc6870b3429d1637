// The old sample company: every file in the layout before 3.00, and the files UPGVELM must make
// of it, worked out by the generator, agree with the conversions of the old layouts record by
// record (two ways to the same bytes: the generator's values and MBF encoder, and the reader's).
#include <gtest/gtest.h>

#include <set>

#include "datafiles/layout_check.h"
#include "datafiles/mbf.h"
#include "datafiles/old_layouts.h"
#include "datafiles/ytd_summary.h"
#include "support/datafile_fixtures.h"
#include "tools/old_sample_company.h"

namespace velm::test {
namespace {

using sample::SampleCompany;

// Returns a reference into the company, which must therefore outlive it. A missing path is
// reported without ending the test, since a function that returns a value cannot use a fatal
// assertion; the empty string is static so that the reference stays valid.
const ByteString& FileOf(const SampleCompany& company, const std::string& path) {
  for (const auto& f : company) {
    if (f.path == path) return f.bytes;
  }
  ADD_FAILURE() << "no " << path;
  static const ByteString none;
  return none;
}

// Converts record by record in file order. Bytes after the last whole record are left out, as a
// partial record could not be passed to the converter.
template <std::size_t N>
ByteString EachRecord(const ByteString& file, std::size_t length,
                      std::array<unsigned char, N> (*convert)(codec::Bytes)) {
  ByteString out;
  for (std::size_t at = 0; at + length <= file.size(); at += length)
    out += AsString(convert(AsBytes(file).subspan(at, length)));
  return out;
}

TEST(OldSampleCompany, HoldsThePreVersionThreeFiles) {
  const SampleCompany old = sample::OldCompany();
  std::set<std::string> paths;
  for (const auto& f : old) paths.insert(f.path);
  // Comparing whole sets catches an extra file as well as a missing one.
  EXPECT_EQ(paths, (std::set<std::string>{"VELM.SYS", "DATA/CUSTOMER.MAS", "DATA/SUMMARY.CAT",
                                          "DATA/TRANS.CAT", "DATA/VELM.SUM", "DATA/JAN.TRN", "DATA/JAN.BSM",
                                          "DATA/FEB.TRN", "DATA/FEB.BSM"}));
  EXPECT_EQ(FileOf(old, "VELM.SYS").size(), 168u);
  // The old field is 20 wide, and decoding keeps its trailing spaces: 5 characters and 15 spaces.
  EXPECT_EQ(DecodeOldSystemRecord(AsBytes(FileOf(old, "VELM.SYS"))).DataPath,
            "DATA\\" + std::string(15, ' '));
  // The sizes also matter to the layout rule. 12 * 207 is no multiple of 302, so the customer
  // records are looked at, and 22 summary categories stay below the 23 that would pass for
  // converted.
  EXPECT_EQ(FileOf(old, "DATA/CUSTOMER.MAS").size(), 12u * 207);
  EXPECT_EQ(FileOf(old, "DATA/SUMMARY.CAT").size(), 22u * 29);
  EXPECT_EQ(FileOf(old, "DATA/TRANS.CAT").size(), 7u * 77);
  for (const char* summary : {"DATA/VELM.SUM", "DATA/JAN.BSM", "DATA/FEB.BSM"})
    EXPECT_EQ(FileOf(old, summary).size(), 176u);

  // In key order, every record plainly old.
  const ByteString& master = FileOf(old, "DATA/CUSTOMER.MAS");
  // Starts empty, which sorts before any other string. The strict comparison below also rules out
  // two customers with the same key.
  std::string previous;
  for (std::size_t at = 0; at < master.size(); at += 207) {
    const auto rec = AsBytes(master).subspan(at, 207);
    EXPECT_TRUE(FitsOldCustomer(rec)) << at / 207 + 1;
    const std::string key = CustomerKey(DecodeOldCustomer(rec).Id);
    EXPECT_LT(previous, key);
    previous = key;
  }
  for (const char* trn : {"DATA/JAN.TRN", "DATA/FEB.TRN"}) {
    const ByteString& file = FileOf(old, trn);
    // An empty file would pass the remainder check and skip the loop, so the test has to ask for
    // at least one record.
    ASSERT_GT(file.size(), 0u);
    ASSERT_EQ(file.size() % 117, 0u);
    for (std::size_t at = 0; at < file.size(); at += 117)
      EXPECT_TRUE(FitsOldTransaction(AsBytes(file).subspan(at, 117))) << trn;
  }
}

TEST(OldSampleCompany, ItsConversionWorkedOutByTheGeneratorIsWhatTheOldLayoutsGive) {
  const SampleCompany old = sample::OldCompany();
  const SampleCompany converted = sample::OldCompanyConverted();
  EXPECT_EQ(FileOf(converted, "VELM.SYS"),
            AsString(ConvertOldSystemRecord(AsBytes(FileOf(old, "VELM.SYS")))));
  EXPECT_EQ(FileOf(converted, "DATA/CUSTOMER.MAS"),
            EachRecord(FileOf(old, "DATA/CUSTOMER.MAS"), 207, ConvertOldCustomer));
  // The converted file has one record more than the old one. APPLIED CREDITS comes last and makes
  // 23, the number from which the layout rule takes the file as converted by size alone.
  EXPECT_EQ(FileOf(converted, "DATA/SUMMARY.CAT"),
            EachRecord(FileOf(old, "DATA/SUMMARY.CAT"), 29, ConvertOldSummaryCategory) +
                AsString(EncodeSummaryCategory(AppliedCreditsCategory())));
  EXPECT_EQ(FileOf(converted, "DATA/TRANS.CAT"),
            EachRecord(FileOf(old, "DATA/TRANS.CAT"), 77, ConvertOldTransCategory));
  // Each of these files is a single record, so it is converted whole, without EachRecord.
  for (const char* name : {"VELM.SUM", "JAN.BSM", "FEB.BSM"}) {
    const std::string path = std::string("DATA/") + name;
    EXPECT_EQ(FileOf(converted, path), AsString(ConvertOldYtdSummary(AsBytes(FileOf(old, path))))) << name;
  }
  for (const char* name : {"JAN.TRN", "FEB.TRN"}) {
    const std::string path = std::string("DATA/") + name;
    EXPECT_EQ(FileOf(converted, path), EachRecord(FileOf(old, path), 117, ConvertOldTransaction)) << name;
  }
  // Each old file stands under its backup name, but SUMMARY.CAT, which keeps none.
  const std::pair<const char*, const char*> backups[] = {
      {"VELM.SYS", "VELMSYS.OLD"},           {"DATA/CUSTOMER.MAS", "DATA/CUSTOMER.OLD"},
      {"DATA/TRANS.CAT", "DATA/TRANSCAT.OLD"}, {"DATA/VELM.SUM", "DATA/SUMFILE.OLD"},
      {"DATA/JAN.TRN", "DATA/JAN.TRO"},      {"DATA/JAN.BSM", "DATA/JAN.BSO"},
      {"DATA/FEB.TRN", "DATA/FEB.TRO"},      {"DATA/FEB.BSM", "DATA/FEB.BSO"},
  };
  // The backup must hold the old bytes unchanged, not the converted ones.
  for (const auto& [file, backup] : backups)
    EXPECT_EQ(FileOf(converted, backup), FileOf(old, file)) << backup;
  // Nine files and eight backups make 17. The count catches a file that none of the comparisons
  // above would look at.
  EXPECT_EQ(converted.size(), old.size() + std::size(backups));
}

// Its amounts are the old package's decimal MBF numbers, so the conversion really rounds: some of
// them drop bits other than 000, and some an exact half.
TEST(OldSampleCompany, ItsNumbersRoundOnConversion) {
  const SampleCompany old = sample::OldCompany();
  const ByteString& master = FileOf(old, "DATA/CUSTOMER.MAS");
  int rounded = 0, halves = 0;
  for (std::size_t at = 0; at < master.size(); at += 207) {
    // The offsets of the six MBF numbers in an old customer record, Charges to
    // MonthlyFinanceCharge.
    for (std::size_t off : {143, 151, 159, 167, 190, 198}) {
      const std::uint64_t mbf = codec::GetU64(AsBytes(master), at + off);
      // The exponent is the top byte once the number is read low byte first. With exponent 0 the
      // value is zero whatever the fraction holds, so nothing is rounded.
      if ((mbf >> 56) == 0) continue;
      // An MBF fraction has 55 bits and a double's 52, so the low three are dropped. Exactly 4 of
      // 8 is the half that goes to the even neighbour; such a number counts in both totals.
      rounded += (mbf & 7) != 0;
      halves += (mbf & 7) == 4;
    }
  }
  // Without these, sample amounts that all happened to be exact would leave the rounding untested
  // while the other comparisons still passed.
  EXPECT_GT(rounded, 10);
  EXPECT_GT(halves, 0);
}

}  // namespace
}  // namespace velm::test
