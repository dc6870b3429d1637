// The start of a real program run: the command line, the checks that there is a terminal,
// the machine of the real terminal and the host's files, and the way out.
#include "platform/terminal/terminal_main.h"

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "platform/host_books_claims.h"
#include "platform/terminal/character_type.h"
#include "platform/terminal/terminal.h"
#include "platform/version.h"

namespace velm {
namespace {

constexpr int kExitUsage = 2;
constexpr int kExitNoTerminal = 3;
constexpr int kExitEndedAtTheNotice = 4;
constexpr int kExitFailure = 70;  // an error escaped the program

// The name the program is installed and typed under: "unpost" for UNPOST.
std::string CommandName(const ProgramInfo& info) {
  std::string name = info.name;
  for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return name;
}

void PrintHelp(const ProgramInfo& info) {
  std::printf(
      "%s - %s.\n"
      "\n"
      "Start it without arguments in the directory that holds VELM.SYS, on a terminal of at\n"
      "least 80 x 25 (80 x 24 does while the bottom row is blank).\n"
      "\n"
      "The data path in VELM.SYS names the directory of the other data files as DOS wrote it.\n"
      "Backslashes separate directories and names match without regard to case. A drive\n"
      "letter X: stands for the directory in the environment variable VELM_DRIVE_X (for\n"
      "example VELM_DRIVE_C=/srv/dos/c); a drive without that variable is an error, and so\n"
      "is a name that two files answer to in different case.\n"
      "\n"
      "Ctrl-C ends the program at any prompt, as a break did under DOS, with exit status 130.\n"
      "The terminal is given back and nothing is left half-written.\n"
      "%s\n"
      "Ctrl-Z suspends the program as in any terminal program; fg brings it back.\n"
      "\n"
      "One program at a time changes a company's books: the program claims its data folder\n"
      "(VELM.LCK there) for its whole run, and a second one started on the same books, from\n"
      "another terminal or another machine, is refused with a notice that names the first.\n"
      "Where the folder takes no locks the program says so and ends; VELM_NO_CLAIM=1 runs it\n"
      "without a claim, for an operator who knows no one else uses the books: nothing then\n"
      "keeps a second program off them, and two programs on one company lose changes.\n"
      "\n"
      "  --help     show this text\n"
      "  --version  show the version\n"
      "%s"
      "\n"
      "The manual page says more: man %s\n",
      info.name, info.purpose, info.at_break, info.more_options, CommandName(info).c_str());
}

}  // namespace

int RunOnTerminal(int argc, char** argv, const ProgramInfo& info, const std::function<int(Machine&)>& run) {
  if (argc > 1) {
    const std::string_view arg = argv[1];
    if (argc == 2 && arg == "--help") {
      PrintHelp(info);
      return 0;
    }
    if (argc == 2 && arg == "--version") {
      PrintVersion(info.name);
      return 0;
    }
    // --help and --version stand alone: with more after them, the first of the rest is the odd one.
    const bool known = arg == "--help" || arg == "--version";
    std::fprintf(stderr, "%s: unexpected argument '%s' (the program takes none; see --help)\n", info.name,
                 argv[known ? 2 : 1]);
    return kExitUsage;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::fprintf(stderr, "%s: standard input and output must be a terminal\n", info.name);
    return kExitNoTerminal;
  }

  FollowTheLocalesCharacterType();
  try {
    RunTimeErrors errors;
    HostDosFiles files(errors, ".", DriveMapFromEnvironment());
    HostBooksClaims claims(files);
    TextScreen screen(errors);
    Terminal terminal(screen);
    Machine machine{errors, screen, terminal, files, claims};
    const int code = run(machine);
    terminal.Restore();
    return code;
  } catch (const EndedAtTheNotice& e) {
    // The terminal was given back when it went out of scope.
    std::fprintf(stderr, "%s: %s\n", info.name, e.what());
    return kExitEndedAtTheNotice;
  } catch (const std::exception& e) {
    // The terminal was given back when it went out of scope.
    std::fprintf(stderr, "%s: %s\n", info.name, e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: stopped by an unexpected error\n", info.name);
  }
  return kExitFailure;
}

}  // namespace velm
