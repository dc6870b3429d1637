// The terminal's key decoder: whatever arrives gives keys, never more keys than what arrived,
// a printable character on its own (after a pause, before one) as itself, an ESC followed by
// a pause as ESC, and a stream without ESC one key per character, each printable one itself.
//
// Input: the events as they arrive: a byte 0xFE is a pause (nothing within the wait), 0xFD and
// the byte after it a curses key code from a table, any other byte a typed character (bytes
// above 127 the Unicode characters of their number).
#include <curses.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/terminal/key_decoder.h"

using namespace velm;

namespace {

constexpr int kPause = 0xFE, kCode = 0xFD;
const int kCodes[] = {KEY_UP,        KEY_DOWN,   KEY_LEFT,  KEY_RIGHT,  KEY_HOME, KEY_END,
                      KEY_PPAGE,     KEY_NPAGE,  KEY_IC,    KEY_DC,     KEY_A1,   KEY_A3,
                      KEY_C1,        KEY_C3,     KEY_FIND,  KEY_SELECT, KEY_F(1), KEY_F(5),
                      KEY_F(10),     KEY_F(11),  KEY_F(12), KEY_F(13),  KEY_BTAB, KEY_ENTER,
                      KEY_BACKSPACE, KEY_RESIZE, KEY_MOUSE, KEY_B2,     0x7FFF};

struct EndOfInput {};

// Hands the events over one by one; the wait for a key after the last one ends the run.
class Events : public InputReader {
 public:
  explicit Events(std::vector<InputEvent> events) : events_(std::move(events)) {}
  InputEvent Read(int timeout_ms) override {
    if (next_ < events_.size()) return events_[next_++];
    if (timeout_ms < 0) throw EndOfInput{};
    return {};
  }

 private:
  std::vector<InputEvent> events_;
  std::size_t next_ = 0;
};

struct Decoded {
  std::vector<Key> keys;
  int resizes = 0;
};

Decoded Decode(const std::vector<InputEvent>& events) {
  Events reader(events);
  KeyDecoder decoder(reader, 0);
  Decoded out;
  try {
    for (;;) {
      const KeyDecoder::Input in = decoder.Next();
      if (in.resized) {
        ++out.resizes;
      } else {
        fuzz::Require(!in.key.IsNone(), "a key is a key");
        out.keys.push_back(in.key);
      }
      fuzz::Require(out.keys.size() + static_cast<std::size_t>(out.resizes) <= events.size(),
                    "never more keys than what arrived");
    }
  } catch (const EndOfInput&) {
  }
  return out;
}

bool IsPause(const std::vector<InputEvent>& e, std::size_t i) {
  return i >= e.size() || e[i].kind == InputEvent::Kind::Nothing;
}
bool IsChar(const InputEvent& e, int c) { return e.kind == InputEvent::Kind::Character && e.value == c; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 2048) return 0;
  std::vector<InputEvent> events;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == kPause) {
      events.push_back({});
    } else if (data[i] == kCode && i + 1 < size) {
      ++i;
      events.push_back({InputEvent::Kind::CursesKey, kCodes[data[i] % std::size(kCodes)]});
    } else {
      events.push_back({InputEvent::Kind::Character, data[i]});
    }
  }
  const Decoded all = Decode(events);

  bool any_esc = false;
  std::size_t chars = 0;
  for (const InputEvent& e : events) {
    any_esc = any_esc || IsChar(e, 27);
    chars += e.kind == InputEvent::Kind::Character ? 1 : 0;
  }
  if (!any_esc) {
    // Without ESC each event decodes on its own: the keys are those of the events one by one,
    // a printable character as itself.
    std::vector<Key> one_by_one;
    for (const InputEvent& e : events) {
      if (e.kind == InputEvent::Kind::Character && e.value >= 32 && e.value < 127) {
        one_by_one.push_back(Key(static_cast<char>(e.value)));
      } else if (e.kind != InputEvent::Kind::Nothing) {
        for (Key k : Decode({e}).keys) one_by_one.push_back(k);
      }
    }
    fuzz::Require(all.keys == one_by_one, "without ESC, every event gives its own key, in order",
                  fuzz::Hex(std::string(reinterpret_cast<const char*>(data), size)));
    fuzz::Require(all.keys.size() <= chars + events.size(), "without ESC, a key per character and key code");
  }

  // The stream up to a lone ESC (one a pause follows) ends in ESC; up to a printable character
  // between pauses ends in that character. A few of them are tried, each on a fresh decoder.
  int tried = 0;
  for (std::size_t i = 0; i < events.size() && tried < 8; ++i) {
    const InputEvent& e = events[i];
    const bool lone_esc = IsChar(e, 27) && IsPause(events, i + 1);
    const bool lone_char = e.kind == InputEvent::Kind::Character && e.value >= 32 && e.value < 127 &&
                           (i == 0 || IsPause(events, i - 1)) && IsPause(events, i + 1);
    if (!lone_esc && !lone_char) continue;
    ++tried;
    const std::vector<InputEvent> prefix(events.begin(), events.begin() + static_cast<std::ptrdiff_t>(i + 1));
    const Decoded part = Decode(prefix);
    fuzz::Require(!part.keys.empty(), "a lone key comes out");
    const Key want = lone_esc ? key::kEsc : Key(static_cast<char>(e.value));
    fuzz::Require(part.keys.back() == want,
                  lone_esc ? "a lone ESC is ESC" : "a printable character on its own is itself",
                  fuzz::Hex(std::string(reinterpret_cast<const char*>(data), size)));
  }
  return 0;
}
