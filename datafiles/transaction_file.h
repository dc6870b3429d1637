// Transaction data files (base name + ".TRN"): 117-byte records, one per transaction, each with
// its customer, date, texts, amounts, categories and three status flags.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "datafiles/record_codec.h"
#include "platform/dos_files.h"

namespace velm {

inline constexpr std::size_t kTransactionRecordLength = 117;

// The status flags: "0" means the state holds, "1" that it does not.
inline constexpr char kFlagHolds[] = "0";
inline constexpr char kFlagDoesNotHold[] = "1";

struct TransactionRecord {
  std::string CustomerId;     // 12, as in the customer's Id, spaces included
  std::string Date;           // 8: YYMMDD and two characters carried as they are
  // RecordNumber (int16 at offset 20) is not kept: it is written as the record's number.
  std::string Description;    // 30
  std::string Comment;        // 30
  double Amount = 0;
  double SalesTax = 0;
  float SummaryCategory = 0;  // a whole number 1 to 23
  double AuxAmount = 0;
  float TransCategory = 0;    // a record number of TRANS.CAT
  std::string Posted;         // 1
  std::string Billed;         // 1
  std::string Deleted;        // 1
};

namespace transaction_layout {
using R = TransactionRecord;
using codec::Float32, codec::Float64, codec::RecordNumber, codec::Text;
inline constexpr std::size_t kRecordNumberAt = 20;  // the number it was last written as
inline constexpr auto kLayout = codec::MakeLayout<R, kTransactionRecordLength>(
    Text{0, 12, &R::CustomerId}, Text{12, 8, &R::Date}, RecordNumber{kRecordNumberAt},
    Text{22, 30, &R::Description}, Text{52, 30, &R::Comment}, Float64{82, &R::Amount},
    Float64{90, &R::SalesTax}, Float32{98, &R::SummaryCategory}, Float64{102, &R::AuxAmount},
    Float32{110, &R::TransCategory}, Text{114, 1, &R::Posted}, Text{115, 1, &R::Billed},
    Text{116, 1, &R::Deleted});
}  // namespace transaction_layout
inline constexpr auto kTransactionLayout = transaction_layout::kLayout;

using TransactionBytes = std::array<unsigned char, kTransactionRecordLength>;

// At least 117 bytes; RecordNumber is read past.
inline TransactionRecord DecodeTransaction(codec::Bytes bytes) { return kTransactionLayout.Decode(bytes); }
inline TransactionBytes EncodeTransaction(const TransactionRecord& rec, std::int16_t record_number) {
  return kTransactionLayout.Encode(rec, record_number);
}
// What a record reads as where the file has no bytes: spaces in the text fields (the flags
// included), zero bytes in the numbers.
inline constexpr TransactionBytes kBlankTransactionBytes = kTransactionLayout.Blank();
inline const TransactionBytes& BlankTransactionBytes() { return kBlankTransactionBytes; }

// prefix + base + ".TRN"; the base name comes upper-cased and without spaces or extension.
std::string TransactionFileName(const std::string& data_path_prefix, const std::string& base_name);

// The file's record count, taken from a short read-only opening; 0 when it cannot be opened.
// A count beyond kMostRecords is returned as it is, for the caller to refuse the file.
long TransactionCount(DosFiles& files, const std::string& file_name);

// Record n, the file opened read-only for just this read. A record the file holds only in
// part (or not at all) reads its missing bytes as BlankTransactionBytes.
TransactionRecord ReadTransaction(DosFiles& files, const std::string& file_name, long n);
// The same read as bytes, with whether the file gave the whole record: false when it holds the
// record only in part or not at all, or the read failed (a run-time error).
struct TransactionBytesRead {
  TransactionBytes bytes;
  bool whole = false;
};
TransactionBytesRead ReadTransactionBytes(DosFiles& files, const std::string& file_name, long n);
// Writes record n with RecordNumber n, the file opened for random access for just this
// write; false after a run-time error, and false without a write for a number outside 1 to
// kMostRecords.
bool WriteTransaction(DosFiles& files, const std::string& file_name, long n, const TransactionRecord& rec);

// Only the one character that means "holds" (or, for Posted, "does not hold") counts; any
// other character is the opposite state.
inline bool IsBilled(const TransactionRecord& rec) { return rec.Billed == kFlagHolds; }
inline bool IsDeleted(const TransactionRecord& rec) { return rec.Deleted == kFlagHolds; }
inline bool IsNotPosted(const TransactionRecord& rec) { return rec.Posted == kFlagDoesNotHold; }

// A category value as a record number or table index: rounded to the nearest whole number,
// halves to even. Empty when the value is not finite or does not fit a 16-bit integer, so
// that garbage in a file never reaches an out-of-range conversion.
std::optional<int> CategoryIndex(float value);

}  // namespace velm
