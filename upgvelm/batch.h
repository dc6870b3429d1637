// UPGVELM without its menu, over many companies: each company converted as the menu's first
// option converts it, then every transaction file of its data directory with its .BSM, by the
// menu's own steps. Where the menu would ask, the batch never guesses: a TRANS.CAT the menu asks
// about is converted only when its records are plainly old ones, and otherwise left and
// reported; whatever the menu would show as a refusal is reported with the company and the file.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_files.h"

namespace velm {

// What became of one company.
struct BatchCompany {
  enum class Outcome {
    Converted,        // files were converted and none was left
    AlreadyCurrent,   // every file was in the 3.00 layout already
    PartlyConverted,  // files were converted and others left as they were
    Refused,          // nothing was converted and something was left, or the run could not start
  };
  struct Left {
    std::string file;  // the DOS name as the program forms it ("DATA\CUSTOMER.MAS")
    std::string why;   // the menu's words for it
  };
  Outcome outcome = Outcome::AlreadyCurrent;
  std::vector<std::string> converted;  // the DOS names of the files converted, in their order
  std::vector<Left> left;
  std::string stopped;  // why the company could not be converted at all ("" when it could)
};

// Converts the company whose VELM.SYS stands in `folder` (the batch's whole work for it, on a
// file layer of its own, over the host's system calls `calls`: a test passes its own).
BatchCompany ConvertCompanyInBatch(const std::string& folder, const DriveMap& drives,
                                   const HostCalls& calls = RealHostCalls());

const char* OutcomeName(BatchCompany::Outcome outcome);

// The batch's command line (argv holds --batch among its arguments): returns the exit status.
int RunUpgvelmBatch(int argc, char** argv);

}  // namespace velm
