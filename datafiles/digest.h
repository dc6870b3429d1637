// SHA-256 digests of the books' bytes, from the nettle library: of a text, of a record, and of a
// whole file read through the file layer, written as 64 lower-case hexadecimal digits.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <nettle/sha2.h>

#include "platform/dos_files.h"

namespace velm {

inline constexpr std::size_t kDigestHexLength = 64;

// A digest taken piece by piece.
class Sha256 {
 public:
  Sha256();
  void Update(std::span<const unsigned char> bytes);
  void Update(std::string_view text);
  std::string Hex();  // the digest of everything given; the state starts afresh afterwards

 private:
  sha256_ctx ctx_;
};

std::string Sha256Hex(std::span<const unsigned char> bytes);
std::string Sha256Hex(std::string_view text);

// A file's size and digest as the file layer reads it.
struct FileDigest {
  enum class State { Read, Missing, Unreadable } state = State::Missing;
  std::int64_t size = 0;
  std::string sha256;  // empty unless Read
  std::string reason;  // why it could not be read, in the host's words

  bool Read() const { return state == State::Read; }
  bool SameAs(const FileDigest& other) const {
    return state == other.state && (state != State::Read || (size == other.size && sha256 == other.sha256));
  }
};

// The file read whole, in large blocks. A missing file is one the host says is not there.
FileDigest DigestOfFile(DosFiles& files, const std::string& dos_name);

}  // namespace velm
