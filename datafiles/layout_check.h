// Which layout a file's records are in, judged from their content where the size cannot tell:
// a transaction data file is 117-byte records either way, a TRANS.CAT can be a whole number of
// both record lengths, and so can a customer master of 62,514 bytes. A record fits a layout when
// read in it every text holds characters (no control bytes), every amount is zero or of a size
// money and rates have, every category is a whole number in its range, and the room 3.00 adds
// holds the spaces 3.00 writes there. Each layout is tried on the file's first records.
#pragma once

#include <cstdint>

#include "datafiles/record_codec.h"
#include "platform/dos_files.h"

namespace velm {

bool FitsSystemRecord(codec::Bytes rec);     // 386 bytes
bool FitsOldSystemRecord(codec::Bytes rec);  // 168 bytes
bool FitsCustomer(codec::Bytes rec);         // 302 bytes
bool FitsOldCustomer(codec::Bytes rec);      // 207 bytes
bool FitsTransCategory(codec::Bytes rec);    // 201 bytes
bool FitsOldTransCategory(codec::Bytes rec); // 77 bytes
bool FitsSummaryCategory(codec::Bytes rec);     // 29 bytes, the total in IEEE
bool FitsOldSummaryCategory(codec::Bytes rec);  // 29 bytes, the total in MBF
bool FitsTransaction(codec::Bytes rec);      // 117 bytes
bool FitsOldTransaction(codec::Bytes rec);   // 117 bytes

enum class LayoutVerdict {
  Old,         // a larger share of the records fit the old layout than the 3.00 one
  Current,     // a larger share fit the 3.00 layout
  Unclear,     // as many fit either (none at all, say)
  Unreadable,  // the records could not be read
};

struct LayoutViews {
  std::size_t old_length, new_length;
  bool (*fits_old)(codec::Bytes);
  bool (*fits_new)(codec::Bytes);
};

// How many records of each view are looked at, from the first on.
inline constexpr long kLayoutSampleRecords = 64;

// Judges the open file of `length` bytes by the whole records of its first kLayoutSampleRecords
// in each view.
LayoutVerdict JudgeLayout(DosFile& file, std::int64_t length, const LayoutViews& views);

}  // namespace velm
