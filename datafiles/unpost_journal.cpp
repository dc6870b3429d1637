// The journal's bytes: its encoding, its checked decoding, what a damaged one still shows, and
// its names.
#include "datafiles/unpost_journal.h"

#include <nettle/sha2.h>

#include <algorithm>
#include <array>

#include "datafiles/work_names.h"
#include "platform/dos_names.h"

namespace velm {
namespace {

constexpr char kMagic[] = "VELMUNPJ";  // 8 bytes, then the version
constexpr std::uint32_t kVersion = 2;  // 1 had no fixed part of its own

using Bytes = std::span<const unsigned char>;

// Table-driven, one byte per step; the table is built on the first call and reused.
std::uint32_t Crc32(Bytes bytes) {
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
  for (unsigned char ch : bytes) crc = table[(crc ^ ch) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void PutU32(RecordBytes& out, std::uint32_t v) {
  // Lowest byte first, so 117 is stored as 75 00 00 00 in hex; U32 reads it back in the same
  // order.
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>((v >> (8 * i)) & 0xFF));
}

void Put(RecordBytes& out, Bytes bytes) { out.insert(out.end(), bytes.begin(), bytes.end()); }
// Character by character: GCC 12's optimiser takes a range insert of chars into an empty
// vector for a write past its end (an error in the Release build the package is made from).
void Put(RecordBytes& out, std::string_view text) {
  for (const char c : text) out.push_back(static_cast<unsigned char>(c));
}

// Reads the journal's fields front to back; any read past the end spoils the whole.
class Reader {
 public:
  explicit Reader(Bytes bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool AtEnd() const { return at_ == bytes_.size(); }
  std::uint32_t U32() {
    const Bytes b = Take(4);
    std::uint32_t v = 0;
    for (std::size_t i = b.size(); i > 0; --i) v = (v << 8) | b[i - 1];
    return v;
  }
  std::size_t At() const { return at_; }
  RecordDigest Digest() {
    RecordDigest d{};
    const Bytes b = Take(d.size());
    std::copy(b.begin(), b.end(), d.begin());
    return d;
  }
  Bytes Take(std::size_t n) {
    if (!ok_ || n > bytes_.size() - at_) {
      ok_ = false;
      return {};
    }
    const Bytes b = bytes_.subspan(at_, n);
    at_ += n;
    return b;
  }

 private:
  Bytes bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

std::string JournalFileName(const std::string& data_path_prefix) {
  return NamesOf(Rebuilt::Journal, data_path_prefix).file;
}
std::string JournalWorkName(const std::string& data_path_prefix) {
  return NamesOf(Rebuilt::Journal, data_path_prefix).work;
}

RecordDigest DigestOf(std::span<const unsigned char> bytes) {
  sha256_ctx ctx;
  sha256_init(&ctx);
  sha256_update(&ctx, bytes.size(), bytes.data());
  RecordDigest d{};
  sha256_digest(&ctx, d.size(), d.data());
  return d;
}

RecordBytes EncodeJournalHead(const Journal& journal) {
  RecordBytes out;
  Put(out, std::string_view(kMagic, 8));
  PutU32(out, kVersion);
  PutU32(out, static_cast<std::uint32_t>(journal.entries.size()));
  for (const JournalEntry& e : journal.entries) {
    PutU32(out, static_cast<std::uint32_t>(e.file.size()));
    Put(out, e.file);
    PutU32(out, e.record_length);
    PutU32(out, e.record_number);
    Put(out, DigestOf(e.old_bytes));
    Put(out, DigestOf(e.new_bytes));
  }
  PutU32(out, Crc32(out));
  return out;
}

RecordBytes EncodeJournal(const Journal& journal) {
  const RecordBytes head = EncodeJournalHead(journal);
  RecordBytes out = head;
  for (const JournalEntry& e : journal.entries) {
    Put(out, e.old_bytes);
    Put(out, e.new_bytes);
  }
  Put(out, head);
  PutU32(out, static_cast<std::uint32_t>(head.size()));
  PutU32(out, Crc32(out));
  return out;
}

namespace {

// The fixed part at the start of `bytes`, its checksum included; nothing when it does not hold.
std::optional<JournalHead> HeadAtStart(Bytes bytes) {
  Reader r(bytes);
  const Bytes magic = r.Take(8);
  if (!r.ok() || !std::equal(magic.begin(), magic.end(), kMagic, kMagic + 8) || r.U32() != kVersion)
    return std::nullopt;
  const std::uint32_t count = r.U32();
  if (!r.ok() || count == 0 || count > kMostEntries) return std::nullopt;
  JournalHead head;
  for (std::uint32_t i = 0; i < count; ++i) {
    JournalEntryHead e;
    const std::uint32_t name_length = r.U32();
    if (!r.ok() || name_length == 0 || name_length > kLongestName) return std::nullopt;
    const Bytes name = r.Take(name_length);
    e.file.assign(name.begin(), name.end());
    e.record_length = r.U32();
    e.record_number = r.U32();
    e.old_digest = r.Digest();
    e.new_digest = r.Digest();
    if (!r.ok() || e.record_length == 0 || e.record_length > kLongestRecord || e.record_number == 0)
      return std::nullopt;
    head.entries.push_back(std::move(e));
  }
  const std::size_t checked = r.At();
  if (r.U32() != Crc32(bytes.first(checked)) || !r.ok()) return std::nullopt;
  head.length = r.At();
  return head;
}

// Where the copy of the fixed part before the end stands, by the length the end gives it.
std::optional<std::size_t> CopyAt(Bytes bytes) {
  if (bytes.size() < 8) return std::nullopt;
  const std::size_t length = Reader(bytes.subspan(bytes.size() - 8, 4)).U32();
  if (length > bytes.size() - 8) return std::nullopt;
  return bytes.size() - 8 - length;
}

}  // namespace

std::optional<JournalHead> DecodeJournalHead(std::span<const unsigned char> bytes) {
  if (std::optional<JournalHead> head = HeadAtStart(bytes)) return head;
  // The copy before the end, for a journal whose start is damaged.
  const std::optional<std::size_t> at = CopyAt(bytes);
  if (!at) return std::nullopt;
  std::optional<JournalHead> copy = HeadAtStart(bytes.subspan(*at, bytes.size() - 8 - *at));
  if (!copy || copy->length != bytes.size() - 8 - *at) return std::nullopt;
  return copy;
}

std::vector<SalvagedEntry> SalvageJournal(const JournalHead& head, std::span<const unsigned char> bytes) {
  std::vector<SalvagedEntry> salvaged;
  std::size_t at = head.length;
  // Each record's bytes stand where the fixed part's lengths put them, cut or not.
  const auto vouched = [&](const RecordDigest& digest, std::size_t length) -> std::optional<RecordBytes> {
    const std::size_t from = at;
    at += length;
    if (from > bytes.size() || length > bytes.size() - from) return std::nullopt;
    const Bytes b = bytes.subspan(from, length);
    if (DigestOf(b) != digest) return std::nullopt;
    return ToRecordBytes(b);
  };
  for (const JournalEntryHead& e : head.entries) {
    SalvagedEntry s{e, std::nullopt, std::nullopt};
    s.old_bytes = vouched(e.old_digest, e.record_length);
    s.new_bytes = vouched(e.new_digest, e.record_length);
    salvaged.push_back(std::move(s));
  }
  return salvaged;
}

std::optional<Journal> DecodeJournal(std::span<const unsigned char> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  if (Crc32(bytes.first(bytes.size() - 4)) != Reader(bytes.last(4)).U32()) return std::nullopt;
  const std::optional<JournalHead> head = HeadAtStart(bytes);
  if (!head) return std::nullopt;
  std::size_t length = head->length;
  for (const JournalEntryHead& e : head->entries) length += 2 * static_cast<std::size_t>(e.record_length);
  // The records' bytes, the copy of the fixed part, its length and the checksum.
  if (length > bytes.size() || bytes.size() - length != head->length + 8) return std::nullopt;
  const Bytes front = bytes.first(head->length), copy = bytes.subspan(length, head->length);
  if (!std::equal(front.begin(), front.end(), copy.begin(), copy.end()) || CopyAt(bytes) != length)
    return std::nullopt;
  Journal journal;
  for (SalvagedEntry& s : SalvageJournal(*head, bytes)) {
    if (!s.old_bytes || !s.new_bytes) return std::nullopt;
    journal.entries.push_back({std::move(s.head.file), s.head.record_length, s.head.record_number,
                               std::move(*s.old_bytes), std::move(*s.new_bytes)});
  }
  return journal;
}

// Meant for n from 1 to 99: 7 gives "SETASIDE.J07", while 100 would wrap to "J00", which
// IsSetAsideJournalName rejects.
std::string SetAsideJournalName(const std::string& data_path_prefix, int n) {
  const char digits[] = {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10), '\0'};
  return data_path_prefix + "SETASIDE.J" + digits;
}

// Takes the bare name without the data path, as the exact length is compared first; that also
// keeps the two digit reads in range.
bool IsSetAsideJournalName(std::string_view name) {
  constexpr std::string_view kStem = "SETASIDE.J";
  if (name.size() != kStem.size() + 2 || !SameDosName(name.substr(0, kStem.size()), kStem)) return false;
  const char tens = name[kStem.size()], ones = name[kStem.size() + 1];
  return tens >= '0' && tens <= '9' && ones >= '0' && ones <= '9' && !(tens == '0' && ones == '0');
}

namespace {

// A journal file's bytes, none past the longest journal; nothing when it cannot be read.
std::optional<RecordBytes> JournalFileBytes(DosFiles& files, const std::string& name) {
  auto file = files.Open(name, OpenMode::RandomReadOnly);
  if (!file) return std::nullopt;
  std::optional<RecordBytes> bytes;
  const std::int64_t length = file->Length();
  if (length >= 0 && length <= static_cast<std::int64_t>(kLongestJournal)) {
    bytes.emplace(static_cast<std::size_t>(length));
    if (file->ReadRecord(1, *bytes) != bytes->size()) bytes.reset();
  }
  file->Close();
  return bytes;
}

}  // namespace

SetAsideNaming SetAsideJournalNaming(DosFiles& files, const RunTimeErrors& errors,
                                     const std::string& data_path_prefix, const std::string& transaction_file,
                                     long record) {
  SetAsideNaming naming;
  const long before = errors.Count();
  const std::vector<std::string> listed = files.List(data_path_prefix, "");
  if (errors.Count() != before) {
    naming.listed = false;
    return naming;
  }
  for (const std::string& host : listed) {
    if (!IsSetAsideJournalName(host)) continue;
    const std::string name = std::string(FolderPart(data_path_prefix)) + FoldDosCase(host);
    const std::optional<RecordBytes> bytes = JournalFileBytes(files, name);
    const std::optional<JournalHead> head = bytes ? DecodeJournalHead(*bytes) : std::nullopt;
    if (!head) continue;
    const JournalEntryHead& last = head->entries.back();
    if (static_cast<long>(last.record_number) == record && files.SameFile(last.file, transaction_file)) {
      naming.name = name;
      return naming;
    }
  }
  return naming;
}

JournalLeftBehind FindJournalLeftBehind(DosFiles& files, const std::string& data_path_prefix) {
  JournalLeftBehind left;
  left.name = JournalFileName(data_path_prefix);
  const Existence found = files.Exists(left.name);
  left.presence = found.presence;
  left.reason = found.reason;
  if (!found.There()) return left;
  // Its bytes only name the transaction; a journal that cannot be read is a journal all the same.
  const std::optional<RecordBytes> bytes = JournalFileBytes(files, left.name);
  // The fixed part names the transaction even when the rest is damaged.
  if (const std::optional<JournalHead> head = bytes ? DecodeJournalHead(*bytes) : std::nullopt) {
    left.transaction_file = head->entries.back().file;
    left.record = static_cast<long>(head->entries.back().record_number);
  }
  return left;
}

}  // namespace velm
