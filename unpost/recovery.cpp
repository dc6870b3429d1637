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
#include "datafiles/file_presence.h"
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
  // The file layer's existence test tells a journal that is not there from one that is there
  // but cannot be opened.
  const Existence found = files.Exists(name);
  if (!found.There()) return ReadOfFileNotThere<JournalRead>(found);
  JournalRead read;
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
  // A name in lower case is the same file, as the file layer matches names.
  std::string part = FoldDosCase(NamePart(name));
  // A data path without its last backslash ("DATA") leads the name itself ("DATAJAN.TRN").
  const std::string lead = FoldDosCase(DataNameLead(prefix));
  if (part.size() < lead.size() || part.compare(0, lead.size(), lead) != 0) return false;
  part.erase(0, lead.size());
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
struct NamedRecord {
  std::string file;
  std::uint32_t record_length;
  std::uint32_t record_number;
};
template <class Entries>
std::vector<NamedRecord> NamedRecords(const Entries& entries) {
  std::vector<NamedRecord> named;
  for (const auto& e : entries) named.push_back({e.file, e.record_length, e.record_number});
  return named;
}

bool NamesOnlyTheBooks(DosFiles& files, const std::vector<NamedRecord>& entries, const std::string& prefix) {
  struct Expected {
    std::string file;
    std::size_t length;
    bool optional;
  };
  const Expected expected[] = {{CustomerFileName(prefix), kCustomerRecordLength, false},
                               {TransCategoryFileName(prefix), kTransCategoryRecordLength, true},
                               {SummaryCategoryFileName(prefix), kSummaryFileLength, false}};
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
  const NamedRecord& transaction = entries[i];
  if (!IsTransactionFileOf(files, transaction.file, prefix) ||
      transaction.record_length != kTransactionRecordLength) {
    return false;
  }
  for (const NamedRecord& e : entries) {
    if (e.record_number < 1 || e.record_number > static_cast<std::uint32_t>(kMostRecords)) return false;
  }
  return entries[i - 1].record_number == 1;  // the summary table is one record
}

// Whether the journal is what the unposting of its transaction writes: recomputed from the old
// bytes it holds, every record the unposting writes, and the very new bytes it gives them.
// The records before the unposting as the journal's entries give them.
RecordsBefore RecordsBeforeOf(const Journal& journal, const std::string& prefix) {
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
  return before;
}

