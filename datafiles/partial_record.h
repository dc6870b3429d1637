// What each program does with a record that its file holds only in part: the last record of a
// file whose size is not a whole number of records, counted because the count rounds up. The
// programs decide by this rule, and velm-check says what they do from the same rule.
#pragma once

#include <cstddef>
#include <span>

#include "datafiles/record_codec.h"

namespace velm {

enum class Program { Unpost, Upgvelm, Acctpurg };

enum class PartialRecordUse {
  Refused,       // told as a record that cannot be read; nothing is done with it
  ReadAsBlanks,  // the bytes it lacks read as those of a blank record
};

// UNPOST never takes a transaction, customer or category out of a record it does not hold
// whole (it would write back more than was there); UPGVELM and ACCTPURG rebuild the file and
// read what a record lacks as blanks.
PartialRecordUse PartialRecordUseOf(Program program);

// The record of which the file gave only `got` bytes, as the program takes it: for one that
// reads it as blanks, the bytes from `got` on are those of `blank`, and true; for one that
// refuses it, nothing is changed, and false.
bool TakePartialRecord(Program program, std::span<unsigned char> record, std::size_t got, codec::Bytes blank);

}  // namespace velm
