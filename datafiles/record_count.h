// Record counts of the fixed-length record files: the length divided by the record length in
// floating point, rounded to the nearest integer with halves to the even neighbour. Record
// numbers and counts of the package are signed 16-bit integers; a count beyond that is told
// apart so that a program can refuse the file instead of wrapping the count.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/dos_files.h"

namespace velm {

inline constexpr long kMostRecords = 32767;

// The count of a file of `size` bytes measured before.
inline long RecordCount(std::int64_t size, std::size_t record_length) {
  if (size <= 0) return 0;
  return static_cast<long>(std::nearbyint(static_cast<double>(size) / static_cast<double>(record_length)));
}

// The count of an open file; 0 when its length cannot be taken (a run-time error).
inline long RecordCount(DosFile& file, std::size_t record_length) {
  return RecordCount(file.Length(), record_length);
}

}  // namespace velm
