// ACCTPURG on the real terminal, or its undo of the last purge on lines of text.
#include <iostream>
#include <string>
#include <string_view>

#include "acctpurg/acctpurg.h"
#include "acctpurg/undo.h"
#include "console/runner.h"
#include "platform/host_books_claims.h"
#include "platform/terminal/terminal_main.h"

// Chooses by the first argument alone: --undo is handled here over standard input and output, and
// every other command line goes as it stands to RunOnTerminal, which is given RunAcctpurg to run.
// The undo borrows errors, files and claims, locals built in that order because each later one
// needs an earlier one. Either path's result is the exit code, with 2 for a bad --undo command
// line.
int main(int argc, char** argv) {
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--undo") {
    const bool yes = argc == 3 && std::string_view(argv[2]) == "--yes";
    // argc counts the program's own name, so "acctpurg --undo --yes" makes 3; a wrong third word
    // or a fourth one ends here, before any file object exists.
    if (argc > 3 || (argc == 3 && !yes)) {
      std::cerr << "acctpurg: --undo takes only --yes after it (see --help)\n";
      return 2;
    }
    velm::RunTimeErrors errors;
    velm::HostDosFiles files(errors, ".", velm::DriveMapFromEnvironment());
    const velm::UndoLines lines{[](std::string_view line) {
                                  std::cout << line;
                                  // A text ending in a space is a question, such as "Bring them
                                  // back (Y or N): ", and the answer stays on its line. The empty
                                  // test comes first because back() on an empty view is undefined.
                                  if (line.empty() || line.back() != ' ') std::cout << '\n';
                                  std::cout.flush();
                                },
                                [] {
                                  std::string answer;
                                  // At the end of the input the question still ends its line.
                                  if (!std::getline(std::cin, answer)) std::cout << '\n';
                                  // The answer is then empty, which BringThemBack takes as a no.
                                  return answer;
                                }};
    velm::HostBooksClaims claims(files);
    return velm::UndoLastPurge(files, claims, errors, yes, lines);
  }
  const velm::ProgramInfo info{
      "ACCTPURG", "removes customers from the customer master file",
      "A review not yet put in place is abandoned: the master stays as it was.",
      "  --undo     take back the last purge: CUSTOMER.OLD becomes the master again, when the\n"
      "             audit trail shows nothing has changed the master since (asks first)\n"
      "  --yes      with --undo: do not ask\n"};
  return velm::RunOnTerminal(argc, argv, info,
                             [](velm::Machine& m) { return velm::RunProgram(m, velm::RunAcctpurg); });
}
