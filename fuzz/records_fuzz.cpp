// The 3.00 record layouts as read from a file: a record decoded and encoded again gives its own
// bytes (but for what the layout rewrites: a Filler as spaces, a transaction's RecordNumber as
// its number, a category's number text in its written form), and a record the file holds only
// in part reads its missing bytes blank, with no read past the file's bytes.
//
// Input: one byte that picks the layout, then the file's bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/record_count.h"
#include "datafiles/transaction_file.h"
#include "datafiles/ytd_summary.h"
#include "fuzz/fuzz_support.h"

using namespace velm;

namespace {

// Built from pointer and size, so zero bytes inside a record survive and the later == comparisons
// cover its full length.
std::string Str(codec::Bytes b) { return std::string(reinterpret_cast<const char*>(b.data()), b.size()); }

// Record n of the file's bytes as the file layer gives it: what the file holds, then `blank`.
std::string Expected(const std::string& file, std::size_t length, long n, const std::string& blank) {
  // Records are numbered from 1: record 1 starts at offset 0, record 3 at twice the length. n must
  // be at least 1, as the cast to an unsigned type would turn a negative offset into a huge one.
  const std::size_t at = static_cast<std::size_t>(n - 1) * length;
  // substr throws when its start lies past the end, so a record wholly beyond the file is made
  // empty here; one that is cut short gives just the bytes there are.
  std::string out = at < file.size() ? file.substr(at, length) : "";
  // The filling is taken from the same offset in the blank record, so each missing field gets its
  // own blank value. `blank` must be at least as long as what was read.
  return out + blank.substr(out.size());
}

// The record's bytes alone, in a buffer of exactly its length, so that a read past them is
// caught by the address checker.
std::vector<unsigned char> Exact(const std::string& bytes) { return {bytes.begin(), bytes.end()}; }

// Each record is checked along separate paths that must agree: the raw bytes read, the decoded and
// re-encoded bytes, and the key that ReadCustomer gives.
void Customers(const std::string& file) {
  RunTimeErrors errors;
  fuzz::MemoryDosFiles files(errors);
  files.Put("CUSTOMER.MAS", file);
  auto f = files.Open("CUSTOMER.MAS", OpenMode::RandomReadOnly);
  const long count = CustomerCount(*f);
  // One record past the count is read too, so the case of a record the count leaves out is tried
  // even when the count is 0.
  for (long n = 1; n <= count + 1; ++n) {
    const std::string want = Expected(file, kCustomerRecordLength, n, Str(BlankCustomerBytes()));
    const CustomerBytes got = ReadCustomerBytes(*f, n);
    fuzz::Require(Str(got) == want, "a customer reads the file's bytes, blank where it has none");
    const std::vector<unsigned char> exact = Exact(want);
    const CustomerRecord rec = DecodeCustomer(exact);
    const std::string again = Str(EncodeCustomer(rec));
    // The first 278 bytes carry the fields and must survive; the 24 after them are Filler, which
    // the encoder writes afresh, so they are compared with spaces and not with the file.
    fuzz::Require(again.substr(0, 278) == want.substr(0, 278), "a customer encodes back to its bytes",
                  fuzz::Hex(want));
    fuzz::Require(again.substr(278) == std::string(24, ' '), "a customer's Filler is written as spaces");
    fuzz::Require(ReadCustomer(*f, n).key == CustomerKey(rec.Id),
                  "a customer's key is its Id without spaces");
  }
  fuzz::Require(!files.Changed(), "reading the master changes nothing");
}

void Transactions(const std::string& file) {
  RunTimeErrors errors;
  fuzz::MemoryDosFiles files(errors);
  files.Put("X.TRN", file);
  const long count = TransactionCount(files, "X.TRN");
  const std::size_t r = file.size() % kTransactionRecordLength;
  const long whole = static_cast<long>(file.size() / kTransactionRecordLength);
  // Two whole records and 58 bytes over count as 2; with 59 bytes over they count as 3.
  fuzz::Require(count == whole + (r >= 59 ? 1 : 0),
                "the count rounds a partial record of 59 bytes or more up");
  // Going to count + 1 covers both roundings: with 1 to 58 bytes over, the extra record is the
  // partial one; with 59 or more the partial one is already counted, and the extra one lies wholly
  // past the end.
  for (long n = 1; n <= count + 1; ++n) {
    const std::string want = Expected(file, kTransactionRecordLength, n, Str(BlankTransactionBytes()));
    const TransactionBytesRead got = ReadTransactionBytes(files, "X.TRN", n);
    fuzz::Require(Str(got.bytes) == want, "a transaction reads the file's bytes, blank where it has none");
    fuzz::Require(got.whole == (n <= whole), "a transaction read whole only where the file holds all of it");
    const std::vector<unsigned char> exact = Exact(want);
    const TransactionRecord rec = DecodeTransaction(exact);
    const auto number = static_cast<std::int16_t>(n);
    std::string again = Str(EncodeTransaction(rec, number));
    // Bytes 20 and 21 hold the record number, low byte first: record 3 is written as 3 and 0,
    // whatever the file had there.
    fuzz::Require(static_cast<unsigned char>(again[20]) == (n & 0xFF) && again[21] == 0,
                  "a transaction is written with its record number");
    // The file's own number bytes are put back, so that the comparison below can demand equality
    // over the rest of the record.
    again[20] = want[20];
    again[21] = want[21];
    fuzz::Require(again == want, "a transaction encodes back to its bytes", fuzz::Hex(want));
    // The flags differ in sense: '0' at 115 means billed and '0' at 116 deleted, but '1' at 114
    // means not posted. Any other character, a space included, leaves the flag unset.
    fuzz::Require(IsBilled(rec) == (want[115] == '0') && IsDeleted(rec) == (want[116] == '0') &&
                      IsNotPosted(rec) == (want[114] == '1'),
                  "a flag holds only as its one character");
  }
  // Written back as read, a whole record is the same bytes but for its number.
  if (whole >= 1) {
    const TransactionRecord rec = ReadTransaction(files, "X.TRN", 1);
    fuzz::Require(WriteTransaction(files, "X.TRN", 1, rec), "a transaction is written");
    std::string after = *files.Get("X.TRN");
    fuzz::Require(after.size() == file.size(), "a rewrite keeps the file's size");
    // These indexes are within both strings because at least one whole record is there and the
    // sizes were just found equal.
    after[20] = file[20];
    after[21] = file[21];
    fuzz::Require(after == file, "a rewrite changes only the record's number");
  }
}

void SummaryCategories(const std::string& file) {
  RunTimeErrors errors;
  fuzz::MemoryDosFiles files(errors);
  files.Put("SUMMARY.CAT", file);
  const ReadSummaryTableResult r = ReadSummaryTable(files, "");
  fuzz::Require(r.found.There(), "a summary category file there is read");
  std::string all;
  // The table has a fixed number of entries whatever the file's size, so entries the file does not
  // reach are expected blank.
  for (int c = 1; c <= kSummaryCategoryCount; ++c) {
    const std::string want =
        Expected(file, kSummaryCategoryRecordLength, c, Str(BlankSummaryCategoryBytes()));
    const std::string again = Str(EncodeSummaryCategory(r.table[c]));
    fuzz::Require(again == want, "a summary category encodes back to its bytes", fuzz::Hex(want));
    const std::vector<unsigned char> exact = Exact(want);
    fuzz::Require(Str(EncodeSummaryCategory(DecodeSummaryCategory(exact))) == want,
                  "a summary category decodes from its own bytes alone");
    all += want;
  }
  fuzz::Require(WriteSummaryTable(files, "", r.table), "the summary table is written");
  const std::string after = *files.Get("SUMMARY.CAT");
  fuzz::Require(after.substr(0, all.size()) == all, "the table written back holds its records as read");
  // A short file grows to the full table, and a longer one keeps its length, since only the
  // table's records are written over.
  fuzz::Require(after.size() == std::max(all.size(), file.size()),
                "the table written back is 23 records or more");
}

void TransCategories(const std::string& file) {
  RunTimeErrors errors;
  fuzz::MemoryDosFiles files(errors);
  files.Put("TRANS.CAT", file);
  auto f = files.Open("TRANS.CAT", OpenMode::RandomReadOnly);
  const long count = RecordCount(*f, kTransCategoryRecordLength);
  for (long n = 1; n <= count + 1; ++n) {
    const std::string want = Expected(file, kTransCategoryRecordLength, n, Str(BlankTransCategoryBytes()));
    const TransCategoryRecord rec = ReadTransCategory(*f, n);
    const std::vector<unsigned char> exact = Exact(want);
    const std::string again = Str(EncodeTransCategory(DecodeTransCategory(exact)));
    // The record read through the file layer and the one decoded from the expected bytes are
    // compared in encoded form, which ties the reading to the decoding.
    fuzz::Require(Str(EncodeTransCategory(rec)) == again, "a transaction category reads the file's bytes");
    // Bytes 52 to 54, the number text, are left out: the encoder may write the same number
    // differently, so they get checks of their own below.
    fuzz::Require(again.substr(0, 52) == want.substr(0, 52) && again.substr(55, 22) == want.substr(55, 22),
                  "a transaction category encodes back to its bytes", fuzz::Hex(want));
    fuzz::Require(again.substr(77) == std::string(124, ' '),
                  "a transaction category's Filler is written as spaces");
    // The number text: the value read survives its written form, and the written form is
    // written again as it is.
    const std::string text = again.substr(52, 3);
    fuzz::Require(text == CategoryNumberToText(rec.CategoryNumberText),
                  "the number text is its written form");
    fuzz::Require(CategoryNumberFromText(text) == rec.CategoryNumberText,
                  "the number read from a number text survives its written form",
                  fuzz::Hex(want.substr(52, 3)));
  }
}

void YtdSummary(const std::string& file) {
  // This layout is tried on its decoder alone, without the file layer, so there is nothing to fill
  // up a short input and it is passed over.
  if (file.size() < kYtdSummaryRecordLength) return;
  const std::vector<unsigned char> exact = Exact(file.substr(0, kYtdSummaryRecordLength));
  const std::string again = Str(EncodeYtdSummary(DecodeYtdSummary(exact)));
  fuzz::Require(again.substr(0, 184) == file.substr(0, 184),
                "the year-to-date totals encode back to their bytes");
  fuzz::Require(again.substr(184) == std::string(21, ' '),
                "the year-to-date record's last 21 bytes are spaces");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Input in(data, size);
  const std::uint8_t which = in.Byte();
  const std::string file(in.Rest());
  // The remainder makes every value of the byte pick a layout: 7, for example, gives 2, the
  // summary categories.
  switch (which % 5) {
    case 0:
      Customers(file);
      break;
    case 1:
      Transactions(file);
      break;
    case 2:
      SummaryCategories(file);
      break;
    case 3:
      TransCategories(file);
      break;
    case 4:
      YtdSummary(file);
      break;
  }
  // libFuzzer expects 0 from a normal run; a broken expectation is reported through fuzz::Require,
  // not through this value.
  return 0;
}
