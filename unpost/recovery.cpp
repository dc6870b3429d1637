// The start's decisions over a journal it finds: read it, check that it is the journal of an
// unposting of these books, read the records it names, and complete, drop or set it aside.
#include "unpost/recovery.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/record_count.h"
#include "datafiles/transaction_file.h"
#include "platform/dos_names.h"
#include "unpost/journal.h"
#include "unpost/unposting.h"

namespace velm {
namespace {

// Why the last failing step failed, in the host's words: what the error trap was told after
// `count_before` errors, without the operation and the path in front of it.
std::string ReasonSince(const RunTimeErrors& errors, long count_before) {
  if (errors.Count() == count_before) return "It could not be read";
  const RunTimeError& e = errors.Last();
  if (!e.reason.empty() && e.kind != RunTimeErrorKind::NameAmbiguous &&
      e.kind != RunTimeErrorKind::DriveUnmapped) {
    return e.what.find("(not a regular file)") != std::string::npos ? "It is not a regular file" : e.reason;
  }
  if (e.kind == RunTimeErrorKind::NameAmbiguous || e.kind == RunTimeErrorKind::DriveUnmapped) return e.what;
  if (e.what.find("(not a regular file)") != std::string::npos) return "It is not a regular file";
  const auto at = e.what.rfind(": ");
  return at == std::string::npos ? e.what : e.what.substr(at + 2);
}

// Only the host's "no such name" is a file that is not there.
bool SaysMissing(const std::string& reason) {
  return reason == std::strerror(ENOENT) || reason == std::strerror(ENOTDIR);
}


// The journal's bytes as the file holds them.
struct JournalRead {
  enum { Missing, Unreadable, Torn, Read } state = Missing;
  RecordBytes bytes;
  std::string reason;
};
JournalRead ReadJournalFile(DosFiles& files, const RunTimeErrors& errors, const std::string& name) {
  JournalRead read;
  // The file layer's existence test tells a journal that is not there from one that is there
  // but cannot be opened.
  const Existence found = files.Exists(name);
  if (!found.There()) {
    read.state = found.Missing() ? JournalRead::Missing : JournalRead::Unreadable;
    read.reason = found.reason;
    return read;
  }
  const long before = errors.Count();
  auto file = files.Open(name, OpenMode::Input);
  if (!file) {
    read.reason = ReasonSince(errors, before);
    read.state = SaysMissing(read.reason) ? JournalRead::Missing : JournalRead::Unreadable;
    return read;
  }
  const std::int64_t length = file->Length();
  if (length < 0) {
    read.state = JournalRead::Unreadable;
  } else if (length == 0 || length > static_cast<std::int64_t>(kLongestJournal)) {
    read.state = JournalRead::Torn;  // no journal is empty or that long
  } else {
    read.bytes.assign(static_cast<std::size_t>(length), 0);
    read.state =
        file->ReadRecord(1, read.bytes) == read.bytes.size() ? JournalRead::Read : JournalRead::Unreadable;
  }
  if (read.state == JournalRead::Unreadable) read.reason = ReasonSince(errors, before);
  file->Close();
  return read;
}

// A transaction file of this data directory: a base name the chooser could have given, ".TRN",
// in the folder the data path names.
bool IsTransactionFileOf(DosFiles& files, const std::string& name, const std::string& prefix) {
  std::string_view part = NamePart(name);
  // A data path without its last backslash ("DATA") leads the name itself ("DATAJAN.TRN").
  const std::string_view lead = DataNameLead(prefix);
  if (part.size() < lead.size() || !SameDosName(part.substr(0, lead.size()), lead)) return false;
  part.remove_prefix(lead.size());
  constexpr std::string_view kExtension = ".TRN";
  if (part.size() <= kExtension.size() || part.substr(part.size() - kExtension.size()) != kExtension)
    return false;
  const std::string base(part.substr(0, part.size() - kExtension.size()));
  if (base.size() > 8 || !IsDosNameText(base) || base.find_first_of(". ") != std::string::npos) return false;
  return files.SameFile(name, TransactionFileName(prefix, base));
}

// Whether the journal names only the records an unposting of this data directory writes, in
// its order: the customer, the transaction category (not for every category), the summary
// table whole, the transaction. Names are compared as the file layer resolves them. A journal
// is outside input at a start: one that names any other file, planted or from elsewhere, must
// never have the start write there.
bool NamesOnlyTheBooks(DosFiles& files, const Journal& journal, const std::string& prefix) {
  struct Expected {
    std::string file;
    std::size_t length;
    bool optional;
  };
  const Expected expected[] = {{CustomerFileName(prefix), kCustomerRecordLength, false},
                               {TransCategoryFileName(prefix), kTransCategoryRecordLength, true},
                               {SummaryCategoryFileName(prefix), kSummaryFileLength, false}};
  const auto& entries = journal.entries;
  std::size_t i = 0;
  for (const Expected& e : expected) {
    if (i < entries.size() && files.SameFile(entries[i].file, e.file)) {
      if (entries[i].record_length != e.length) return false;
      ++i;
    } else if (!e.optional) {
      return false;
    }
  }
  if (i + 1 != entries.size()) return false;
  const JournalEntry& transaction = entries[i];
  if (!IsTransactionFileOf(files, transaction.file, prefix) ||
      transaction.record_length != kTransactionRecordLength) {
    return false;
  }
  for (const JournalEntry& e : entries) {
    if (e.record_number < 1 || e.record_number > static_cast<std::uint32_t>(kMostRecords)) return false;
  }
  return entries[i - 1].record_number == 1;  // the summary table is one record
}

// Whether the journal is what the unposting of its transaction writes: recomputed from the old
// bytes it holds, every record the unposting writes, and the very new bytes it gives them.
bool IsTheUnpostingsJournal(const Journal& journal, const std::string& prefix) {
  const auto& entries = journal.entries;
  RecordsBefore before;
  before.customer_file = entries.front().file;
  before.customer_record = static_cast<long>(entries.front().record_number);
  before.customer = entries.front().old_bytes;
  before.category_file = TransCategoryFileName(prefix);
  if (entries.size() == 4) {
    before.category_file = entries[1].file;
    before.category = entries[1].old_bytes;
  }
  const JournalEntry& summary = entries[entries.size() - 2];
  before.summary_file = summary.file;
  before.summary = summary.old_bytes;
  const JournalEntry& transaction = entries.back();
  before.transaction_file = transaction.file;
  before.transaction_record = static_cast<long>(transaction.record_number);
  before.transaction = transaction.old_bytes;
  const std::optional<Journal> expected = UnpostingJournal(before);
  if (!expected || expected->entries.size() != entries.size()) return false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const JournalEntry& a = entries[i];
    const JournalEntry& b = expected->entries[i];
    if (a.file != b.file || a.record_length != b.record_length || a.record_number != b.record_number ||
        a.old_bytes != b.old_bytes || a.new_bytes != b.new_bytes) {
      return false;
    }
  }
  return true;
}

// What a record of the journal holds now.
enum class Holds { Old, New, Both, Torn, Other };

Holds Compare(const RecordBytes& now, const JournalEntry& e) {
  const bool is_old = now == e.old_bytes;
  const bool is_new = now == e.new_bytes;
  if (is_old && is_new) return Holds::Both;
  if (is_old) return Holds::Old;
  if (is_new) return Holds::New;
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] != e.old_bytes[i] && now[i] != e.new_bytes[i]) return Holds::Other;
  }
  return Holds::Torn;
}

