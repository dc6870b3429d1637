// Curses key codes, characters and left-over escape sequences to DOS keys.
#include "platform/terminal/key_decoder.h"

#include <curses.h>

#include "platform/keys.h"
#include "platform/terminal/cp437.h"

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

// The PC's Alt codes are the scan codes of the keys (digits and - = have their own).
unsigned char AltCode(int ch) {
  if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  static constexpr char kTopRow[] = "qwertyuiop[]";
  static constexpr char kMiddleRow[] = "asdfghjkl;'`";
  static constexpr char kBottomRow[] = "\\zxcvbnm,./";
  for (int i = 0; kTopRow[i]; ++i)
    if (kTopRow[i] == ch) return static_cast<unsigned char>(16 + i);
  for (int i = 0; kMiddleRow[i]; ++i)
    if (kMiddleRow[i] == ch) return static_cast<unsigned char>(30 + i);
  for (int i = 0; kBottomRow[i]; ++i)
    if (kBottomRow[i] == ch) return static_cast<unsigned char>(43 + i);
  if (ch >= '1' && ch <= '9') return static_cast<unsigned char>(120 + (ch - '1'));
  if (ch == '0') return 129;
  if (ch == '-') return 130;
  if (ch == '=') return 131;
  return 0;
}

bool IsCharacter(const InputEvent& e) { return e.kind == InputEvent::Kind::Character; }
bool IsCharIn(const InputEvent& e, int lo, int hi) { return IsCharacter(e) && e.value >= lo && e.value <= hi; }
// A control sequence: parameter and intermediate bytes, then one final byte.
bool IsSequenceMiddle(const InputEvent& e) { return IsCharIn(e, 0x20, 0x3F); }
bool IsSequenceFinal(const InputEvent& e) { return IsCharIn(e, 0x40, 0x7E); }

}  // namespace

InputEvent KeyDecoder::Take(int timeout_ms) {
  if (pending_) {
    const InputEvent e = *pending_;
    pending_.reset();
    return e;
  }
  return reader_.Read(timeout_ms);
}

KeyDecoder::Input KeyDecoder::Next() {
  for (;;) {
    const InputEvent e = Take(-1);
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
  if (next.kind == InputEvent::Kind::Nothing) return key::kEsc;
  if (IsCharacter(next) && next.value == '[') {
    const InputEvent first = Take(gap_ms_);
    if (first.kind == InputEvent::Kind::Nothing) return key::Extended(AltCode('['));
    if (IsCharacter(first) && first.value == '[') {
      // The Linux console's function keys: ESC [ [ and one letter.
      const InputEvent last = Take(gap_ms_);
      if (last.kind != InputEvent::Kind::Nothing && !IsSequenceFinal(last)) pending_ = last;
      return std::nullopt;
    }
    pending_ = first;
    SkipControlSequence();
    return std::nullopt;
  }
  if (IsCharacter(next) && next.value == 'O') return KeypadKey();
  if (IsCharIn(next, 0x21, 0x7E)) {
    if (const unsigned char alt = AltCode(next.value)) return key::Extended(alt);
  }
  pending_ = next;
  return key::kEsc;
}

void KeyDecoder::SkipControlSequence() {
  for (;;) {
    const InputEvent e = Take(gap_ms_);
    if (e.kind == InputEvent::Kind::Nothing || IsSequenceFinal(e)) return;
    if (!IsSequenceMiddle(e)) {
      pending_ = e;  // not part of a sequence after all: a key of its own
      return;
    }
  }
}

std::optional<Key> KeyDecoder::KeypadKey() {
  InputEvent e = Take(gap_ms_);
  if (e.kind == InputEvent::Kind::Nothing) return key::Extended(AltCode('o'));
  while (IsCharIn(e, 0x30, 0x3F)) e = Take(gap_ms_);
  if (!IsSequenceFinal(e)) {
    if (e.kind != InputEvent::Kind::Nothing) pending_ = e;
    return std::nullopt;
  }
  static constexpr char kKeypad[] = "*+,-./0123456789";  // ESC O j to ESC O y
  if (e.value == 'M') return key::kEnter;
  if (e.value == 'X') return Key('=');
  if (e.value >= 'j' && e.value <= 'y') return Key(kKeypad[e.value - 'j']);
  return std::nullopt;
}

}  // namespace velm
