// velm-sample: lays out a sample company.
//   velm-sample DIR                  the small company
//   velm-sample --customers N DIR    a large one: N customers (0 to 32767), as many transactions
//   velm-sample --old DIR            the small company as a package version before 3.00 kept it
//   velm-sample --help | --version
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "platform/version.h"
#include "tools/old_sample_company.h"
#include "tools/sample_company.h"

namespace {

// Lays out one of three sample companies, chosen by the number and form of the arguments. main
// first has the chosen builder make a SampleCompany, then checks that the target is absent or an
// empty folder, and only then lets WriteCompany touch the disk. A wrong argument or an occupied
// folder therefore ends with 2 and nothing written, while a failed write ends with 1.
constexpr char kUsage[] =
    "usage: velm-sample DIR\n"
    "       velm-sample --customers N DIR   (N from 0 to 32767)\n"
    "       velm-sample --old DIR           (the files of a version before 3.00)\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// The usage goes to standard output here because it was asked for; Usage() sends the same text to
// standard error as a complaint.
void Help() {
  std::fputs(kUsage, stdout);
  std::fputs("\n"
             "Lays out a sample company in DIR: VELM.SYS and, in DIR/DATA, its data files, the same\n"
             "bytes on every run. Without an option, a small company in the 3.00 formats; with\n"
             "--customers N, one of N customers and as many transactions (BULK.TRN); with --old,\n"
             "the small company as a version before 3.00 kept it, for UPGVELM. DIR is made when it\n"
             "is not there; one that holds anything is refused, so that no company's books are\n"
             "written over.\n"
             "\n"
             "  --customers N  a large company of N customers\n"
             "  --old          the files of a version before 3.00\n"
             "  --help         this text\n"
             "  --version      the version\n"
             "\n"
             "Exit status: 0 when the company was written, 1 when a file could not be, 2 for a wrong\n"
             "argument or a DIR that is not an empty folder. The manual page says more: man velm-sample\n",
             stdout);
}

}  // namespace

int main(int argc, char** argv) {
  using namespace velm::sample;
  // Recognised only as the sole argument: "--help DIR" matches no branch and ends in Usage().
  if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
    Help();
    return 0;
  }
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    velm::PrintVersion("velm-sample");
    return 0;
  }
  SampleCompany company;
  std::string dir;
  // The test for '-' keeps a mistyped option, or --old without its DIR, from becoming the name of
  // a new folder.
  if (argc == 2 && argv[1][0] != '-') {
    dir = argv[1];
    company = SmallCompany();
  } else if (argc == 3 && std::string_view(argv[1]) == "--old") {
    dir = argv[2];
    company = OldCompany();
  } else if (argc == 4 && std::string_view(argv[1]) == "--customers") {
    const auto n = ParseCustomerCount(argv[2]);
    // Tests whether there is a count, not its value, so 0 is accepted and gives a company without
    // customers.
    if (!n) {
      std::fprintf(stderr,
                   "velm-sample: the number of customers must be a whole number from 0 to 32767, not '%s'\n",
                   argv[2]);
      return 2;
    }
    dir = argv[3];
    company = LargeCompany(*n);
  } else {
    return Usage();
  }
  // Laid over a company, the sample would overwrite its books and mix with its other files.
  std::error_code ec;
  // symlink_status looks at the link itself, so a link that leads nowhere counts as there and is
  // refused, since is_directory follows it and finds no folder. A name that does not exist passes.
  if (std::filesystem::exists(std::filesystem::symlink_status(dir, ec)) &&
      !(std::filesystem::is_directory(dir, ec) && std::filesystem::is_empty(dir, ec) && !ec)) {
    std::fprintf(stderr, "velm-sample: %s is there and not an empty folder; nothing was written\n",
                 dir.c_str());
    return 2;
  }
  std::string error;
  // Only a failure from here on gives 1, so a caller can tell it from the refusals above, which
  // wrote nothing.
  if (!WriteCompany(dir, company, error)) {
    std::fprintf(stderr, "velm-sample: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
