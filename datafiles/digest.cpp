// SHA-256 through nettle, and the digests of files read through the file layer.
#include "datafiles/digest.h"

#include <algorithm>
#include <vector>

namespace velm {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";
constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

Sha256::Sha256() { sha256_init(&ctx_); }

void Sha256::Update(std::span<const unsigned char> bytes) { sha256_update(&ctx_, bytes.size(), bytes.data()); }

void Sha256::Update(std::string_view text) {
  sha256_update(&ctx_, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
}

std::string Sha256::Hex() {
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx_, sizeof digest, digest);  // also starts the state afresh
  std::string hex;
  hex.reserve(kDigestHexLength);
  for (const std::uint8_t b : digest) {
    hex.push_back(kHexDigits[b >> 4]);
    hex.push_back(kHexDigits[b & 0xF]);
  }
  return hex;
}

std::string Sha256Hex(std::span<const unsigned char> bytes) {
  Sha256 h;
  h.Update(bytes);
  return h.Hex();
}

std::string Sha256Hex(std::string_view text) {
  Sha256 h;
  h.Update(text);
  return h.Hex();
}

namespace {

// The digest of the file with record n replaced (`after`), and of the file as it is (`as_is`,
// when asked for).
FileDigest Digest(DosFiles& files, const std::string& dos_name, long n, std::span<const unsigned char> record,
                  FileDigest* as_is = nullptr) {
  FileDigest d;
  const Existence found = files.Exists(dos_name);
  if (!found.There()) {
    d.state = found.Missing() ? FileDigest::State::Missing : FileDigest::State::Unreadable;
    d.reason = found.reason;
    return d;
  }
  d.state = FileDigest::State::Unreadable;
  auto file = files.Open(dos_name, OpenMode::RandomReadOnly);
  if (!file) return d;
  const std::int64_t length = file->Length();
  if (length < 0) {
    file->Close();
    return d;
  }
  // The replaced record's place in the file, and the length the file will have.
  const auto record_at = static_cast<std::int64_t>(n - 1) * static_cast<std::int64_t>(record.size());
  const auto record_end = record_at + static_cast<std::int64_t>(record.size());
  const std::int64_t size = record.empty() ? length : std::max(length, record_end);
  Sha256 h, plain;
  std::vector<unsigned char> block(kBlock);
  for (std::int64_t at = 0; at < size; at += static_cast<std::int64_t>(kBlock)) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kBlock), size - at));
    std::fill(block.begin(), block.end(), 0);
    if (at < length) {
      const std::size_t got = file->ReadRecord(at / static_cast<std::int64_t>(kBlock) + 1, block);
      if (static_cast<std::int64_t>(got) < std::min<std::int64_t>(static_cast<std::int64_t>(want), length - at)) {
        file->Close();
        return d;
      }
    }
    if (as_is != nullptr && at < length) {
      const auto kept = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(want), length - at));
      plain.Update(std::span<const unsigned char>(block.data(), kept));
    }
    // The bytes of the record that fall in this block.
    if (!record.empty() && record_at < at + static_cast<std::int64_t>(want) && record_end > at) {
      const std::int64_t from = std::max(record_at, at);
      const std::int64_t to = std::min(record_end, at + static_cast<std::int64_t>(want));
      std::copy(record.begin() + (from - record_at), record.begin() + (to - record_at), block.begin() + (from - at));
    }
    h.Update(std::span<const unsigned char>(block.data(), want));
  }
  if (!file->Close()) return d;
  d.state = FileDigest::State::Read;
  d.size = size;
  d.sha256 = h.Hex();
  if (as_is != nullptr) *as_is = FileDigest{FileDigest::State::Read, length, plain.Hex(), ""};
  return d;
}

}  // namespace

FileDigest DigestOfFile(DosFiles& files, const std::string& dos_name) { return Digest(files, dos_name, 1, {}); }

FileDigest DigestWithRecord(DosFiles& files, const std::string& dos_name, long n,
                            std::span<const unsigned char> record) {
  return Digest(files, dos_name, n, record);
}

DigestsAround DigestsAroundRecord(DosFiles& files, const std::string& dos_name, long n,
                                  std::span<const unsigned char> record) {
  DigestsAround both;
  both.after = Digest(files, dos_name, n, record, &both.before);
  if (!both.after.Read()) both.before = both.after;
  return both;
}

}  // namespace velm
