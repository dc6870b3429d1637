// The key decoder: what curses hands over (key codes, characters, the pieces of sequences it
// did not know, pauses) against the DOS keys the program receives.
#include "platform/terminal/key_decoder.h"

#include <curses.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/keys.h"

namespace velm {
namespace {

using Kind = InputEvent::Kind;

// One element of a script: characters, a curses key code, or a pause longer than any wait.
struct Ev {
  // A string becomes one event per character, so the decoder gets no hint of where one script
  // element ends and the next begins.
  std::vector<InputEvent> events;
  // Stops at the terminating NUL, so character 0 cannot come from a string and is scripted as
  // Ev::Char(0). The cast keeps bytes above 127 from turning into negative codes where char is
  // signed.
  Ev(const char* chars) {  // NOLINT: the tables read best with plain strings
    for (const char* p = chars; *p; ++p) events.push_back({Kind::Character, static_cast<unsigned char>(*p)});
  }
  // Takes an int because the tables need codes such as 0x2591 that do not fit in a char.
  static Ev Char(int ch) { return Ev(std::vector<InputEvent>{{Kind::Character, ch}}); }
  static Ev Key(int code) { return Ev(std::vector<InputEvent>{{Kind::CursesKey, code}}); }
  static Ev Pause() { return Ev(std::vector<InputEvent>{{Kind::Nothing, 0}}); }

 private:
  explicit Ev(std::vector<InputEvent> e) : events(std::move(e)) {}
};
const Ev kPause = Ev::Pause();

// Thrown once the script is used up. Decode's loop has no other exit.
struct ScriptEnd {};

class ScriptedInput : public InputReader {
 public:
  explicit ScriptedInput(const std::vector<Ev>& script) {
    for (const Ev& e : script) events_.insert(events_.end(), e.events.begin(), e.events.end());
  }
  // The event is taken off the queue before the pause check, so a pause is used up by whichever
  // read meets it. A blocking read then loops on to the next real event.
  InputEvent Read(int timeout_ms) override {
    for (;;) {
      // A read with a timeout throws here too and does not report silence. A script whose last key
      // is settled only by waiting, such as ESC at the end, therefore needs kPause after it, or
      // that key would be lost.
      if (events_.empty()) throw ScriptEnd{};
      const InputEvent e = events_.front();
      events_.pop_front();
      // A blocking read waits through a pause; a read with a timeout sees it as nothing.
      if (e.kind == Kind::Nothing && timeout_ms < 0) continue;
      return e;
    }
  }