// Record e of its file as it stands: what it holds, or the file could not be read.
struct RecordNow {
  bool read = false;
  Holds holds = Holds::Other;
  std::string reason;
};
RecordNow ReadRecordNow(DosFiles& files, const RunTimeErrors& errors, const JournalEntry& e) {
  RecordNow now;
  const long before = errors.Count();
  const RecordRead read = ReadOneRecord(files, e.file, static_cast<long>(e.record_number), e.record_length);
  switch (read.state) {
    case RecordState::Whole:
      now.read = true;
      now.holds = Compare(read.bytes, e);
      break;
    case RecordState::Short:
      now.read = true;
      break;  // the file is shorter than the unposting left it
    case RecordState::Failed:
      now.reason = ReasonSince(errors, before);
      break;
  }
  return now;
}

// Whether the records hold what the unposting, stopped on its way, could have left: those it
// had written new, the one it was writing old, new or torn, those it had not reached old. The
// index of the first record still to be written (the count when every one is new), or nothing.
std::optional<std::size_t> WhereTheUnpostingStopped(const std::vector<Holds>& holds) {
  std::size_t first = 0;
  while (first < holds.size() && (holds[first] == Holds::New || holds[first] == Holds::Both)) ++first;
  if (first == holds.size()) return first;
  if (holds[first] == Holds::Other) return std::nullopt;
  for (std::size_t i = first + 1; i < holds.size(); ++i) {
    if (holds[i] != Holds::Old && holds[i] != Holds::Both) return std::nullopt;
  }
  return first;
}

