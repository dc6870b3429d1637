// UNPOST's journal, as bytes: the one change an unposting makes, written down before its first
// write so that an unposting interrupted between its writes can be completed at the next start.
// Its format lives here, below the programs, so that a tool reads it without linking UNPOST.
//
// The journal UNPOST.JNL stands in the data directory. Its fixed part comes first, with a
// CRC-32 of its own: each record the unposting will write (the file's DOS name, the record's
// length and number) and the SHA-256 digests of its bytes before and after. The records' bytes
// before and after follow, then a copy of the fixed part and its length, and a CRC-32 of
// everything ends the file. The fixed part is written and flushed before the rest, and the
// whole is written under the work name UNPOST.JNW and given its own name by the durable
// replace. A journal damaged all the same (a torn write, a flipped bit, a cut) still names its
// records by one of its fixed parts, and each record's bytes that its digest still vouches for
// can be told from the ones it does not: the start that finds it can tell an unposting that
// never began (every record holds its old bytes) from one under way.
// A journal that a start of UNPOST could not complete is set aside under SETASIDE.J01 to
// SETASIDE.J99, bytes unchanged, for the operator to read.
//
// UNPOST's writing of it is unpost/journal.h; what a start does with one it finds is
// unpost/recovery.h.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"
#include "platform/record_read.h"

namespace velm {

struct JournalEntry {
  std::string file;             // the DOS name the record is written to
  std::uint32_t record_length;  // the whole file counts as one record for the summary table
  std::uint32_t record_number;
  RecordBytes old_bytes;  // record_length bytes each
  RecordBytes new_bytes;
};

// The transaction record comes last: its file and number name the change for the operator.
struct Journal {
  std::vector<JournalEntry> entries;
};

// A record's bytes as the fixed part vouches for them.
using RecordDigest = std::array<unsigned char, 32>;  // SHA-256
RecordDigest DigestOf(std::span<const unsigned char> bytes);

// The fixed part: what each entry names, without its bytes.
struct JournalEntryHead {
  std::string file;
  std::uint32_t record_length;
  std::uint32_t record_number;
  RecordDigest old_digest;
  RecordDigest new_digest;
};
struct JournalHead {
  std::vector<JournalEntryHead> entries;
  std::size_t length = 0;  // the fixed part's bytes, its checksum included
};

// An entry of a damaged journal: what its fixed part names, and the bytes before and after
// wherever the rest of the journal still holds them as their digests say.
struct SalvagedEntry {
  JournalEntryHead head;
  std::optional<RecordBytes> old_bytes;
  std::optional<RecordBytes> new_bytes;
};

// What a journal can hold: a file longer than kLongestJournal is none.
inline constexpr std::size_t kMostEntries = 16;
inline constexpr std::uint32_t kLongestRecord = 64 * 1024;
inline constexpr std::size_t kLongestName = 255;
inline constexpr std::size_t kLongestJournal = kMostEntries * (2 * kLongestRecord + kLongestName + 64);

std::string JournalFileName(const std::string& data_path_prefix);  // prefix + "UNPOST.JNL"
std::string JournalWorkName(const std::string& data_path_prefix);  // prefix + "UNPOST.JNW"

// The names a journal is set aside under, for the operator (or velm-check) to read: prefix +
// "SETASIDE.J01" to "SETASIDE.J99", the first one free.
inline constexpr int kMostSetAsideJournals = 99;
std::string SetAsideJournalName(const std::string& data_path_prefix, int n);
// Whether a DOS name without its data path ("SETASIDE.J07", in any case) is one of them.
bool IsSetAsideJournalName(std::string_view name);

RecordBytes EncodeJournal(const Journal& journal);
// The fixed part alone, as written before the rest.
RecordBytes EncodeJournalHead(const Journal& journal);
// Nothing when the bytes are not a whole journal: its fixed part and its end each with a
// matching checksum, every record's bytes as their digests say, nothing after the end.
std::optional<Journal> DecodeJournal(std::span<const unsigned char> bytes);
// The fixed part of a journal whatever else is damaged: the one at its start, else the copy
// before its end; nothing when neither holds with its checksum.
std::optional<JournalHead> DecodeJournalHead(std::span<const unsigned char> bytes);
// Each entry the fixed part names, with the bytes the rest still holds intact.
std::vector<SalvagedEntry> SalvageJournal(const JournalHead& head, std::span<const unsigned char> bytes);

// The journal set aside by a start of UNPOST that names record `record` of the transaction file
// `transaction_file` by its fixed part: that unposting may be half done, and the record is not
// unposted again while it is there. `listed` is false when the data folder could not be listed
// (nothing is known then).
struct SetAsideNaming {
  bool listed = true;
  std::string name;  // the set-aside journal's DOS name; empty when none names the record
};
SetAsideNaming SetAsideJournalNaming(DosFiles& files, const RunTimeErrors& errors,
                                     const std::string& data_path_prefix, const std::string& transaction_file,
                                     long record);

// UNPOST's journal as the programs that do not take it up find it in the data folder: an
// unposting that was confirmed and may be half done, which UNPOST alone completes.
struct JournalLeftBehind {
  Presence presence = Presence::Missing;  // Unreadable: there may be one, but it could not be looked at
  std::string name;                       // prefix + "UNPOST.JNL"
  std::string transaction_file;           // the transaction it names; empty when its bytes do not say
  long record = 0;
  std::string reason;  // Unreadable: why, in the host's words
};
JournalLeftBehind FindJournalLeftBehind(DosFiles& files, const std::string& data_path_prefix);

}  // namespace velm
