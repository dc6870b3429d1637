// The customer master's keys as velm-check holds them, for telling whether a transaction's
// customer is there: each key packed into two integers, and a set of them that answers a
// look-up in about one read of memory, many keys at a time.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velm::books {

// A customer key as CustomerKey forms it (the Id without its spaces, at most 12 bytes), packed
// into two integers, big end first, the unused bytes zero and the length last: comparing the
// pairs orders keys as CustomerKey's strings are ordered (bytes as unsigned values, a prefix
// first), at the cost of two integer comparisons.
struct PackedKey {
  std::uint64_t high = 0;  // bytes 1 to 8
  std::uint64_t low = 0;   // bytes 9 to 12, then the length
  auto operator<=>(const PackedKey&) const = default;
  // The key's bytes, as CustomerKey gives them.
  std::string Bytes() const;
};

inline PackedKey PackKey(std::string_view id) {
  std::uint64_t words[2] = {0, 0};
  std::size_t n = 0;
  for (std::size_t i = 0; i < id.size() && i < 12; ++i) {
    const auto c = static_cast<unsigned char>(id[i]);
    if (c == ' ') continue;
    words[n / 8] |= static_cast<std::uint64_t>(c) << (56 - 8 * (n % 8));
    ++n;
  }
  return PackedKey{words[0], words[1] | n};
}

// A key of 1 to 8 bytes, none of them zero (the usual customer Id), as one integer: its
// bytes big end first, the unused ones zero. 0 for any other key.
inline std::uint64_t ShortCode(const PackedKey& k) {
  const auto n = static_cast<unsigned>(k.low & 0xFF);
  if (k.low != n || n == 0 || n > 8) return 0;
  for (unsigned i = 0; i < n; ++i) {
    if (((k.high >> (56 - 8 * i)) & 0xFF) == 0) return 0;
  }
  return k.high;
}

// A table of open addressing over slots of type T (a slot equal to `empty` is free), with at
// least twice as many places as entries, so that a look-up costs about one read of memory;
// doubled, every entry placed again, as entries come.
template <class T, std::uint64_t (*Hash)(const T&)>
class OpenTable {
 public:
  OpenTable(T empty, std::size_t most) : empty_(empty) { Resize(most); }
  void Insert(const T& k) {
    if (2 * (size_ + 1) > slots_.size()) Resize(2 * (size_ + 1));
    T& slot = Find(k);
    if (slot != empty_) return;
    slot = k;
    ++size_;
  }
  bool Contains(const T& k) const { return size_ > 0 && Find(k) != empty_; }
  // Asks the memory for the key's place, a few keys before it is needed.
  void Prefetch(const T& k) const {
    if (size_ > 0) __builtin_prefetch(&slots_[Start(k)]);
  }
  std::size_t Size() const { return size_; }
  std::size_t Bytes() const { return slots_.size() * sizeof(T); }

 private:
  // The top bits of the hash: its low bits are mostly the zeros after a short key.
  std::size_t Start(const T& k) const { return static_cast<std::size_t>(Hash(k) >> shift_); }
  const T& Find(const T& k) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Start(k);; i = (i + 1) & mask) {
      const T& s = slots_[i];
      if (s == empty_ || s == k) return s;
    }
  }
  T& Find(const T& k) { return const_cast<T&>(static_cast<const OpenTable*>(this)->Find(k)); }
  // Room for `entries` at half the places at most.
  void Resize(std::size_t entries) {
    std::size_t places = 16;
    unsigned shift = 60;
    while (places < 2 * entries) {
      places *= 2;
      --shift;
    }
    if (places <= slots_.size()) return;
    std::vector<T> old = std::move(slots_);
    slots_.assign(places, empty_);
    shift_ = shift;
    size_ = 0;
    for (const T& k : old) {
      if (k != empty_) Insert(k);
    }
  }
  T empty_;
  std::vector<T> slots_;
  std::size_t size_ = 0;
  unsigned shift_ = 60;  // 64 less the bits of a place's number
};

inline std::uint64_t HashCode(const std::uint64_t& code) { return code * 0x9E3779B97F4A7C15ull; }
// Both words mixed, then multiplied.
inline std::uint64_t HashKey(const PackedKey& k) {
  const std::uint64_t h = k.high * 0xFF51AFD7ED558CCDull;
  return (h ^ (h >> 32) ^ k.low) * 0x9E3779B97F4A7C15ull;
}

// The master's keys. The usual keys are kept by their ShortCode, 8 bytes a place; any other
// key (longer, or holding a zero byte) as its pair, 16 bytes a place, in a table of its own that
// is only as large as such keys need. Many keys are put in or looked up at once, each key's
// place asked of the memory a few keys before it is needed: the reads then overlap instead of
// each waiting for the one before. A key put in twice is kept once.
class KeySet {
 public:
  // Room for `most` keys from the start (more may come: the tables grow).
  explicit KeySet(std::size_t most) : short_(0, most), long_(PackedKey{0, kEmpty}, 0) {}
  void Insert(const PackedKey& k) {
    if (const std::uint64_t code = ShortCode(k)) {
      short_.Insert(code);
    } else {
      long_.Insert(k);
    }
  }
  bool Contains(const PackedKey& k) const {
    const std::uint64_t code = ShortCode(k);
    return code != 0 ? short_.Contains(code) : long_.Contains(k);
  }
  void InsertAll(std::span<const PackedKey> keys);
  // `found[i]` is whether `keys[i]` is in the set.
  void ContainsAll(std::span<const PackedKey> keys, std::vector<bool>& found) const;
  // How many keys are kept.
  std::size_t Size() const { return short_.Size() + long_.Size(); }

 private:
  static constexpr std::uint64_t kEmpty = 0xFF;  // a length no key has
  void Prefetch(const PackedKey& k) const {
    if (const std::uint64_t code = ShortCode(k)) {
      short_.Prefetch(code);
    } else {
      long_.Prefetch(k);
    }
  }
  template <class Fn>
  void Ahead(std::span<const PackedKey> keys, Fn&& fn) const {
    constexpr std::size_t kAhead = 16;
    for (std::size_t i = 0; i < keys.size() && i < kAhead; ++i) Prefetch(keys[i]);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (i + kAhead < keys.size()) Prefetch(keys[i + kAhead]);
      fn(keys[i], i);
    }
  }
  OpenTable<std::uint64_t, HashCode> short_;
  OpenTable<PackedKey, HashKey> long_;
};

}  // namespace velm::books
