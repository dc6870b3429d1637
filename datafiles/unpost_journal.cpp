// The journal's bytes: its encoding, its checked decoding and its names.
#include "datafiles/unpost_journal.h"

#include <algorithm>
#include <array>

#include "datafiles/work_names.h"
#include "platform/dos_names.h"

namespace velm {
namespace {

constexpr char kMagic[] = "VELMUNPJ";  // 8 bytes, then the version
constexpr std::uint32_t kVersion = 1;

using Bytes = std::span<const unsigned char>;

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

RecordBytes EncodeJournal(const Journal& journal) {
  RecordBytes out;
  Put(out, std::string_view(kMagic, 8));
  PutU32(out, kVersion);
  PutU32(out, static_cast<std::uint32_t>(journal.entries.size()));
  for (const JournalEntry& e : journal.entries) {
    PutU32(out, static_cast<std::uint32_t>(e.file.size()));
    Put(out, e.file);
    PutU32(out, e.record_length);
    PutU32(out, e.record_number);
    Put(out, e.old_bytes);
    Put(out, e.new_bytes);
  }
  PutU32(out, Crc32(out));
  return out;
}

std::optional<Journal> DecodeJournal(std::span<const unsigned char> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const Bytes body = bytes.first(bytes.size() - 4);
  if (Crc32(body) != Reader(bytes.last(4)).U32()) return std::nullopt;
  Reader r(body);
  const Bytes magic = r.Take(8);
  if (!std::equal(magic.begin(), magic.end(), kMagic, kMagic + magic.size()) || magic.size() != 8 ||
      r.U32() != kVersion) {
    return std::nullopt;
  }
  const std::uint32_t count = r.U32();
  if (!r.ok() || count == 0 || count > kMostEntries) return std::nullopt;
  Journal journal;
  for (std::uint32_t i = 0; i < count; ++i) {
    JournalEntry e;
    const std::uint32_t name_length = r.U32();
    if (!r.ok() || name_length == 0 || name_length > kLongestName) return std::nullopt;
    const Bytes name = r.Take(name_length);
    e.file.assign(name.begin(), name.end());
    e.record_length = r.U32();
    e.record_number = r.U32();
    if (!r.ok() || e.record_length == 0 || e.record_length > kLongestRecord || e.record_number == 0)
      return std::nullopt;
    e.old_bytes = ToRecordBytes(r.Take(e.record_length));
    e.new_bytes = ToRecordBytes(r.Take(e.record_length));
    if (!r.ok()) return std::nullopt;
    journal.entries.push_back(std::move(e));
  }
  if (!r.AtEnd()) return std::nullopt;
  return journal;
}

std::string SetAsideJournalName(const std::string& data_path_prefix, int n) {
  const char digits[] = {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10), '\0'};
  return data_path_prefix + "SETASIDE.J" + digits;
}

bool IsSetAsideJournalName(std::string_view name) {
  constexpr std::string_view kStem = "SETASIDE.J";
  if (name.size() != kStem.size() + 2 || !SameDosName(name.substr(0, kStem.size()), kStem)) return false;
  const char tens = name[kStem.size()], ones = name[kStem.size() + 1];
  return tens >= '0' && tens <= '9' && ones >= '0' && ones <= '9' && !(tens == '0' && ones == '0');
}

JournalLeftBehind FindJournalLeftBehind(DosFiles& files, const std::string& data_path_prefix) {
  JournalLeftBehind left;
  left.name = JournalFileName(data_path_prefix);
  const Existence found = files.Exists(left.name);
  left.presence = found.presence;
  left.reason = found.reason;
  if (!found.There()) return left;
  // Its bytes only name the transaction; a journal that cannot be read is a journal all the same.
  if (auto file = files.Open(left.name, OpenMode::RandomReadOnly)) {
    const std::int64_t length = file->Length();
    if (length > 0 && length <= static_cast<std::int64_t>(kLongestJournal)) {
      RecordBytes bytes(static_cast<std::size_t>(length));
      bytes.resize(file->ReadRecord(1, bytes));
      if (const std::optional<Journal> journal = DecodeJournal(bytes)) {
        left.transaction_file = journal->entries.back().file;
        left.record = static_cast<long>(journal->entries.back().record_number);
      }
    }
    file->Close();
  }
  return left;
}

}  // namespace velm
