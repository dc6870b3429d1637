// UNPOST's journal: the one change an unposting makes, written down before its first write so
// that an unposting interrupted between its writes can be completed at the next start.
//
// The journal UNPOST.JNL stands in the data directory. It lists each record the unposting will
// write (the file's DOS name, the record's length and number, its bytes before and after) and
// ends with a CRC-32 of everything before it. It is written under the work name UNPOST.JNW and
// given its own name by the durable replace, so that under its own name there is only ever a
// complete journal on disk. The records are then written in order, each file opened, written,
// flushed and closed in turn, and the journal is removed last.
//
// What a start does with a journal it finds is unpost/recovery.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_files.h"

namespace velm {

struct JournalEntry {
  std::string file;             // the DOS name the record is written to
  std::uint32_t record_length;  // the whole file counts as one record for the summary table
  std::uint32_t record_number;
  std::string old_bytes;        // record_length bytes each
  std::string new_bytes;
};

// The transaction record comes last: its file and number name the change for the operator.
struct Journal {
  std::vector<JournalEntry> entries;
};

// What a journal can hold: a file longer than kLongestJournal is none.
inline constexpr std::size_t kMostEntries = 16;
inline constexpr std::uint32_t kLongestRecord = 64 * 1024;
inline constexpr std::size_t kLongestName = 255;
inline constexpr std::size_t kLongestJournal = kMostEntries * (2 * kLongestRecord + kLongestName + 64);

std::string JournalFileName(const std::string& data_path_prefix);  // prefix + "UNPOST.JNL"
std::string JournalWorkName(const std::string& data_path_prefix);  // prefix + "UNPOST.JNW"

std::string EncodeJournal(const Journal& journal);
// Nothing when the bytes are not a whole journal with a matching checksum.
std::optional<Journal> DecodeJournal(std::string_view bytes);

// Writes the journal and makes it durable under its own name; false (and no journal, no work
// file) when it could not be.
bool WriteJournal(DosFiles& files, const std::string& data_path_prefix, const Journal& journal);
// Removes the journal that stands under its name and makes its removal durable; false when it
// may still be there.
bool RemoveJournal(DosFiles& files, const std::string& data_path_prefix);

// Gives the records of entries [first, last) their new (or old) bytes, in order, each file
// opened for just its write and flushed; the index of the first entry that failed, or nothing.
// A file that is not there is not created: its entry fails.
std::optional<std::size_t> WriteRecords(DosFiles& files, const Journal& journal, std::size_t first, std::size_t last,
                                        bool new_bytes);

// The names a journal is set aside under, for the operator (or velm-check) to read: prefix +
// "SETASIDE.J01" to "SETASIDE.J99", the first one free.
inline constexpr int kMostSetAsideJournals = 99;
std::string SetAsideJournalName(const std::string& data_path_prefix, int n);

}  // namespace velm
