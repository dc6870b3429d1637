// The bytes of a record as the file layer gives and takes them, from the file through the
// codecs to UNPOST's journal, and the one reading of a record by number that tells a file too
// short to hold the record from a read that failed.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"

namespace velm {

using RecordBytes = std::vector<unsigned char>;

inline RecordBytes ToRecordBytes(std::span<const unsigned char> bytes) {
  return {bytes.begin(), bytes.end()};
}

enum class RecordState {
  Whole,   // the file holds every byte of the record
  Short,   // the file ends before the record does: it holds part of it, or none
  Failed,  // the file could not be opened or measured, or the read failed (a run-time error)
};

struct RecordRead {
  RecordState state = RecordState::Failed;
  // `length` bytes: what the file holds of the record; where it holds nothing, the blank's bytes
  // (zero bytes without a blank).
  RecordBytes bytes;
  bool Whole() const { return state == RecordState::Whole; }
};

// Record n of `length` bytes of an open file (random access). `blank`, when given, is `length`
// bytes long.
RecordRead ReadOneRecord(DosFile& file, long n, std::size_t length,
                         std::span<const unsigned char> blank = {});
// The same from a read-only opening of its own, closed again (a close that fails counts as a
// failed read); the file is never created or changed, and one that cannot be opened is Failed.
RecordRead ReadOneRecord(DosFiles& files, std::string_view name, long n, std::size_t length,
                         std::span<const unsigned char> blank = {});

}  // namespace velm
