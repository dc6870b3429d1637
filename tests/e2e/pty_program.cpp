// The pseudo-terminal, the child process and the libvterm screen behind PtyProgram.
#include "pty_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

// Starts a program on a pseudo-terminal, or on pipes, and turns what it writes into something a
// test can inspect. For PtyProgram, Send puts bytes on the master side, and ReadOnce is the one
// place that takes output off it and feeds it to libvterm, whose callbacks update the cursor,
// alternate-screen and bell fields on the way. The screen therefore stands still between calls:
// Cell, Text and Dump show what the last wait took in, not what the program has written since. The
// waits are loops around ReadOnce and Reap. RunWithoutTerminal stands apart and collects plain
// bytes.
extern char** environ;

namespace velm::e2e {

// libvterm is a C library, so these are static functions that get the PtyProgram back through the
// `user` pointer registered in the constructor. That pointer is the object's address, one reason
// the class cannot be copied.
struct VtermCallbacks {
  static int SetTermProp(VTermProp prop, VTermValue* val, void* user) {
    auto* p = static_cast<PtyProgram*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) p->cursor_visible_ = val->boolean != 0;
    if (prop == VTERM_PROP_ALTSCREEN) p->alt_screen_ = val->boolean != 0;
    return 1;
  }
  static int Bell(void* user) {
    ++static_cast<PtyProgram*>(user)->bells_;
    return 1;
  }
  // The terminal's answers to the program's queries go back as input.
  static void Output(const char* s, std::size_t len, void* user) {
    auto* p = static_cast<PtyProgram*>(user);
    if (p->master_ >= 0) {
      ssize_t ignored = ::write(p->master_, s, len);
      (void)ignored;
    }
  }
};

namespace {

// The slots go by position, in libvterm's order. Damage and cursor movement stay null because
// cells and cursor are asked for when a test wants them.
const VTermScreenCallbacks kScreenCallbacks = {
    nullptr, nullptr, nullptr, VtermCallbacks::SetTermProp, VtermCallbacks::Bell, nullptr, nullptr, nullptr};

using Clock = std::chrono::steady_clock;

// Never negative, because poll takes a negative timeout as "wait for ever". A part of a
// millisecond is cut off: 0.6 ms left gives 0.
int MsLeft(Clock::time_point end) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// An entry counts only if it begins with a prefix. Those ending in "=" name one variable, so
// "TERM=" leaves TERMINFO in place; those without, such as "LC_", take out a whole family.
bool Dropped(const std::string& entry) {
  static const char* const kPrefixes[] = {"TERM=",   "LANG=",   "LANGUAGE=", "LC_",       "COLUMNS=",
                                          "LINES=",  "ESCDELAY=", "VELM_DRIVE_", "NCURSES_", "TMUX=",
                                          "LSAN_OPTIONS="};
  for (const char* p : kPrefixes) {
    if (entry.rfind(p, 0) == 0) return true;
  }
  return false;
}

// The child's environment: ours without what would change how the terminal behaves, then the
// launch's choices.
std::vector<std::string> ChildEnvironment(const Launch& launch) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    if (!Dropped(*e)) env.emplace_back(*e);
  }
  env.push_back("TERM=" + launch.term);
  env.push_back("LC_ALL=" + launch.locale);
  // In a sanitizer build: what curses keeps for good is not the programs' leak.
  const char* lsan = std::getenv("LSAN_OPTIONS");
  // The inherited LSAN_OPTIONS entry was dropped above and is joined in here, so there is a single
  // entry: "a=1" becomes "a=1:suppressions=...".
  env.push_back(std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") +
                "suppressions=" VELM_LSAN_SUPPRESSIONS ":print_suppressions=0");
  // These do not go through Dropped, so a launch can set what was filtered from our own
  // environment. They are appended, not merged: a name already in the list gets a second entry.
  for (const std::string& e : launch.env) env.push_back(e);
  return env;
}

// The pointers lead into the strings' own buffers, so the vector passed in must outlive the result
// and stay unchanged until execve. The closing null is how execve finds the end.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// In the child, after fork: only async-signal-safe calls.
[[noreturn]] void ExecChild(const char* dir, char* const* argv, char* const* envp, int user) {
  if (user >= 0) {
    const auto id = static_cast<uid_t>(user);
    // Groups first, the user last: once the user id is given up, the process no longer has the
    // right to change its groups. All three ids are set, so there is no saved id to return to.
    if (::setgroups(0, nullptr) != 0 || ::setresgid(id, id, id) != 0 || ::setresuid(id, id, id) != 0) {
      ::_exit(125);
    }
  }
  // Done as the new user, so the directory must be open to that user. The exit codes tell the
  // stages apart: 125 identity, 126 directory, 127 the program could not be executed.
  if (::chdir(dir) != 0) ::_exit(126);
  ::execve(argv[0], argv, envp);
  ::_exit(127);
}

}  // namespace

// Picks the length by range, then spreads the bits six to a byte from the low end. U+2584 takes
// three: 0xE0|0x2, 0x80|0x16, 0x80|0x04, that is E2 96 84.
std::string Utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

