// SHA-256 through nettle, and the digests of files read through the file layer.
#include "datafiles/digest.h"

#include <algorithm>
#include <vector>

#include "datafiles/file_presence.h"
#include "platform/utf8.h"

namespace velm {
namespace {

// Computes SHA-256 digests of byte spans, texts and whole files. The one-shot helpers and
// DigestOfFile each feed a fresh Sha256 through Update and finish with Hex. Files go through in
// blocks, so memory use does not grow with file size.
constexpr std::size_t kBlock = 64 * 1024;

}  // namespace

Sha256::Sha256() { sha256_init(&ctx_); }

void Sha256::Update(std::span<const unsigned char> bytes) {
  sha256_update(&ctx_, bytes.size(), bytes.data());
}

void Sha256::Update(std::string_view text) {
  sha256_update(&ctx_, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
}

std::string Sha256::Hex() {
  std::uint8_t digest[SHA256_DIGEST_SIZE];
  sha256_digest(&ctx_, sizeof digest, digest);  // also starts the state afresh
  std::string hex;
  hex.reserve(kDigestHexLength);
  for (const std::uint8_t b : digest) AppendHexEscape(hex, b, "");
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

FileDigest DigestOfFile(DosFiles& files, const std::string& dos_name) {
  const Existence found = files.Exists(dos_name);
  if (!found.There()) return ReadOfFileNotThere<FileDigest>(found);
  FileDigest d;
  // Set before the open, so each early return below reports Unreadable with size 0 and no digest.
  d.state = FileDigest::State::Unreadable;
  auto file = files.Open(dos_name, OpenMode::RandomReadOnly);
  if (!file) return d;
  const std::int64_t length = file->Length();
  if (length < 0) {
    file->Close();
    return d;
  }
  Sha256 h;
  std::vector<unsigned char> block(kBlock);
  // Records count from 1: 100,000 bytes are record 1 with 65,536 and record 2 with 34,464. An
  // empty file skips the loop and still counts as Read.
  for (std::int64_t at = 0; at < length; at += static_cast<std::int64_t>(kBlock)) {
    const auto want =
        static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(kBlock), length - at));
    if (file->ReadRecord(at / static_cast<std::int64_t>(kBlock) + 1, block) < want) {
      file->Close();
      return d;
    }
    // Hashes only the wanted bytes; the block's tail is not file content after a short last
    // record.
    h.Update(std::span<const unsigned char>(block.data(), want));
  }
  // A failed close discards the digest.
  if (!file->Close()) return d;
  d.state = FileDigest::State::Read;
  d.size = length;
  d.sha256 = h.Hex();
  return d;
}

}  // namespace velm