// Gives the journal a name of its own for the operator to read, the first one free.
std::optional<std::string> SetAside(DosFiles& files, const std::string& prefix) {
  const std::string name = JournalFileName(prefix);
  for (int n = 1; n <= kMostSetAsideJournals; ++n) {
    const std::string aside = SetAsideJournalName(prefix, n);
    if (!files.Exists(aside).Missing() || files.CheckName(aside)) continue;
    if (files.Rename(name, aside)) {
      files.SyncDirectory(aside);
      return aside;
    }
    if (files.Exists(name).Missing()) return std::nullopt;
  }
  return std::nullopt;
}

Recovery SetAsideAs(DosFiles& files, const std::string& prefix, Recovery recovery, JournalFound found) {
  if (const std::optional<std::string> aside = SetAside(files, prefix)) {
    recovery.found = found;
    recovery.file = *aside;
  } else {
    recovery.found = JournalFound::NotSetAside;
    recovery.file = JournalFileName(prefix);
  }
  return recovery;
}

}  // namespace

bool EndsTheStart(JournalFound found) {
  switch (found) {
    case JournalFound::CompleteJournalStays:
    case JournalFound::NotCompleted:
    case JournalFound::FileUnreadable:
    case JournalFound::JournalUnreadable:
    case JournalFound::NotSetAside:
      return true;
    default:
      return false;
  }
}

Recovery RecoverJournal(DosFiles& files, RunTimeErrors& errors, const std::string& data_path_prefix) {
  const std::string& prefix = data_path_prefix;
  Recovery recovery;
  const std::string work_name = JournalWorkName(prefix);
  const std::string name = JournalFileName(prefix);
  // A work file never became the journal: no change followed it.
  if (!files.Exists(work_name).Missing()) {
    recovery.work_file_found = true;
    recovery.work_file_removed = files.Delete(work_name);
  }

  JournalRead read = ReadJournalFile(files, errors, name);
  if (read.state == JournalRead::Missing) return recovery;
  if (read.state == JournalRead::Unreadable) {
    recovery.found = JournalFound::JournalUnreadable;
    recovery.file = name;
    recovery.reason = read.reason;
    return recovery;
  }
  const std::optional<Journal> journal =
      read.state == JournalRead::Read ? DecodeJournal(read.bytes) : std::nullopt;
  if (!journal) {
    // The durable replace gives the journal its name only once it is whole on disk: a torn one
    // never took effect.
    recovery.found = JournalFound::Torn;
    recovery.file = name;
    recovery.torn_removed = RemoveJournal(files, prefix);
    return recovery;
  }
  if (!NamesOnlyTheBooks(files, *journal, prefix))
    return SetAsideAs(files, prefix, recovery, JournalFound::Planted);
  recovery.transaction_file = journal->entries.back().file;
  recovery.record = static_cast<long>(journal->entries.back().record_number);
  if (!IsTheUnpostingsJournal(*journal, prefix)) {
    return SetAsideAs(files, prefix, recovery, JournalFound::NotItsJournal);
  }

  std::vector<Holds> holds;
  for (const JournalEntry& e : journal->entries) {
    const RecordNow now = ReadRecordNow(files, errors, e);
    if (!now.read) {
      recovery.found = JournalFound::FileUnreadable;
      recovery.file = e.file;
      recovery.reason = now.reason;
      recovery.file_missing = files.Exists(e.file).Missing();
      return recovery;
    }
    holds.push_back(now.holds);
  }
  const std::optional<std::size_t> first = WhereTheUnpostingStopped(holds);
  if (!first) return SetAsideAs(files, prefix, recovery, JournalFound::FilesChanged);
  const bool already = *first == holds.size();
  if (!already && WriteRecords(files, *journal, *first, journal->entries.size(), true)) {
    recovery.found = JournalFound::NotCompleted;
    return recovery;
  }
  if (!RemoveJournal(files, prefix)) {
    recovery.found = JournalFound::CompleteJournalStays;
  } else {
    recovery.found = already ? JournalFound::AlreadyComplete : JournalFound::Completed;
  }
  return recovery;
}

}  // namespace velm
