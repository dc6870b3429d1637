// The master's keys as velm-check holds them: a key's bytes again, and the look-ups and
// insertions of many keys at once.
#include "tools/books/key_set.h"

namespace velm::books {

std::string PackedKey::Bytes() const {
  std::string s;
  const auto n = static_cast<std::size_t>(low & 0xFF);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t word = i < 8 ? high : low;
    const unsigned shift =
        i < 8 ? static_cast<unsigned>(56 - 8 * i) : static_cast<unsigned>(56 - 8 * (i - 8));
    s.push_back(static_cast<char>((word >> shift) & 0xFF));
  }
  return s;
}

void KeySet::InsertAll(std::span<const PackedKey> keys) {
  Ahead(keys, [this](const PackedKey& k, std::size_t) { Insert(k); });
}

void KeySet::ContainsAll(std::span<const PackedKey> keys, std::vector<bool>& found) const {
  found.resize(keys.size());
  Ahead(keys, [&](const PackedKey& k, std::size_t i) { found[i] = Contains(k); });
}

}  // namespace velm::books