PtyProgram::PtyProgram(const Launch& launch) {
  // The kernel and libvterm each keep a size, and they must agree or the program would draw for
  // another screen than the one tested. Resize changes both as well.
  winsize size{};
  size.ws_row = static_cast<unsigned short>(launch.rows);
  size.ws_col = static_cast<unsigned short>(launch.cols);
  if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  ::fcntl(master_, F_SETFD, FD_CLOEXEC);
  ::tcgetattr(slave_, &modes_at_start_);
  // Keys typed while a shell still had the terminal: its line editing takes them in as it would.
  if (!launch.typed_ahead.empty() &&
      ::write(master_, launch.typed_ahead.data(), launch.typed_ahead.size()) !=
          static_cast<ssize_t>(launch.typed_ahead.size())) {
    throw std::runtime_error("cannot type ahead");
  }

  vt_ = vterm_new(launch.rows, launch.cols);
  vterm_set_utf8(vt_, 1);
  vterm_output_set_callback(vt_, VtermCallbacks::Output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_enable_altscreen(screen_, launch.alt_screen ? 1 : 0);
  vterm_screen_set_callbacks(screen_, &kScreenCallbacks, this);
  vterm_screen_reset(screen_, 1);

  // Everything that allocates is prepared before the fork, since the child may not do so
  // afterwards. The program is also argv[0] and goes to execve, which does not search PATH.
  std::vector<std::string> args{launch.program};
  args.insert(args.end(), launch.args.begin(), launch.args.end());
  std::vector<std::string> env = ChildEnvironment(launch);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  const std::string dir = launch.dir;

  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  // A new session has no controlling terminal, which is what lets the child take the slave as its
  // own; Ctrl-C and SIGWINCH then reach it.
  if (pid_ == 0) {
    ::setsid();
    ::ioctl(slave_, TIOCSCTTY, 0);
    ::dup2(slave_, 0);
    ::dup2(slave_, 1);
    ::dup2(slave_, 2);
    if (slave_ > 2) ::close(slave_);
    // An ignored signal stays ignored across execve, while a handler would not.
    if (launch.ignore_hangup) ::signal(SIGHUP, SIG_IGN);
    ExecChild(dir.c_str(), argv.data(), envp.data(), launch.user);
  }
  // The slave stays open here too: the terminal's modes can be read after the child ended,
  // and its last output is never lost to a hang-up.
}

PtyProgram::~PtyProgram() {
  // Once the status is known the process id may belong to someone else, so only an unreaped child
  // is killed.
  if (!status_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Reap(true);
  }
  if (vt_) vterm_free(vt_);
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

// A child can be waited for once, so its status is kept and later calls answer from it. Exit 130
// stays 130, whereas death by SIGINT gives -2.
bool PtyProgram::Reap(bool wait) {
  if (status_) return true;
  int status = 0;
  const pid_t r = ::waitpid(pid_, &status, wait ? 0 : WNOHANG);
  if (r != pid_) return false;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return true;
}

void PtyProgram::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t w = ::write(master_, bytes.data(), bytes.size());
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) throw std::runtime_error("writing to the terminal failed");
    bytes.remove_prefix(static_cast<std::size_t>(w));
  }
}

void PtyProgram::Resize(int rows, int cols) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  vterm_set_size(vt_, rows, cols);
  ::ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH to the program
}

void PtyProgram::Signal(int sig) { ::kill(pid_, sig); }

void PtyProgram::HangUp() {
  ::close(master_);
  // From here ReadOnce only sleeps, Send throws, and the destructor does not close the descriptor
  // again.
  master_ = -1;
}

bool PtyProgram::ReadOnce(int timeout_ms) {
  if (master_ < 0) {
    ::poll(nullptr, 0, timeout_ms);
    return false;
  }
  pollfd p{master_, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  if (r <= 0 || !(p.revents & POLLIN)) return false;
  char buf[8192];
  const ssize_t n = ::read(master_, buf, sizeof buf);
  if (n <= 0) return false;
  bytes_received_ += static_cast<std::uint64_t>(n);
  vterm_input_write(vt_, buf, static_cast<std::size_t>(n));
  vterm_screen_flush_damage(screen_);
  return true;
}

bool PtyProgram::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    if (done()) return true;
    if (Clock::now() >= end) return false;
    // Slices of at most 20 ms, because the slave held open here means the child's end causes no
    // hang-up to wake poll; Reap has to ask.
    if (!ReadOnce(std::min(MsLeft(end), 20)) && Reap(false)) {
      // Ended: take what is still there, then it is settled either way.
      while (ReadOnce(0)) {
      }
      return done();
    }
  }
}

bool PtyProgram::WaitForText(int row, int col, std::string_view utf8, std::chrono::milliseconds deadline) {
  // The size in bytes serves as the number of cells: never too few, and the prefix test ignores
  // the surplus.
  return WaitUntil([&] { return Text(row, col, static_cast<int>(utf8.size())).rfind(utf8, 0) == 0; },
                   deadline);
}

