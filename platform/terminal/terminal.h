// The real terminal as the DOS machine's screen and keyboard: presents the text screen
// whenever the program waits for a key, and hands over the keys as the program expects them.
//
// A terminal smaller than 80 x 25 shows a notice until it is made larger; the program's screen
// is kept and comes back as it was. Keys typed while the notice shows are dropped: the
// operator cannot see what they would act on.
#pragma once

#include <string>

#include "platform/keys.h"
#include "platform/terminal/curses_session.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/presenter.h"
#include "platform/text_screen.h"

namespace velm {

class Terminal : public KeySource {
 public:
  // Takes over the terminal (see CursesSession); throws when it cannot.
  explicit Terminal(TextScreen& screen);

  Key WaitForKey() override;
  // Gives the terminal back (also done on destruction).
  void Restore() { session_.Restore(); }

 private:
  // Keys from curses, and changes of size from the session.
  class CursesReader : public InputReader {
   public:
    explicit CursesReader(CursesSession& session) : session_(session) {}
    InputEvent Read(int timeout_ms) override;

   private:
    CursesSession& session_;
  };

  CursesSession session_;
  Presenter presenter_;
  CursesReader reader_;
  KeyDecoder decoder_;
  TextScreen& screen_;
  bool redraw_ = true;  // the terminal's contents are not what was last presented
};

}  // namespace velm
