// The journal's bytes, its durable writing and removal, the writing of its records and the
// completion of a change that a start finds.
#include "unpost/journal.h"

#include <array>
#include <cstring>
#include <memory>
#include <span>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/record_count.h"
#include "datafiles/transaction_file.h"
#include "platform/durable_replace.h"

namespace velm {
namespace {

constexpr char kMagic[] = "VELMUNPJ";  // 8 bytes, then the version
constexpr std::uint32_t kVersion = 1;
constexpr std::size_t kMostEntries = 16;
constexpr std::uint32_t kLongestRecord = 64 * 1024;
constexpr std::size_t kLongestName = 255;

std::uint32_t Crc32(std::string_view bytes) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void PutU32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Reads the journal's fields front to back; any read past the end spoils the whole.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return at_ == bytes_.size(); }
  std::uint32_t U32() {
    const std::string_view b = Take(4);
    std::uint32_t v = 0;
    for (std::size_t i = b.size(); i > 0; --i) v = (v << 8) | static_cast<unsigned char>(b[i - 1]);
    return v;
  }
  std::string_view Take(std::size_t n) {
    if (!ok_ || n > bytes_.size() - at_) {
      ok_ = false;
      return {};
    }
    const std::string_view b = bytes_.substr(at_, n);
    at_ += n;
    return b;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

std::span<const unsigned char> AsSpan(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// The whole file's bytes; nothing when it cannot be read whole.
std::optional<std::string> ReadWholeFile(DosFiles& files, const std::string& name) {
  auto file = files.Open(name, OpenMode::Input);
  if (!file) return std::nullopt;
  const std::int64_t length = file->Length();
  std::optional<std::string> bytes;
  if (length > 0 && length <= static_cast<std::int64_t>(kMostEntries * (2 * kLongestRecord + kLongestName + 64))) {
    std::string b(static_cast<std::size_t>(length), '\0');
    std::span<unsigned char> span(reinterpret_cast<unsigned char*>(b.data()), b.size());
    if (file->ReadRecord(1, span) == b.size()) bytes = std::move(b);
  }
  file->Close();
  return bytes;
}

// Record n of the file as it stands: its bytes, or no bytes with `failed` when the file could
// not be read, or with neither when the file does not hold the record (it is gone or shorter).
struct RecordNow {
  std::optional<std::string> bytes;
  bool failed = false;
};
RecordNow ReadRecordBytes(DosFiles& files, const JournalEntry& e) {
  RecordNow now;
  if (files.Exists(e.file).Missing()) return now;
  auto file = files.Open(e.file, OpenMode::RandomReadOnly);
  if (!file) {
    now.failed = true;
    return now;
  }
  const std::int64_t length = file->Length();
  const auto end = static_cast<std::int64_t>(e.record_number) * static_cast<std::int64_t>(e.record_length);
  if (length >= end) {
    std::string b(e.record_length, '\0');
    std::span<unsigned char> span(reinterpret_cast<unsigned char*>(b.data()), b.size());
    if (file->ReadRecord(e.record_number, span) == b.size()) now.bytes = std::move(b);
  }
  now.failed = length < 0 || (length >= end && !now.bytes);
  file->Close();
  return now;
}

// Whether every byte of the record is its old or its new byte.
bool OldNewOrBetween(const std::string& now, const JournalEntry& e) {
  for (std::size_t i = 0; i < now.size(); ++i) {
    if (now[i] != e.old_bytes[i] && now[i] != e.new_bytes[i]) return false;
  }
  return true;
}

}  // namespace

std::string JournalFileName(const std::string& data_path_prefix) { return data_path_prefix + "UNPOST.JNL"; }
std::string JournalWorkName(const std::string& data_path_prefix) { return data_path_prefix + "UNPOST.JNW"; }

std::string EncodeJournal(const Journal& journal) {
  std::string out(kMagic, 8);
  PutU32(out, kVersion);
  PutU32(out, static_cast<std::uint32_t>(journal.entries.size()));
  for (const JournalEntry& e : journal.entries) {
    PutU32(out, static_cast<std::uint32_t>(e.file.size()));
    out += e.file;
    PutU32(out, e.record_length);
    PutU32(out, e.record_number);
    out += e.old_bytes;
    out += e.new_bytes;
  }
  PutU32(out, Crc32(out));
  return out;
}

std::optional<Journal> DecodeJournal(std::string_view bytes) {
  if (bytes.size() < 4 || Crc32(bytes.substr(0, bytes.size() - 4)) != Reader(bytes.substr(bytes.size() - 4)).U32())
    return std::nullopt;
  Reader r(bytes.substr(0, bytes.size() - 4));
  if (r.Take(8) != std::string_view(kMagic, 8) || r.U32() != kVersion) return std::nullopt;
  const std::uint32_t count = r.U32();
  if (!r.ok() || count == 0 || count > kMostEntries) return std::nullopt;
  Journal journal;
  for (std::uint32_t i = 0; i < count; ++i) {
    JournalEntry e;
    const std::uint32_t name_length = r.U32();
    if (!r.ok() || name_length == 0 || name_length > kLongestName) return std::nullopt;
    e.file = std::string(r.Take(name_length));
    e.record_length = r.U32();
    e.record_number = r.U32();
    if (!r.ok() || e.record_length == 0 || e.record_length > kLongestRecord || e.record_number == 0) return std::nullopt;
    e.old_bytes = std::string(r.Take(e.record_length));
    e.new_bytes = std::string(r.Take(e.record_length));
    if (!r.ok()) return std::nullopt;
    journal.entries.push_back(std::move(e));
  }
  if (!r.AtEnd()) return std::nullopt;
  return journal;
}

bool WriteJournal(DosFiles& files, const std::string& data_path_prefix, const Journal& journal) {
  const std::string work_name = JournalWorkName(data_path_prefix);
  // A work file left behind would keep its longer length under the new bytes.
  if (!files.Exists(work_name).Missing() && !files.Delete(work_name)) return false;
  auto work = files.Open(work_name, OpenMode::Random);
  if (!work) return false;
  const std::string bytes = EncodeJournal(journal);
  if (!work->WriteRecord(1, AsSpan(bytes))) {
    work->Close();
    work.reset();
    files.Delete(work_name);
    return false;
  }
  ReplacePlan plan;
  plan.file = JournalFileName(data_path_prefix);
  plan.work = work_name;
  plan.rule = BackupRule::NoBackup;
  plan.expected_length = static_cast<std::int64_t>(bytes.size());
  const ReplaceResult result = DurableReplace(files, std::move(work), plan);
  if (result == ReplaceResult::Done) return true;
  // The journal may stand under its name without being known to be on disk: no change may
  // follow it, and a start must not find it.
  if (result == ReplaceResult::NamesNotSaved) RemoveJournal(files, data_path_prefix);
  return false;
}

bool RemoveJournal(DosFiles& files, const std::string& data_path_prefix) {
  const std::string name = JournalFileName(data_path_prefix);
  if (!files.Exists(name).Missing() && !files.Delete(name)) return false;
  return files.SyncDirectory(name);
}

std::optional<std::size_t> WriteRecords(DosFiles& files, const Journal& journal, std::size_t first, std::size_t last,
                                        bool new_bytes) {
  for (std::size_t i = first; i < last && i < journal.entries.size(); ++i) {
    const JournalEntry& e = journal.entries[i];
    // Opening for random access would create a file that went missing.
    if (!files.Exists(e.file).There()) return i;
    auto file = files.Open(e.file, OpenMode::Random);
    if (!file) return i;
    const bool written = file->WriteRecord(e.record_number, AsSpan(new_bytes ? e.new_bytes : e.old_bytes));
    const bool flushed = written && file->Flush();
    const bool closed = file->Close();
    if (!written || !flushed || !closed) return i;
  }
  return std::nullopt;
}

namespace {

// A transaction file of this data directory: the prefix, a base name the chooser could have
// given, ".TRN".
bool IsTransactionFileOf(const std::string& name, const std::string& prefix) {
  constexpr std::string_view kExtension = ".TRN";
  if (name.size() <= prefix.size() + kExtension.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  if (name.compare(name.size() - kExtension.size(), kExtension.size(), kExtension) != 0) return false;
  const std::string base = name.substr(prefix.size(), name.size() - prefix.size() - kExtension.size());
  return base.size() <= 8 && IsDosNameText(base) && base.find_first_of(". ") == std::string::npos &&
         TransactionFileName(prefix, base) == name;
}

// Whether the journal names only the records an unposting of this data directory writes, in
// its order: the customer, the transaction category (not for every category), the summary
// table whole, the transaction. A journal is outside input at a start: one that names any
// other file, planted or from elsewhere, must never have the start write there.
bool NamesOnlyTheBooks(const Journal& journal, const std::string& prefix) {
  struct Expected {
    std::string file;
    std::size_t length;
    bool optional;
  };
  const Expected expected[] = {{CustomerFileName(prefix), kCustomerRecordLength, false},
                               {TransCategoryFileName(prefix), kTransCategoryRecordLength, true},
                               {SummaryCategoryFileName(prefix), kSummaryCategoryRecordLength * kSummaryCategoryCount, false}};
  const auto& entries = journal.entries;
  std::size_t i = 0;
  for (const Expected& e : expected) {
    if (i < entries.size() && entries[i].file == e.file) {
      if (entries[i].record_length != e.length) return false;
      ++i;
    } else if (!e.optional) {
      return false;
    }
  }
  if (i + 1 != entries.size()) return false;
  const JournalEntry& transaction = entries[i];
  if (!IsTransactionFileOf(transaction.file, prefix) || transaction.record_length != kTransactionRecordLength) return false;
  for (const JournalEntry& e : entries) {
    if (e.record_number < 1 || e.record_number > static_cast<std::uint32_t>(kMostRecords)) return false;
  }
  return entries[i - 1].record_number == 1;  // the summary table is one record
}

}  // namespace

Recovery RecoverJournal(DosFiles& files, const std::string& data_path_prefix) {
  Recovery recovery;
  const std::string work_name = JournalWorkName(data_path_prefix);
  const std::string name = JournalFileName(data_path_prefix);
  // A work file never became the journal: no change followed it.
  if (!files.Exists(work_name).Missing()) files.Delete(work_name);
  if (!files.Exists(name).There()) return recovery;

  const std::optional<std::string> bytes = ReadWholeFile(files, name);
  const std::optional<Journal> journal = bytes ? DecodeJournal(*bytes) : std::nullopt;
  if (!journal || !NamesOnlyTheBooks(*journal, data_path_prefix)) {
    RemoveJournal(files, data_path_prefix);
    return recovery;
  }
  recovery.transaction_file = journal->entries.back().file;
  recovery.record = static_cast<long>(journal->entries.back().record_number);

  for (const JournalEntry& e : journal->entries) {
    const RecordNow now = ReadRecordBytes(files, e);
    if (now.failed) {
      recovery.found = JournalFound::NotCompleted;
      return recovery;
    }
    if (!now.bytes || !OldNewOrBetween(*now.bytes, e)) {
      recovery.found = JournalFound::FilesChanged;
      RemoveJournal(files, data_path_prefix);
      return recovery;
    }
  }
  const bool complete = !WriteRecords(files, *journal, 0, journal->entries.size(), true);
  recovery.found = complete && RemoveJournal(files, data_path_prefix) ? JournalFound::Completed : JournalFound::NotCompleted;
  return recovery;
}

}  // namespace velm
