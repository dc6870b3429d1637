// Curses key codes, characters and left-over escape sequences to DOS keys.
#include "platform/terminal/key_decoder.h"

#include <curses.h>

#include "platform/keys.h"
#include "platform/cp437.h"

namespace velm {
namespace {

constexpr int kEsc = 27;

struct CodeKey {
  int code;
  unsigned char scan;
};
// Cursor and function keys, the keypad's corner keys, and Find / Select, which a VT220-style
// keyboard has where the PC's Home and End are.
constexpr CodeKey kExtendedKeys[] = {
    {KEY_UP, key::kScanUp},       {KEY_DOWN, key::kScanDown},   {KEY_LEFT, key::kScanLeft},
    {KEY_RIGHT, key::kScanRight}, {KEY_HOME, key::kScanHome},   {KEY_END, key::kScanEnd},
    {KEY_PPAGE, key::kScanPgUp},  {KEY_NPAGE, key::kScanPgDn},  {KEY_IC, key::kScanIns},
    {KEY_DC, key::kScanDel},      {KEY_A1, key::kScanHome},     {KEY_A3, key::kScanPgUp},
    {KEY_C1, key::kScanEnd},      {KEY_C3, key::kScanPgDn},     {KEY_FIND, key::kScanHome},
    {KEY_SELECT, key::kScanEnd},  {KEY_F(11), 133},             {KEY_F(12), 134},
    {KEY_BTAB, 15},  // shift-TAB
};

bool IsCharacter(const InputEvent& e) { return e.kind == InputEvent::Kind::Character; }
bool IsCharIn(const InputEvent& e, int lo, int hi) {
  return IsCharacter(e) && e.value >= lo && e.value <= hi;
}
// A control sequence: parameter and intermediate bytes, then one final byte.
bool IsSequenceMiddle(const InputEvent& e) { return IsCharIn(e, 0x20, 0x3F); }
bool IsSequenceFinal(const InputEvent& e) { return IsCharIn(e, 0x40, 0x7E); }

}  // namespace

InputEvent KeyDecoder::Take(int timeout_ms) {
  if (!pending_.empty()) {
    const InputEvent e = pending_.front();
    pending_.pop_front();
    return e;
  }
  return reader_.Read(timeout_ms);
}

KeyDecoder::Input KeyDecoder::Next(int timeout_ms) {
  for (;;) {
    const InputEvent e = Take(timeout_ms);
    if (e.kind == InputEvent::Kind::Nothing && timeout_ms >= 0) return {false, {}};
    if (e.kind == InputEvent::Kind::CursesKey && e.value == KEY_RESIZE) return {true, {}};
    if (auto k = Decode(e)) return {false, *k};
  }
}

std::optional<Key> KeyDecoder::Decode(const InputEvent& e) {
  switch (e.kind) {
    case InputEvent::Kind::Nothing:
      return std::nullopt;
    case InputEvent::Kind::CursesKey:
      if (e.value == KEY_BACKSPACE) return key::kBackspace;
      if (e.value == KEY_ENTER) return key::kEnter;
      if (e.value >= KEY_F(1) && e.value <= KEY_F(10)) return key::F(e.value - KEY_F(0));
      for (const CodeKey& k : kExtendedKeys) {
        if (k.code == e.value) return key::Extended(k.scan);
      }
      return std::nullopt;  // a key the PC did not have, a mouse event, ...
    case InputEvent::Kind::Character:
      break;
  }
  const int ch = e.value;
  if (ch == kEsc) return AfterEscape();
  if (ch == 0) return key::Extended(3);  // Ctrl-@, as the PC gives it
  if (ch == 127) return key::kBackspace;
  if (ch < 0) return std::nullopt;
  const auto byte = cp437::FromUnicode(static_cast<char32_t>(ch));
  if (!byte) return std::nullopt;
  return Key(static_cast<char>(*byte));
}

std::optional<Key> KeyDecoder::AfterEscape() {
  const InputEvent next = Take(0);
  if (IsCharacter(next) && next.value == '[') {
    const InputEvent first = Take(gap_ms_);
    if (first.kind == InputEvent::Kind::Nothing) return EscThen({next});
    if (IsCharacter(first) && first.value == '[') {
      // The Linux console's function keys: ESC [ [ and one letter.
      const InputEvent last = Take(gap_ms_);
      if (last.kind != InputEvent::Kind::Nothing && !IsSequenceFinal(last)) pending_.push_front(last);
      return std::nullopt;
    }
    pending_.push_front(first);
    SkipControlSequence();
    return std::nullopt;
  }
  if (IsCharacter(next) && next.value == 'O') return KeypadKey(next);
  if (next.kind == InputEvent::Kind::Nothing) return key::kEsc;
  return EscThen({next});
}

Key KeyDecoder::EscThen(std::initializer_list<InputEvent> after) {
  pending_.insert(pending_.begin(), after);
  return key::kEsc;
}

void KeyDecoder::SkipControlSequence() {
  for (;;) {
    const InputEvent e = Take(gap_ms_);
    if (e.kind == InputEvent::Kind::Nothing || IsSequenceFinal(e)) return;
    if (!IsSequenceMiddle(e)) {
      pending_.push_front(e);  // not part of a sequence after all: a key of its own
      return;
    }
  }
}

std::optional<Key> KeyDecoder::KeypadKey(const InputEvent& o) {
  InputEvent e = Take(gap_ms_);
  // ESC and O, then nothing or a key that cannot follow them in a sequence: typed one by one.
  if (e.kind == InputEvent::Kind::Nothing) return EscThen({o});
  if (!IsCharIn(e, 0x30, 0x3F) && !IsSequenceFinal(e)) return EscThen({o, e});
  while (IsCharIn(e, 0x30, 0x3F)) e = Take(gap_ms_);
  if (!IsSequenceFinal(e)) {
    if (e.kind != InputEvent::Kind::Nothing) pending_.push_front(e);
    return std::nullopt;
  }
  static constexpr char kKeypad[] = "*+,-./0123456789";  // ESC O j to ESC O y
  if (e.value == 'M') return key::kEnter;
  if (e.value == 'X') return Key('=');
  if (e.value >= 'j' && e.value <= 'y') return Key(kKeypad[e.value - 'j']);
  return std::nullopt;
}

}  // namespace velm
