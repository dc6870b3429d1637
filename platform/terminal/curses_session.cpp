// Starting and ending curses, and the reset bytes for the signal path.
#include "platform/terminal/curses_session.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/terminal/key_sequences.h"

namespace velm {
namespace {

std::string* tputs_target = nullptr;
int AppendToTarget(int ch) {
  tputs_target->push_back(static_cast<char>(ch));
  return ch;
}

// A terminfo string with its padding worked out, or nothing when the terminal lacks it.
void AppendCapability(std::string& out, const char* name) {
  char* cap = tigetstr(name);
  if (cap == nullptr || cap == reinterpret_cast<char*>(-1)) return;
  tputs_target = &out;
  tputs(cap, 1, AppendToTarget);
  tputs_target = nullptr;
}

// Whether the terminal description is there and lacks cursor addressing; an unknown type is
// left to curses to refuse.
bool KnownWithoutCursorAddressing() {
  int status = 0;
  if (setupterm(nullptr, STDOUT_FILENO, &status) != OK) return false;
  char* cup = tigetstr("cup");
  const bool without = cup == nullptr || cup == reinterpret_cast<char*>(-1);
  del_curterm(cur_term);
  return without;
}

bool HasCapability(const char* name) {
  char* cap = tigetstr(name);
  return cap != nullptr && cap != reinterpret_cast<char*>(-1) && *cap != '\0';
}

void WriteToTerminal(const std::string& bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    const ssize_t w = ::write(STDOUT_FILENO, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

}  // namespace

CursesSession::CursesSession() : signals_(STDIN_FILENO, STDOUT_FILENO) {
  termios modes;
  bool enter_made_line_feed = false;
  if (tcgetattr(STDIN_FILENO, &modes) == 0) {
    signals_.SaveModes(modes);
    enter_made_line_feed = (modes.c_iflag & ICRNL) != 0;
  }

  // The size comes from the terminal itself, also when LINES and COLUMNS are in the environment.
  use_tioctl(TRUE);
  const char* term = std::getenv("TERM");
  const std::string refusal = std::string("cannot use the terminal type '") + (term ? term : "") + "'";
  // A terminal that cannot place the cursor (TERM=dumb, a printing terminal) would show a blank
  // screen while keys still act: refused before anything is sent to it.
  if (KnownWithoutCursorAddressing()) throw std::runtime_error(refusal + ": it cannot place the cursor");
  screen_ = newterm(nullptr, stdout, stdin);
  if (screen_ == nullptr) throw std::runtime_error(refusal);
  set_term(screen_);
  raw();
  noecho();
  nonl();
  // Now that keys come raw, what waits to be read was typed before (the line editing had it).
  int waiting = 0;
  if (enter_made_line_feed && ::ioctl(STDIN_FILENO, FIONREAD, &waiting) == 0 && waiting > 0) {
    typed_ahead_ = static_cast<std::size_t>(waiting);
  }
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  scrollok(stdscr, FALSE);
  idlok(stdscr, FALSE);
  leaveok(stdscr, FALSE);
  set_escdelay(kEscapeDelayMs);
  RegisterAlternativeKeySequences();

  if (has_colors()) {
    start_color();
    assume_default_colors(COLOR_WHITE, COLOR_BLACK);
  }
  mode_ = colours::ChooseMode(has_colors(), COLORS, COLOR_PAIRS);
  for (int p = 1; p < colours::PairCount(mode_); ++p) {
    const colours::PairColours c = colours::ColoursOfPair(p, mode_);
    init_pair(static_cast<short>(p), c.fg, c.bg);
  }
  PrepareSignalReset();
}

CursesSession::~CursesSession() { Restore(); }

int CursesSession::AsTyped(int ch) {
  if (typed_ahead_ == 0) return ch;
  // The bytes the character took in UTF-8, as the terminal sent it.
  const std::size_t bytes = ch < 0x80 ? 1 : ch < 0x800 ? 2 : ch < 0x10000 ? 3 : 4;
  typed_ahead_ -= bytes < typed_ahead_ ? bytes : typed_ahead_;
  return ch == '\n' ? '\r' : ch;
}

void CursesSession::PrepareSignalReset() {
  AppendCapability(clear_, "clear");
  if (clear_.empty()) {
    // No clear of its own: home the cursor, then clear to the end of the screen.
    if (char* cup = tigetstr("cup"); cup != nullptr && cup != reinterpret_cast<char*>(-1)) {
      tputs_target = &clear_;
      tputs(tiparm(cup, 0, 0), 1, AppendToTarget);
      tputs_target = nullptr;
    }
    AppendCapability(clear_, "ed");
  }
  std::string bytes;
  AppendCapability(bytes, "sgr0");
  AppendCapability(bytes, "op");
  AppendCapability(bytes, "cnorm");
  AppendCapability(bytes, "rmkx");
  // Cleared before the alternate screen is left: where there is none, or the terminal ignores
  // the switch, the last screen does not stay behind the shell's prompt.
  bytes += clear_;
  AppendCapability(bytes, "rmcup");
  signals_.SetResetBytes(bytes);
}

bool CursesSession::TakeResize() {
  if (!resize_.Take() || screen_ == nullptr) return false;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  return true;
}

bool CursesSession::Suspend() {
  if (screen_ == nullptr) return false;
  // The default action, whatever curses put there: the stop comes from us, once.
  struct sigaction stop {}, before {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  if (sigaction(SIGTSTP, &stop, &before) != 0) return false;
  if (before.sa_handler == SIG_IGN) {
    sigaction(SIGTSTP, &before, nullptr);
    return false;
  }
  endwin();
  // The whole job stops, as at the shell's own suspend key (a group no shell waits for is not
  // stopped by the host: the program then simply goes on).
  ::kill(0, SIGTSTP);
  sigaction(SIGTSTP, &before, nullptr);
  // Continued: the size may have changed meanwhile, and the terminal shows whatever the shell
  // left, so the next refresh clears it and draws every cell.
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  clearok(curscr, TRUE);
  return true;
}

void CursesSession::Restore() {
  if (screen_ == nullptr) return;
  // Keys typed for the program that it did not read (an ENTER after the ESC that ended it) are
  // dropped before the terminal is given back, so that none of them reaches the shell.
  ::tcflush(STDIN_FILENO, TCIFLUSH);
  // The last screen never stays behind: the alternate screen is cleared before it is left (for
  // a terminal that ignores the switch); without one, the screen is cleared once curses has
  // let go (it leaves the cursor on the bottom line), so the cursor is at its start.
  const bool alternate = HasCapability("rmcup");
  if (alternate) {
    wattrset(stdscr, A_NORMAL);
    werase(stdscr);
    clearok(stdscr, TRUE);
    wrefresh(stdscr);
  }
  endwin();
  if (!alternate) WriteToTerminal(clear_);
  delscreen(screen_);
  screen_ = nullptr;
  signals_.Disarm();
}

}  // namespace velm
