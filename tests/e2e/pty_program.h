// Runs a real executable on a pseudo-terminal and keeps what it shows in a libvterm screen, so
// a test (or the terminal benchmark) sees the program as an operator's terminal would: each
// cell's character and colours, the cursor, the alternate screen, bells, the terminal modes.
//
// Every wait has a deadline: a program that hangs fails the test in seconds. The child is
// killed when the object goes.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace velm::e2e {

using namespace std::chrono_literals;
inline constexpr std::chrono::milliseconds kDeadline = 10s;

struct Launch {
  std::string program{};
  std::vector<std::string> args{};
  std::string dir = ".";            // the working directory
  std::string term = "xterm-256color";
  std::string locale = "C.UTF-8";   // LC_ALL
  int rows = 25, cols = 80;
  std::vector<std::string> env{};   // more NAME=value entries
  bool ignore_hangup = false;       // start it with SIGHUP ignored, as nohup does
  bool alt_screen = true;           // the terminal honours the switch to an alternate screen
  std::string typed_ahead{};        // typed before the program starts, while the terminal is cooked
  int user = -1;                    // run as this user id (and group id alike); -1: as the test
};

// A cell as the terminal shows it. Colours are palette indexes (0-255); -1 is the terminal's
// default colour.
struct SeenCell {
  char32_t ch = U' ';
  int fg = -1, bg = -1;
  bool bold = false;
  bool reverse = false;
  // The foreground as it looks: on a terminal of 8 colours bold makes 0-7 bright.
  int ShownFg() const { return bold && fg >= 0 && fg < 8 ? fg + 8 : fg; }
};

class PtyProgram {
 public:
  explicit PtyProgram(const Launch& launch);
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Types on the terminal's keyboard.
  void Send(std::string_view bytes);
  void Resize(int rows, int cols);
  void Signal(int sig);
  // Closes the terminal's other end, as when its window is closed.
  void HangUp();

  // Takes in the program's output until `done()` holds; false when the deadline passed first
  // or the program ended without it.
  bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = kDeadline);
  bool WaitForText(int row, int col, std::string_view utf8, std::chrono::milliseconds deadline = kDeadline);
  // Takes in output until the program ends; its exit code, or -signal when a signal ended it,
  // or nothing when the deadline passed.
  std::optional<int> WaitForExit(std::chrono::milliseconds deadline = kDeadline);
  // Takes in output until none came for `quiet`; the number of bytes taken (for measuring).
  std::size_t TakeUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline = kDeadline);
  // Blocks until output arrives (or the deadline) and takes what is there; the bytes taken.
  std::size_t TakeSome(std::chrono::milliseconds deadline = kDeadline);

  // The screen, rows and columns from 1.
  SeenCell Cell(int row, int col) const;
  std::string Text(int row, int col, int length) const;  // UTF-8
  std::string RowText(int row) const;                    // trailing blanks removed
  std::string Dump() const;                              // every row, for failure messages
  int CursorRow() const;
  int CursorCol() const;
  bool CursorVisible() const { return cursor_visible_; }
  bool AltScreen() const { return alt_screen_; }
  int Bells() const { return bells_; }

  const termios& ModesAtStart() const { return modes_at_start_; }
  termios Modes() const;  // the terminal's modes now
  std::uint64_t BytesReceived() const { return bytes_received_; }
  pid_t Pid() const { return pid_; }

 private:
  friend struct VtermCallbacks;
  bool ReadOnce(int timeout_ms);  // false when nothing came
  bool Reap(bool wait);

  int master_ = -1, slave_ = -1;
  pid_t pid_ = -1;
  std::optional<int> status_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  int bells_ = 0;
  termios modes_at_start_{};
  std::uint64_t bytes_received_ = 0;
};

// A run with no terminal around it: what it wrote to standard output and error, and its exit
// code (-1 when it did not end by the deadline).
struct PlainRun {
  int exit_code = -1;
  std::string out, err;
  std::string on_terminal;  // what reached the terminal when standard input was one
};
// With standard input from /dev/null, or (`stdin_terminal`) from a pseudo-terminal while
// standard output and error are pipes.
PlainRun RunWithoutTerminal(const Launch& launch, bool stdin_terminal = false);

std::string Utf8(char32_t ch);

}  // namespace velm::e2e
