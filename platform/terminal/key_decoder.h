// Turns what curses reads into keys as the DOS program expects them (one character, or
// character 0 and the PC scan code).
//
// Curses, with the keypad on, already turns the escape sequences it knows (its terminal
// description and the alternatives in key_sequences.cpp) into key codes, and hands over an ESC
// alone once the escape delay has passed. What is left for this decoder:
//   - key codes and characters to DOS keys; BACKSPACE and DEL both become 8, ENTER 13;
//   - an ESC that curses could not match: when the rest of a control sequence is already
//     there ("ESC [ 1 ; 5 A", a key the terminal knows and we don't), the whole sequence is
//     dropped, so no ESC, '[' or letters are invented; ESC followed by anything that does not
//     make a sequence is ESC, then the keys after it as they came (an ESC typed ahead, or sent
//     together with the next key by ssh, is still ESC: no program takes Alt keys);
//   - the keypad's application-mode keys (ESC O M for its ENTER, ESC O p for 0 ...) as the
//     characters they stand for;
//   - typed characters above 127 back to code page 437, or nothing.
// Every key arrives once and in order.
#pragma once

#include <deque>
#include <initializer_list>
#include <optional>

#include "platform/keys.h"

namespace velm {

struct InputEvent {
  enum class Kind {
    Nothing,    // nothing arrived within the wait
    Character,  // a typed character (Unicode)
    CursesKey,  // a curses key code (KEY_UP, KEY_RESIZE, ...)
  };
  Kind kind = Kind::Nothing;
  int value = 0;
};

// Where the decoder reads from: the next event, waiting at most `timeout_ms` (-1: as long as
// it takes).
class InputReader {
 public:
  virtual ~InputReader() = default;
  virtual InputEvent Read(int timeout_ms) = 0;
};

class KeyDecoder {
 public:
  // `sequence_gap_ms`: how long to wait for the next byte inside a control sequence.
  explicit KeyDecoder(InputReader& reader, int sequence_gap_ms = 25)
      : reader_(reader), gap_ms_(sequence_gap_ms) {}

  struct Input {
    bool resized = false;  // the terminal changed size; `key` is no key
    Key key;
  };
  // Waits for the next key, or a change of the terminal's size; with a `timeout_ms` of 0 or
  // more, at most that long (then no key).
  Input Next(int timeout_ms = -1);

 private:
  InputEvent Take(int timeout_ms);
  std::optional<Key> Decode(const InputEvent& event);
  std::optional<Key> AfterEscape();
  // ESC, with `after` (taken already, in order) to be decoded next.
  Key EscThen(std::initializer_list<InputEvent> after);
  void SkipControlSequence();
  // After ESC and `o` (the O of an SS3 sequence).
  std::optional<Key> KeypadKey(const InputEvent& o);

  InputReader& reader_;
  int gap_ms_;
  std::deque<InputEvent> pending_;  // read ahead, not yet decoded; taken from the front
};

}  // namespace velm
