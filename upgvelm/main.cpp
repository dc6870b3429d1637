// UPGVELM on the real terminal, or with --batch over many companies without it.
#include <cstdio>
#include <string_view>

#include "upgvelm/batch.h"
#include "upgvelm/upgvelm.h"
#include "console/runner.h"
#include "platform/terminal/terminal_main.h"

// Looks through all arguments for an exact --batch before anything else, so the flag may stand
// anywhere and wins over the terminal run; otherwise the terminal run's status is the exit status.
int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--batch") return velm::RunUpgvelmBatch(argc, argv);
  }
  const velm::ProgramInfo info{"UPGVELM", "converts data files of versions before 3.00 to the 3.00 layouts",
                              "A conversion under way is finished first."};
  const int status = velm::RunOnTerminal(
      argc, argv, info, [](velm::Machine& m) { return velm::RunProgram(m, velm::RunUpgvelm); });
  // Adds the batch text once RunOnTerminal has returned, and only when --help is the sole
  // argument; with --batch present, the loop above has already returned.
  if (argc == 2 && std::string_view(argv[1]) == "--help") {
    std::printf(
        "\n"
        "Many companies: upgvelm --batch [--json] [--recurse] [-j N] DIR... converts each company\n"
        "(a folder that holds VELM.SYS) as option 1 does, then every transaction file of its data\n"
        "directory, without the menu and without a question; upgvelm --batch --help says more.\n");
  }
  return status;
}
