// The reading of one record by number.
#include "platform/record_read.h"

#include <algorithm>
#include <cstdint>

namespace velm {

RecordRead ReadOneRecord(DosFile& file, long n, std::size_t length, std::span<const unsigned char> blank) {
  RecordRead read;
  read.bytes = blank.size() == length ? ToRecordBytes(blank) : RecordBytes(length, 0);
  const std::int64_t file_length = file.Length();
  if (n < 1 || length == 0 || file_length < 0) return read;
  const std::int64_t at = static_cast<std::int64_t>(n - 1) * static_cast<std::int64_t>(length);
  // Past the end the difference goes negative and is held at 0. With 250 bytes and length 100,
  // record 3 starts at 200 and has 50 bytes there; record 4 starts at 300 and has none.
  const std::int64_t there = std::clamp<std::int64_t>(file_length - at, 0, static_cast<std::int64_t>(length));
  // A count other than the expected one leaves the state at its initial Failed, which keeps a read
  // error apart from a file that merely ends early.
  if (file.ReadRecord(n, read.bytes) != static_cast<std::size_t>(there)) return read;
  read.state = there == static_cast<std::int64_t>(length) ? RecordState::Whole : RecordState::Short;
  return read;
}

RecordRead ReadOneRecord(DosFiles& files, std::string_view name, long n, std::size_t length,
                         std::span<const unsigned char> blank) {
  auto file = files.Open(name, OpenMode::RandomReadOnly);
  if (!file) {
    RecordRead read;
    read.bytes = blank.size() == length ? ToRecordBytes(blank) : RecordBytes(length, 0);
    return read;
  }
  RecordRead read = ReadOneRecord(*file, n, length, blank);
  // A failed close overrides even Whole, though the bytes read stay in the result.
  if (!file->Close()) read.state = RecordState::Failed;
  return read;
}

}  // namespace velm