bool IsTheUnpostingsJournal(const Journal& journal, const std::string& prefix) {
  const auto& entries = journal.entries;
  const std::optional<Journal> expected = UnpostingJournal(RecordsBeforeOf(journal, prefix));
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

// --- A journal that does not decode whole ---

// A record a damaged journal names, as it stands, judged by the digests of the fixed part.
struct RecordByDigest {
  Holds holds = Holds::Other;
  RecordBytes bytes;  // empty when the file is shorter than the record
};

Holds HoldsByDigest(const RecordBytes& now, const JournalEntryHead& e) {
  const RecordDigest d = DigestOf(now);
  const bool is_old = d == e.old_digest, is_new = d == e.new_digest;
  if (is_old && is_new) return Holds::Both;
  if (is_old) return Holds::Old;
  if (is_new) return Holds::New;
  return Holds::Other;
}

bool IsOld(Holds h) { return h == Holds::Old || h == Holds::Both; }
bool IsNew(Holds h) { return h == Holds::New || h == Holds::Both; }

// The records still to be written, with the new bytes the unposting of the journal's
// transaction gives them: worked out afresh from their old bytes (on disk, or in the journal
// where the record is torn) and checked against the digests the fixed part gives them. The
// records written already hold their new bytes by their digests. Nothing when the books are not
// as the unposting, stopped on its way, could have left them, or when the journal no longer
// shows enough to finish it.
std::optional<Journal> RestOfTheChange(const std::vector<SalvagedEntry>& salvaged,
                                       const std::vector<RecordByDigest>& now, std::size_t first,
                                       const std::string& prefix) {
  const std::size_t count = salvaged.size();
  Journal known;  // the bytes before, where they are known; the record as it stands elsewhere
  for (std::size_t i = 0; i < count; ++i) {
    const SalvagedEntry& s = salvaged[i];
    RecordBytes old_bytes;
    if (i >= first && IsOld(now[i].holds)) {
      old_bytes = now[i].bytes;
    } else if (s.old_bytes) {
      old_bytes = *s.old_bytes;
    } else if (i < first) {
      old_bytes = now[i].bytes;  // written already: its bytes before are not needed
    } else {
      return std::nullopt;  // torn, and the journal no longer holds it as it was
    }
    known.entries.push_back(
        {s.head.file, s.head.record_length, s.head.record_number, old_bytes, RecordBytes(old_bytes.size())});
  }
  // The one being written when the unposting stopped may be torn between its old and new bytes.
  if (!IsOld(now[first].holds)) {
    const SalvagedEntry& s = salvaged[first];
    if (!s.old_bytes || !s.new_bytes || now[first].bytes.size() != s.old_bytes->size()) return std::nullopt;
    for (std::size_t b = 0; b < now[first].bytes.size(); ++b) {
      if (now[first].bytes[b] != (*s.old_bytes)[b] && now[first].bytes[b] != (*s.new_bytes)[b])
        return std::nullopt;
    }
  }
  const std::optional<Journal> expected = UnpostingJournal(RecordsBeforeOf(known, prefix));
  if (!expected || expected->entries.size() != count) return std::nullopt;
  Journal rest = known;
  for (std::size_t i = 0; i < count; ++i) {
    const JournalEntry& e = expected->entries[i];
    if (e.file != rest.entries[i].file || e.record_number != rest.entries[i].record_number)
      return std::nullopt;
    if (i >= first && DigestOf(e.new_bytes) != salvaged[i].head.new_digest) return std::nullopt;
    rest.entries[i].new_bytes = e.new_bytes;
  }
  return rest;
}

// A journal whose bytes do not decode whole: removed only when every record it names still holds
// its old bytes (the unposting never began), completed when what it still shows is enough,
// otherwise set aside.
Recovery RecoverDamaged(DosFiles& files, const RunTimeErrors& errors, const std::string& prefix,
                        const JournalRead& read, Recovery recovery) {
  recovery.damaged = true;
  const std::optional<JournalHead> head =
      read.state == JournalRead::Read ? DecodeJournalHead(read.bytes) : std::nullopt;
  if (!head) return SetAsideAs(files, prefix, recovery, JournalFound::Damaged);
  if (!NamesOnlyTheBooks(files, NamedRecords(head->entries), prefix))
    return SetAsideAs(files, prefix, recovery, JournalFound::Planted);
  recovery.transaction_file = head->entries.back().file;
  recovery.record = static_cast<long>(head->entries.back().record_number);

  std::vector<RecordByDigest> now;
  for (const JournalEntryHead& e : head->entries) {
    const long before = errors.Count();
    RecordRead r = ReadOneRecord(files, e.file, static_cast<long>(e.record_number), e.record_length);
    RecordByDigest held;
    if (r.state == RecordState::Failed) {
      recovery.found = JournalFound::FileUnreadable;
      recovery.file = e.file;
      recovery.reason = ReasonSince(errors, before);
      recovery.file_missing = files.Exists(e.file).Missing();
      return recovery;
    }
    if (r.state == RecordState::Whole) {
      held.bytes = std::move(r.bytes);
      held.holds = HoldsByDigest(held.bytes, e);
    }
    now.push_back(std::move(held));
  }
  const auto old_count = std::count_if(now.begin(), now.end(), [](const auto& r) { return IsOld(r.holds); });
  if (static_cast<std::size_t>(old_count) == now.size()) {
    recovery.found =
        RemoveJournal(files, prefix) ? JournalFound::NeverBegan : JournalFound::NeverBeganJournalStays;
    return recovery;
  }
  std::size_t first = 0;
  while (first < now.size() && IsNew(now[first].holds)) ++first;
  if (first < now.size()) {
    for (std::size_t i = first + 1; i < now.size(); ++i) {
      if (!IsOld(now[i].holds)) return SetAsideAs(files, prefix, recovery, JournalFound::Damaged);
    }
    const std::optional<Journal> rest =
        RestOfTheChange(SalvageJournal(*head, read.bytes), now, first, prefix);
    if (!rest) return SetAsideAs(files, prefix, recovery, JournalFound::Damaged);
    if (WriteRecords(files, *rest, first, rest->entries.size(), true)) {
      recovery.found = JournalFound::NotCompleted;
      return recovery;
    }
  }
  const bool already = first == now.size();
  if (!RemoveJournal(files, prefix)) {
    recovery.found = JournalFound::CompleteJournalStays;
  } else {
    recovery.found = already ? JournalFound::AlreadyComplete : JournalFound::Completed;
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
    case JournalFound::NeverBeganJournalStays:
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
  const Existence work = files.Exists(work_name);
  if (work.There()) {
    recovery.work_file_found = true;
    recovery.work_file_removed = files.Delete(work_name) || files.Exists(work_name).Missing();
  } else if (work.Unreadable()) {
    recovery.work_file_reason = work.reason;  // something is there that could not be looked at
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
  if (!journal) return RecoverDamaged(files, errors, prefix, read, recovery);
  if (!NamesOnlyTheBooks(files, NamedRecords(journal->entries), prefix))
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
