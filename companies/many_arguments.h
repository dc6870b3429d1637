// The command-line options every command over many companies shares: the folders given,
// --recurse, -j N, --json and --wait SECONDS (the last two where the command takes them).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velm::companies {

// Seconds to wait for a change in progress in a company when --wait is not given.
inline constexpr double kDefaultWaitSeconds = 60;

struct ManyArguments {
  // Which of the shared options the command takes; the others are unknown options to it.
  bool takes_json = false;
  bool takes_wait = false;

  std::vector<std::string> folders;  // in the order given
  bool recurse = false;
  bool json = false;
  unsigned jobs = 1;  // DefaultJobs() is the command's usual start
  double wait_seconds = kDefaultWaitSeconds;
};

// Takes argv[i] (and its value, moving i past it) into `args`: one of the shared options, or a
// folder when it does not start with '-'. False, with `complaint` set, when it is a shared option
// with a wrong value or an option the command does not know. A command reads its own options
// before it hands an argument here.
bool ManyArgument(int argc, char** argv, int& i, ManyArguments& args, std::string& complaint);

// Reads "-j N", "-jN", "--jobs N" and "--jobs=N" at argv[i] (advancing i past a separate N);
// nothing when argv[i] is none of them, 0 (with `complaint` set) when N is not 1 to 1024.
std::optional<unsigned> JobsArgument(int argc, char** argv, int& i, std::string& complaint);

// Parses the value of --wait: seconds, a whole or decimal number from 0 to 86400; false when
// it is none.
bool ParseWaitSeconds(const std::string& text, double& seconds);
// Takes --wait SECONDS or --wait=SECONDS at argv[i] into `seconds` (i moves past its value):
// nothing when argv[i] is another argument, false with `complaint` when it has no number of
// seconds.
std::optional<bool> WaitArgument(int argc, char** argv, int& i, double& seconds, std::string& complaint);

}  // namespace velm::companies
