// The rule for a record that its file holds only in part.
#include "datafiles/partial_record.h"

#include <algorithm>

namespace velm {

// Settles per program whether an incomplete record is refused or completed, and completes it in
// place from a blank record, so the buffer must already hold the bytes that were read.
PartialRecordUse PartialRecordUseOf(Program program) {
  switch (program) {
    case Program::Unpost: return PartialRecordUse::Refused;
    case Program::Upgvelm:
    case Program::Acctpurg: return PartialRecordUse::ReadAsBlanks;
  }
  return PartialRecordUse::Refused;
}

bool TakePartialRecord(Program program, std::span<unsigned char> record, std::size_t got,
                       codec::Bytes blank) {
  if (PartialRecordUseOf(program) == PartialRecordUse::Refused) return false;
  const std::size_t from = std::min(got, record.size());
  // Both ends are clamped, so an oversized got copies nothing; with 117-byte buffers and got 100,
  // bytes 100 to 116 come from blank.
  const std::size_t to = std::min(record.size(), blank.size());
  if (from < to)
    std::copy(blank.begin() + static_cast<std::ptrdiff_t>(from),
              blank.begin() + static_cast<std::ptrdiff_t>(to),
              record.begin() + static_cast<std::ptrdiff_t>(from));
  return true;
}

}  // namespace velm
