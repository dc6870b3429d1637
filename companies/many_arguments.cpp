// The options shared by the commands over many companies, read in one place.
#include "companies/many_arguments.h"

#include <string_view>

namespace velm::companies {

// Sorts one argument at a time into the shared options, trying each reader in turn. WaitArgument
// and JobsArgument return nothing when the argument is not theirs, which lets the next test see
// it; what is left is an unknown option or a folder. Both move i onto a separate value, so the
// caller's loop must step on from the i it gets back.
bool ManyArgument(int argc, char** argv, int& i, ManyArguments& args, std::string& complaint) {
  const std::string_view a = argv[i];
  if (a == "--recurse") {
    args.recurse = true;
    return true;
  }
  if (args.takes_json && a == "--json") {
    args.json = true;
    return true;
  }
  if (args.takes_wait) {
    if (const auto wait = WaitArgument(argc, argv, i, args.wait_seconds, complaint)) return *wait;
  }
  if (const auto n = JobsArgument(argc, argv, i, complaint)) {
    // Zero is never a valid count, so it stands for a bad value whose complaint is already set.
    if (*n == 0) return false;
    args.jobs = *n;
    return true;
  }
  // A lone "-" is taken as a folder.
  if (a.size() > 1 && a[0] == '-') {
    complaint = "unknown option " + std::string(a);
    return false;
  }
  args.folders.emplace_back(a);
  return true;
}

std::optional<unsigned> JobsArgument(int argc, char** argv, int& i, std::string& complaint) {
  const std::string_view a = argv[i];
  std::string_view value;
  if (a == "-j" || a == "--jobs") {
    if (i + 1 >= argc) {
      complaint = std::string(a) + " needs the number of companies to take at once";
      return 0U;
    }
    value = argv[++i];
  } else if (a.substr(0, 2) == "-j" && a.size() > 2 && a[2] != '-') {
    value = a.substr(2);
  } else if (a.substr(0, 7) == "--jobs=") {
    value = a.substr(7);
  } else {
    return std::nullopt;
  }
  unsigned n = 0;
  // Four characters at most keep n from overflowing: "0008" gives 8, "00008" is refused.
  bool digits = !value.empty() && value.size() <= 4;
  for (char c : value) {
    if (c < '0' || c > '9') digits = false;
    if (digits) n = n * 10 + static_cast<unsigned>(c - '0');
  }
  if (!digits || n < 1 || n > 1024) {
    complaint = "-j takes a number of companies from 1 to 1024, not " + std::string(value);
    return 0U;
  }
  return n;
}

bool ParseWaitSeconds(const std::string& text, double& seconds) {
  // Read by hand: the locale's decimal point has no say in a command line's number.
  double whole = 0, fraction = 0, scale = 1;
  // At least one digit is needed: ".5" and "5." pass, "." does not.
  bool digits = false, point = false;
  for (char c : text) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      digits = true;
      if (point) {
        scale /= 10;
        fraction += (c - '0') * scale;
      } else {
        whole = whole * 10 + (c - '0');
      }
      // Checked at each digit, so a long run of them ends early; "86400.5" gets past here and is
      // refused after the loop.
      if (whole > 86400) return false;
    } else {
      return false;
    }
  }
  if (!digits || whole + fraction > 86400) return false;
  // Written only on success, so a refused value leaves the caller's seconds as they were.
  seconds = whole + fraction;
  return true;
}

std::optional<bool> WaitArgument(int argc, char** argv, int& i, double& seconds, std::string& complaint) {
  const std::string_view a = argv[i];
  std::string value;
  if (a == "--wait") {
    if (i + 1 >= argc) {
      complaint = "--wait needs a number of seconds";
      return false;
    }
    value = argv[++i];
  } else if (a.substr(0, 7) == "--wait=") {
    value = std::string(a.substr(7));
  } else {
    return std::nullopt;
  }
  if (ParseWaitSeconds(value, seconds)) return true;
  complaint = "not a number of seconds: " + value;
  return false;
}

}  // namespace velm::companies
