// Where keys come from: one key at a time, without echo, as the DOS program expects them: one
// character for an ordinary key, or character 0 followed by the scan code for a key that has
// no character (cursor keys, function keys, Home, End, PgUp, PgDn, Ins, Del).
#pragma once

#include <deque>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velm {

namespace key {
inline constexpr char kEsc[] = "\x1b";
inline constexpr char kEnter[] = "\r";
inline constexpr char kBackspace[] = "\b";
inline constexpr char kTab[] = "\t";
// Extended keys: character 0 and the PC scan code.
inline std::string Extended(unsigned char scan) { return std::string(1, '\0') + static_cast<char>(scan); }
inline constexpr unsigned char kScanF1 = 59;  // F1 to F10 are 59 to 68
inline constexpr unsigned char kScanHome = 71, kScanUp = 72, kScanPgUp = 73, kScanLeft = 75, kScanRight = 77,
                               kScanEnd = 79, kScanDown = 80, kScanPgDn = 81, kScanIns = 82, kScanDel = 83;
inline std::string Up() { return Extended(kScanUp); }
inline std::string Down() { return Extended(kScanDown); }
inline std::string Left() { return Extended(kScanLeft); }
inline std::string Right() { return Extended(kScanRight); }
inline std::string Home() { return Extended(kScanHome); }
inline std::string End() { return Extended(kScanEnd); }
inline std::string F(int n) { return Extended(static_cast<unsigned char>(kScanF1 + n - 1)); }
}  // namespace key

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Waits until a key is there and returns it (one character, or character 0 and a scan code).
  // A terminal presents the screen before it waits, so the operator sees what was drawn.
  virtual std::string WaitForKey() = 0;
};

// Thrown by ScriptedKeys when a program waits for a key that the script does not have: a test
// that scripted too few keys fails with this instead of hanging.
struct KeyScriptExhausted : std::runtime_error {
  KeyScriptExhausted() : std::runtime_error("the program waited for a key the script does not have") {}
};

// Keys given in advance, for tests: each element is one key.
class ScriptedKeys : public KeySource {
 public:
  ScriptedKeys() = default;
  ScriptedKeys(std::initializer_list<std::string> keys) : keys_(keys) {}
  void Add(std::string k) { keys_.push_back(std::move(k)); }
  // Every character of `text` as one key.
  void Type(std::string_view text) {
    for (char c : text) keys_.emplace_back(1, c);
  }
  std::string WaitForKey() override {
    if (keys_.empty()) throw KeyScriptExhausted();
    std::string k = std::move(keys_.front());
    keys_.pop_front();
    ++taken_;
    return k;
  }
  std::size_t Remaining() const { return keys_.size(); }
  std::size_t Taken() const { return taken_; }

 private:
  std::deque<std::string> keys_;
  std::size_t taken_ = 0;
};

}  // namespace velm
