// ACCTPURG on the real terminal.
#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "platform/terminal/terminal_main.h"

int main(int argc, char** argv) {
  const velm::ProgramInfo info{"ACCTPURG", "removes customers from the customer master file",
                              "A review not yet put in place is abandoned: the master stays as it was."};
  return velm::RunOnTerminal(argc, argv, info,
                             [](velm::Machine& m) { return velm::RunProgram(m, velm::RunAcctpurg); });
}
