// Which layout a data file is in, decided by the rules UPGVELM's steps use to tell whether a
// file needs converting: by its size where the size tells (a 386-byte system file, a master
// that is a whole number of 302-byte records and not of 207-byte ones, a SUMMARY.CAT of 23
// records), and by the content of its first records where it cannot (a transaction file, which
// is 117-byte records either way; a master that is a whole number of both record lengths; a
// TRANS.CAT that is "probably converted"; a system file longer than 386 bytes).
#pragma once

#include <cstdint>
#include <string>

#include "platform/dos_files.h"

namespace velm::books {

enum class FileKind {
  System,             // VELM.SYS
  Customers,          // CUSTOMER.MAS
  SummaryCategories,  // SUMMARY.CAT
  TransCategories,    // TRANS.CAT
  YtdSummary,         // VELM.SUM
  TransactionSummary, // base.BSM
  Transactions,       // base.TRN
};

enum class Layout {
  Current,  // the 3.00 layout
  Old,      // the layout of the versions before 3.00
  Unclear,  // nothing to tell it by: empty, or as many records fit either layout
};

// The record length of a kind of file in a layout (Unclear counts as 3.00).
std::size_t RecordLength(FileKind kind, Layout layout);

struct LayoutDecision {
  Layout layout;    // the layout to read the file in: its records' where they tell, else UPGVELM's
  Layout upgvelm;   // the layout UPGVELM's step takes it for (Unclear: it asks the operator)
  bool conflict;    // its records tell one layout and UPGVELM would take it for the other
};

// Decides the layout of an open file of `length` bytes (reading only its first records).
LayoutDecision DecideLayout(FileKind kind, DosFile& file, std::int64_t length);

// "the 3.00 layout", "the layout before 3.00".
std::string LayoutName(Layout layout);

}  // namespace velm::books
