// The record layouts of the versions before 3.00, each decoded straight into the 3.00 record it
// becomes (the fields 3.00 adds at the values the conversion gives them) and converted to the
// 3.00 bytes. Old numbers are MBF; texts are copied byte for byte and padded where 3.00 widened
// them. Transaction records and summary categories keep their size; the others grow.
#pragma once

#include <array>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/record_codec.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"

namespace velm {

inline constexpr std::size_t kOldSystemRecordLength = 168;
inline constexpr std::size_t kOldCustomerRecordLength = 207;
inline constexpr std::size_t kOldSummaryCategoryRecordLength = kSummaryCategoryRecordLength;  // 29
inline constexpr int kOldSummaryCategoryCount = 22;
inline constexpr std::size_t kOldTransCategoryRecordLength = 77;
inline constexpr std::size_t kOldTransactionRecordLength = kTransactionRecordLength;  // 117

using SystemBytes = std::array<unsigned char, kSystemRecordLength>;
using OldSystemBytes = std::array<unsigned char, kOldSystemRecordLength>;
using OldCustomerBytes = std::array<unsigned char, kOldCustomerRecordLength>;
using OldSummaryCategoryBytes = SummaryCategoryBytes;
using OldTransCategoryBytes = std::array<unsigned char, kOldTransCategoryRecordLength>;
using OldTransactionBytes = TransactionBytes;

// OldSystemRecord (168 bytes): the 3.00 fields it lacks get the conversion's fixed values
// (DateOrder "A", CurrencySymbol "$ ", the statement and past-due texts, Setting3 to Setting5
// zero, CustomerWord "CUSTOMER", CustomerAbbrev "CUS", Option3 and SpareText spaces).
SystemRecord DecodeOldSystemRecord(codec::Bytes old);
SystemBytes ConvertOldSystemRecord(codec::Bytes old);

// OldCustomerRecord (207 bytes): slots 1 to 18 of the 3.00 record with State and Zip narrower;
// Contact and Reference blank and Payments zero.
CustomerRecord DecodeOldCustomer(codec::Bytes old);
CustomerBytes ConvertOldCustomer(codec::Bytes old);

// OldSummaryCategoryRecord (29 bytes): the total in MBF.
SummaryCategoryRecord DecodeOldSummaryCategory(codec::Bytes old);
SummaryCategoryBytes ConvertOldSummaryCategory(codec::Bytes old);
// Category 23, which the conversion adds to the 22 old ones.
SummaryCategoryRecord AppliedCreditsCategory();

// OldTransCategoryRecord (77 bytes): fields 1 to 11 of the 3.00 record; the conversion carries
// CategoryNumberText as its three bytes, not rewritten, and adds the Filler's 124 spaces.
TransCategoryRecord DecodeOldTransCategory(codec::Bytes old);
TransCategoryBytes ConvertOldTransCategory(codec::Bytes old);

// OldTransactionRecord (117 bytes): the 3.00 fields at the same offsets, the five numbers in
// MBF; RecordNumber is carried as its two bytes.
TransactionRecord DecodeOldTransaction(codec::Bytes old);
TransactionBytes ConvertOldTransaction(codec::Bytes old);

// What an old record reads as where the file has no bytes: spaces in the texts, zero bytes (MBF
// zero) in the numbers.
const OldSystemBytes& BlankOldSystemBytes();
const OldCustomerBytes& BlankOldCustomerBytes();
const OldSummaryCategoryBytes& BlankOldSummaryCategoryBytes();
const OldTransCategoryBytes& BlankOldTransCategoryBytes();
const OldTransactionBytes& BlankOldTransactionBytes();

}  // namespace velm