std::optional<int> PtyProgram::WaitForExit(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  // Output is read while waiting, or a program with much to write would block on a full terminal
  // and never end.
  while (!Reap(false)) {
    if (Clock::now() >= end) return std::nullopt;
    ReadOnce(std::min(MsLeft(end), 20));
  }
  while (ReadOnce(0)) {
  }
  return status_;
}

std::size_t PtyProgram::TakeUntilQuiet(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline) {
  const auto before = bytes_received_;
  const auto end = Clock::now() + deadline;
  while (Clock::now() < end && ReadOnce(static_cast<int>(quiet.count()))) {
  }
  return static_cast<std::size_t>(bytes_received_ - before);
}

std::size_t PtyProgram::TakeSome(std::chrono::milliseconds deadline) {
  const auto before = bytes_received_;
  if (ReadOnce(static_cast<int>(deadline.count()))) {
    while (ReadOnce(0)) {
    }
  }
  return static_cast<std::size_t>(bytes_received_ - before);
}

SeenCell PtyProgram::Cell(int row, int col) const {
  VTermScreenCell c;
  std::memset(&c, 0, sizeof c);
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
  SeenCell seen;
  // An unwritten cell holds 0 and reads as a blank.
  seen.ch = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  const auto index = [](const VTermColor& colour, bool is_default) {
    if (is_default) return -1;
    if (VTERM_COLOR_IS_INDEXED(&colour)) return static_cast<int>(colour.indexed.idx);
    return -2;  // a direct colour: never sent by the programs
  };
  seen.fg = index(c.fg, VTERM_COLOR_IS_DEFAULT_FG(&c.fg));
  seen.bg = index(c.bg, VTERM_COLOR_IS_DEFAULT_BG(&c.bg));
  seen.bold = c.attrs.bold != 0;
  seen.reverse = c.attrs.reverse != 0;
  return seen;
}

std::string PtyProgram::Text(int row, int col, int length) const {
  std::string out;
  int rows = 0, cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  for (int c = col; c < col + length && c <= cols; ++c) out += Utf8(Cell(row, c).ch);
  return out;
}

std::string PtyProgram::RowText(int row) const {
  int rows = 0, cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  std::string out = Text(row, 1, cols);
  // On a blank row the search gives npos, and npos + 1 wraps to 0, so the whole row is erased.
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

std::string PtyProgram::Dump() const {
  int rows = 0, cols = 0;
  vterm_get_size(vt_, &rows, &cols);
  std::string out;
  for (int r = 1; r <= rows; ++r) {
    out += '|';
    out += RowText(r);
    out += '\n';
  }
  return out;
}

int PtyProgram::CursorRow() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtyProgram::CursorCol() const {
  VTermPos pos;
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

termios PtyProgram::Modes() const {
  termios t{};
  ::tcgetattr(slave_, &t);
  return t;
}

namespace {

// Needs a non-blocking descriptor: it stops when nothing is there for now, as well as at the end
// or on an error.
void ReadInto(int fd, std::string& out) {
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) return;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

}  // namespace

PlainRun RunWithoutTerminal(const Launch& launch, bool stdin_terminal) {
  int out[2], err[2];
  if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
  int master = -1, slave = -1;
  if (stdin_terminal && ::openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
    throw std::runtime_error("openpty");
  const int in = stdin_terminal ? slave : ::open("/dev/null", O_RDONLY);

  std::vector<std::string> args{launch.program};
  args.insert(args.end(), launch.args.begin(), launch.args.end());
  std::vector<std::string> env = ChildEnvironment(launch);
  std::vector<char*> argv = Pointers(args);
  std::vector<char*> envp = Pointers(env);
  const std::string dir = launch.dir;

  const pid_t pid = ::fork();
  if (pid == 0) {
    if (stdin_terminal) {
      ::setsid();
      ::ioctl(slave, TIOCSCTTY, 0);
    }
    ::dup2(in, 0);
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ExecChild(dir.c_str(), argv.data(), envp.data(), launch.user);
  }
  ::close(out[1]);
  ::close(err[1]);
  if (in >= 0 && in != slave) ::close(in);
  for (int fd : {out[0], err[0], master}) {
    if (fd >= 0) ::fcntl(fd, F_SETFL, O_NONBLOCK);
  }

  PlainRun run;
  const auto end = Clock::now() + kDeadline;
  int status = 0;
  bool ended = false;
  // Both pipes are emptied on each turn, so the child cannot stall on one while we wait on the
  // other.
  while (!ended && Clock::now() < end) {
    pollfd fds[3] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {master, POLLIN, 0}};
    ::poll(fds, master >= 0 ? 3 : 2, 20);
    ReadInto(out[0], run.out);
    ReadInto(err[0], run.err);
    if (master >= 0) ReadInto(master, run.on_terminal);
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  } else {
    // Picks up what was written between the last reads and the child's end.
    ReadInto(out[0], run.out);
    ReadInto(err[0], run.err);
    if (master >= 0) ReadInto(master, run.on_terminal);
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  for (int fd : {out[0], err[0], master, slave}) {
    if (fd >= 0) ::close(fd);
  }
  return run;
}

}  // namespace velm::e2e
