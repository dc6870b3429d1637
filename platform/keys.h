// Where keys come from: one key at a time, without echo, as the DOS program expects them: one
// character for an ordinary key, or character 0 followed by the scan code for a key that has
// no character (cursor keys, function keys, Home, End, PgUp, PgDn, Ins, Del).
#pragma once

#include <chrono>
#include <deque>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace velm {

// One key: a character, or character 0 and a scan code. Key{} (0 and 0) is no key at all, as an
// empty answer is.
struct Key {
  unsigned char code = 0;  // the character; 0 for an extended key
  unsigned char scan = 0;  // the scan code of an extended key; 0 otherwise

  constexpr Key() = default;
  // An ordinary key, from its character: Key('Y'), or a comparison with 'Y'.
  constexpr Key(char c) : code(static_cast<unsigned char>(c)) {}  // NOLINT(google-explicit-constructor)
  static constexpr Key Extended(unsigned char scan_code) {
    Key k;
    k.scan = scan_code;
    return k;
  }
  constexpr bool IsExtended() const { return code == 0 && scan != 0; }
  constexpr bool IsNone() const { return code == 0 && scan == 0; }
  friend constexpr bool operator==(Key, Key) = default;
};

namespace key {
inline constexpr Key kEsc{'\x1b'};
inline constexpr Key kEnter{'\r'};
inline constexpr Key kBackspace{'\b'};
inline constexpr Key kTab{'\t'};
inline constexpr unsigned char kScanF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr unsigned char kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75, kScanRight = 77,
                               kScanEnd = 79, kScanDown = 80, kScanPgDn = 81, kScanIns = 82, kScanDel = 83;
constexpr Key Extended(unsigned char scan) { return Key::Extended(scan); }
constexpr Key Up() { return Extended(kScanUp); }
constexpr Key Down() { return Extended(kScanDown); }
constexpr Key Left() { return Extended(kScanLeft); }
constexpr Key Right() { return Extended(kScanRight); }
constexpr Key Home() { return Extended(kScanHome); }
constexpr Key End() { return Extended(kScanEnd); }
constexpr Key F(int n) { return Extended(static_cast<unsigned char>(kScanF1 + n - 1)); }
}  // namespace key

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits until a key is there and returns it. A terminal presents the screen before it waits,
  // so the operator sees what was drawn.
  virtual Key WaitForKey() = 0;
  // A key typed within `within`, or nothing once it has passed: for a wait the operator may
  // leave (the claim's wait for a reading to end). A source that cannot tell waits it out and
  // gives nothing, so that no key meant for a later question is taken.
  virtual std::optional<Key> KeyWithin(std::chrono::milliseconds within) {
    std::this_thread::sleep_for(within);
    return std::nullopt;
  }
};

// Thrown by ScriptedKeys when a program waits for a key that the script does not have: a test
// that scripted too few keys fails with this instead of hanging.
struct KeyScriptExhausted : std::runtime_error {
  KeyScriptExhausted() : std::runtime_error("the program waited for a key the script does not have") {}
};

// Keys given in advance, for tests.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys() = default;
  ScriptedKeys(std::initializer_list<Key> keys) : keys_(keys) {}
  void Add(Key k) { keys_.push_back(k); }
  // Every character of `text` as one key.
  void Type(std::string_view text) {
    for (char c : text) keys_.emplace_back(c);
  }
  Key WaitForKey() override {
    if (keys_.empty()) throw KeyScriptExhausted();
    const Key k = keys_.front();
    keys_.pop_front();
    ++taken_;
    return k;
  }
  std::size_t Remaining() const { return keys_.size(); }
  std::size_t Taken() const { return taken_; }

 private:
  std::deque<Key> keys_;
  std::size_t taken_ = 0;
};

}  // namespace velm
