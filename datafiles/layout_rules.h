// The one rule for which layout UPGVELM takes a data file for, and so whether its step converts
// the file: by the size where the size tells (a 386-byte system file, a master that is a whole
// number of 302-byte records and not of 207-byte ones, a SUMMARY.CAT of 23 records, a VELM.SUM
// longer than an old one), by the records (layout_check.h) where it cannot (a transaction file,
// 117-byte records either way; a master of 62,514 bytes; a system file longer than 386 bytes),
// and by the operator's answer for a TRANS.CAT of a size that is "probably converted" and a
// transaction file whose records fit neither layout plainly. Where the size says old, the
// records are looked at all the same: a 3.00 file with a partial last record is not taken for an
// old one (converted, it would be garbage). UPGVELM's steps act on it; velm-check and
// velm-export read the books by it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "datafiles/layout_check.h"

namespace velm {

enum class FileKind {
  System,             // VELM.SYS
  Customers,          // CUSTOMER.MAS
  SummaryCategories,  // SUMMARY.CAT
  TransCategories,    // TRANS.CAT
  YtdSummary,         // VELM.SUM
  TransactionSummary, // base.BSM
  Transactions,       // base.TRN
};

enum class LayoutUpgvelmTakes {
  Converted,    // already in the 3.00 layout: left as it is
  Old,          // in the layout before 3.00: converted
  AskOperator,  // a TRANS.CAT "probably converted" (converted if the operator says so, unless its
                // records are plainly 3.00 ones), a transaction file whose records do not tell
                // (converted only if the operator says so)
  TooShort,     // nothing to convert: a system file shorter than the old record (no version wrote
                // it), a transaction file of no record
  Unreadable,   // the records the size left it to could not be read
  CurrentWithPartialRecord,  // the size says old, but the whole records are plainly 3.00 ones (a
                             // 3.00 file with a partial last record): refused, nothing converted
};

// The two views of a kind's records that a content test tells apart; none for the files of
// totals (no test tells MBF totals from IEEE ones).
std::optional<LayoutViews> ContentViews(FileKind kind);

// Judges the file's records in the views given (JudgeLayout on the open file, say).
using RecordJudge = std::function<LayoutVerdict(const LayoutViews&)>;

// What UPGVELM's step takes a file of `length` bytes for. `judge` is called, once, only where
// the size leaves it to the records.
LayoutUpgvelmTakes UpgvelmTakes(FileKind kind, std::int64_t length, const RecordJudge& judge);

// What the programs that read and write a file in the 3.00 layout (UNPOST, ACCTPURG) make of it
// by the same rule: a file UPGVELM would convert is old and is never read as a 3.00 one; where
// UPGVELM would ask the operator, the size decides where it leaves no room for old records
// (whole 3.00 records that are no whole number of old ones), else the records; a file that
// neither tells is one the rule cannot tell, which is not guessed at. Nothing to read (an empty
// file, less than a record) is no file of the wrong layout.
enum class LayoutProgramsFind {
  Current,
  Old,         // UPGVELM converts it: run UPGVELM first
  CannotTell,  // the size leaves it to the records, and the records fit neither plainly
  Unreadable,  // the records the rule needed could not be read
};
LayoutProgramsFind LayoutTheProgramsFind(FileKind kind, std::int64_t length, const RecordJudge& judge);

}  // namespace velm