 private:
  std::deque<InputEvent> events_;
};

// Longer than the one or two characters a key yields, so no decoded key can compare equal to it.
const std::string kResized = "<resized>";

// A decoded key as text, so that the tables read as the keys are typed: one character, or
// character 0 and the scan code.
struct Out {
  std::string text;
  // Ends at the first NUL, so an extended key cannot be written as a plain string; the tables use
  // the key:: values for those.
  Out(const char* c) : text(c) {}          // NOLINT: the tables read best with plain strings
  Out(std::string c) : text(std::move(c)) {}  // NOLINT
  // An extended key with scan code 73 becomes the two characters 0 and 73, while a plain key with
  // code 13 becomes "\r". The leading 0 keeps scan code 73 apart from the letter I, which is also
  // 73.
  Out(Key k)
      : text(k.IsExtended() ? std::string(1, '\0') + static_cast<char>(k.scan)
                            : std::string(1, static_cast<char>(k.code))) {}  // NOLINT
  bool operator==(const Out&) const = default;
};
// PrintToString escapes control characters and character 0, so a failed row stays readable.
std::ostream& operator<<(std::ostream& os, const Out& o) { return os << ::testing::PrintToString(o.text); }

// Builds a new decoder for each script, so a half-read sequence cannot leak from one case into the
// next. The list is declared outside the try block and keeps what was decoded before the script
// ran out.
std::vector<Out> Decode(const std::vector<Ev>& script) {
  ScriptedInput input(script);
  KeyDecoder decoder(input);
  std::vector<Out> keys;
  try {
    for (;;) {
      KeyDecoder::Input in = decoder.Next();
      keys.push_back(in.resized ? Out(kResized) : Out(in.key));
    }
  } catch (const ScriptEnd&) {
  }
  return keys;
}

// Makes expected values above 127 with the same cast to char that Out applies to a key code, so
// the two sides compare equal whether or not char is signed.
std::string Byte(int b) { return std::string(1, static_cast<char>(b)); }

// The expected keys are the complete output in order: a surplus key fails a case just as a missing
// one does.
struct Case {
  const char* what;
  std::vector<Ev> script;
  std::vector<Out> keys;
};

// EXPECT_EQ lets the remaining rows run after a failure, and the label tells which row it was.
void Check(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Decode(c.script), c.keys) << c.what;
}

// The row of dropped keys ends in "z" because an empty result alone would not show that the
// decoder goes on to the next key.
TEST(KeyDecoder, CursesKeyCodesBecomeExtendedKeys) {
  Check({
      {"cursor keys",
       {Ev::Key(KEY_UP), Ev::Key(KEY_DOWN), Ev::Key(KEY_LEFT), Ev::Key(KEY_RIGHT)},
       {key::Up(), key::Down(), key::Left(), key::Right()}},
      {"Home End PgUp PgDn Ins Del",
       {Ev::Key(KEY_HOME), Ev::Key(KEY_END), Ev::Key(KEY_PPAGE), Ev::Key(KEY_NPAGE), Ev::Key(KEY_IC),
        Ev::Key(KEY_DC)},
       {key::Home(), key::End(), key::Extended(73), key::Extended(81), key::Extended(82), key::Extended(83)}},
      {"F1 F5 F10",
       {Ev::Key(KEY_F(1)), Ev::Key(KEY_F(5)), Ev::Key(KEY_F(10))},
       {key::F(1), key::F(5), key::F(10)}},
      {"Find and Select are Home and End",
       {Ev::Key(KEY_FIND), Ev::Key(KEY_SELECT)},
       {key::Home(), key::End()}},
      {"keypad corners", {Ev::Key(KEY_A1), Ev::Key(KEY_C3)}, {key::Home(), key::Extended(81)}},
      {"BACKSPACE and ENTER", {Ev::Key(KEY_BACKSPACE), Ev::Key(KEY_ENTER)}, {key::kBackspace, key::kEnter}},
      {"keys the PC did not have are dropped, the next key is not",
       {Ev::Key(KEY_MOUSE), Ev::Key(KEY_F(20)), Ev::Key(KEY_HELP), "z"},
       {"z"}},
      {"a resize is reported, not a key", {"a", Ev::Key(KEY_RESIZE), "b"}, {"a", kResized, "b"}},
  });
}

// Curses characters come in as Unicode and must leave as code page bytes: 0xE9 gives 130, not 233.
// Character 0 is the exception among the control characters, since it leaves as an extended key
// with scan code 3.
TEST(KeyDecoder, CharactersArriveOnceInOrder) {
  Check({
      {"plain text", {"abc 1?"}, {"a", "b", "c", " ", "1", "?"}},
      {"ENTER is 13, DEL and Ctrl-H are BACKSPACE", {"\r", Ev::Char(127), "\b"}, {"\r", "\b", "\b"}},
      {"Ctrl-C and other control characters are keys",
       {"\x03\x11\x1a\t\n"},
       {"\x03", "\x11", "\x1a", "\t", "\n"}},
      {"Ctrl-@ comes as the PC gives it", {Ev::Char(0)}, {key::Extended(3)}},
      {"typed characters of the code page",
       {Ev::Char(0xE9), Ev::Char(0xC7), Ev::Char(0x2591), Ev::Char(0xA3), Ev::Char(0x3B2)},
       {Byte(130), Byte(128), Byte(176), Byte(156), Byte(225)}},
      {"characters outside it are dropped",
       {Ev::Char(0x4E2D), Ev::Char(0x263A), Ev::Char(0x1F600), "x"},
       {"x"}},
  });
}

// ESC may start a sequence or be a key by itself. Where no sequence follows, the characters
// already read must come out as separate keys, in order and with none lost.
TEST(KeyDecoder, EscapeAloneOrFollowed) {
  const Out esc = key::kEsc;
  // Some rows write ESC as \033 because an octal escape takes at most three digits: "\0331" is ESC
  // and then 1, whereas "\x1b1" would be read as one hexadecimal number.
  Check({
      {"ESC alone", {"\x1b", kPause, "a"}, {esc, "a"}},
      {"ESC twice", {"\x1b\x1b", kPause}, {esc, esc}},
      {"ESC then ENTER is not swallowed", {"\x1b\r"}, {esc, "\r"}},
      {"ESC then a key curses knows", {"\x1b", Ev::Key(KEY_UP)}, {esc, key::Up()}},
      {"ESC then a character above 127", {"\x1b", Ev::Char(0xE9)}, {esc, Byte(130)}},
      {"ESC then a resize", {"\x1b", Ev::Key(KEY_RESIZE), "a"}, {esc, kResized, "a"}},
      // Typed ahead, or sent by ssh in one piece with what came after: no Alt keys.
      {"ESC N ENTER in one read", {"\x1bN\r"}, {esc, "N", "\r"}},
      {"ESC and a letter, digit or punctuation key",
       {"\033x\033Q\0331\033-\033/"},
       {esc, "x", esc, "Q", esc, "1", esc, "-", esc, "/"}},
      {"ESC [ and ESC O alone", {"\x1b[", kPause, "\x1bO", kPause}, {esc, "[", esc, "O"}},
      {"ESC O and a key that cannot follow in a sequence",
       {"\x1bO\r\x1bO "},
       {esc, "O", "\r", esc, "O", " "}},
  });
}

// The final "z" shows where swallowing stops: in "\x1b[1;5Az" the sequence ends at A. "\x1b["
// followed by a pause gives two keys in the test above, but once digits have come, as in
// "\x1b[12", the pause discards the whole piece.
TEST(KeyDecoder, SequencesCursesDidNotKnowInventNoKeys) {
  Check({
      {"Ctrl-Up", {"\x1b[1;5Az"}, {"z"}},
      {"a private-mode sequence", {"\x1b[?1;2cz"}, {"z"}},
      {"the Linux console's form", {"\x1b[[Zz"}, {"z"}},
      {"a sequence cut short by a pause", {"\x1b[12", kPause, "z"}, {"z"}},
      {"a sequence broken by a control key keeps the key", {"\x1b[1\r"}, {"\r"}},
      {"an SS3 sequence with modifiers", {"\x1bO5Pz"}, {"z"}},
      {"an SS3 key that is not on the keypad", {"\x1bOZz"}, {"z"}},
  });
}

// Apart from X for "=", the last letter is the character's code plus 64: M is 77 and gives 13, p
// is 112 and gives 48, the digit 0, and j is 106 and gives 42, the asterisk.
TEST(KeyDecoder, KeypadInApplicationModeGivesItsCharacters) {
  Check({
      {"ENTER", {"\x1bOM"}, {"\r"}},
      {"digits", {"\x1bOp\x1bOq\x1bOy"}, {"0", "1", "9"}},
      {"operators and point", {"\x1bOj\x1bOk\x1bOm\x1bOn\x1bOo\x1bOX"}, {"*", "+", "-", ".", "/", "="}},
  });
}

}  // namespace
}  // namespace velm
