// The real terminal as the DOS machine's screen and keyboard: presents the text screen
// whenever the program waits for a key, and hands over the keys as the program expects them.
//
// A terminal of 24 rows shows rows 1 to 24 while row 25 is blank. One smaller than that (or of
// 24 rows while row 25 is in use) shows a notice until it is made larger; the program's screen
// is kept and comes back as it was. Keys typed while the notice shows are dropped, as the
// operator cannot see what they would act on, except ESC, which ends the program at once
// (EndedAtTheNotice), as a hang-up does, and Ctrl-C, which is handed to the program as at any
// key wait: the break that ends it (console/kit.h). Ctrl-Z suspends the program (see
// CursesSession::Suspend) and is never handed over as a key.
#pragma once

#include <stdexcept>

#include "platform/keys.h"
#include "platform/terminal/curses_session.h"
#include "platform/terminal/key_decoder.h"
#include "platform/terminal/presenter.h"
#include "platform/text_screen.h"

namespace velm {

// Thrown from the key wait when the operator ends the program at the notice.
struct EndedAtTheNotice : std::runtime_error {
  EndedAtTheNotice() : std::runtime_error("ended by the operator: the terminal was too small") {}
};

class Terminal : public KeySource {
 public:
  // Takes over the terminal (see CursesSession); throws when it cannot.
  explicit Terminal(TextScreen& screen);

  Key WaitForKey() override;
  std::optional<Key> KeyWithin(std::chrono::milliseconds within) override;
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

  // Shows the screen, or the notice of a terminal too small; whether the screen fits.
  bool PresentNow();

  CursesSession session_;
  Presenter presenter_;
  CursesReader reader_;
  KeyDecoder decoder_;
  TextScreen& screen_;
  bool redraw_ = true;  // the terminal's contents are not what was last presented
  bool notice_shown_ = false;  // the notice stands in place of the screen
};

}  // namespace velm
