// Starting and ending curses, and the reset bytes for the signal path.
#include "platform/terminal/curses_session.h"

#include <sys/ioctl.h>
#include <term.h>
#include <termios.h>
#include <unistd.h>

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

}  // namespace

CursesSession::CursesSession() : signals_(STDIN_FILENO, STDOUT_FILENO) {
  termios modes;
  if (tcgetattr(STDIN_FILENO, &modes) == 0) signals_.SaveModes(modes);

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

void CursesSession::PrepareSignalReset() {
  std::string bytes;
  AppendCapability(bytes, "sgr0");
  AppendCapability(bytes, "op");
  AppendCapability(bytes, "cnorm");
  AppendCapability(bytes, "rmkx");
  std::string leave;
  AppendCapability(leave, "rmcup");
  if (leave.empty()) {
    // No alternate screen: at least leave the cursor on the bottom line for the shell.
    if (char* cup = tigetstr("cup"); cup != nullptr && cup != reinterpret_cast<char*>(-1)) {
      tputs_target = &bytes;
      tputs(tiparm(cup, LINES - 1, 0), 1, AppendToTarget);
      tputs_target = nullptr;
      bytes += "\r\n";
    }
  }
  bytes += leave;
  signals_.SetResetBytes(bytes);
}

bool CursesSession::TakeResize() {
  if (!resize_.Take() || screen_ == nullptr) return false;
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  PrepareSignalReset();
  return true;
}

void CursesSession::Restore() {
  if (screen_ == nullptr) return;
  endwin();
  delscreen(screen_);
  screen_ = nullptr;
  signals_.Disarm();
}

}  // namespace velm
