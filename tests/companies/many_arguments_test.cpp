// The options every command over many companies shares, read in one place: each command takes
// --recurse and -j N, --json and --wait SECONDS only where it says so, and everything else that
// starts with '-' is an unknown option to it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companies/many_arguments.h"
#include "support/case_names.h"

namespace velm::test {
namespace {

// Feeds command lines word by word to ManyArgument and compares the outcome with a table row. A
// row whose complaint is empty must be taken whole, and the filled ManyArguments is then compared
// field by field; otherwise only the complaint counts. The fields after the complaint have
// defaults, so a refused row can stop there and a taken row lists values only as far as the last
// one that differs. The takes_json and takes_wait flags are set before the first word is read,
// since they decide whether --json and --wait are known at all.
struct ArgumentsCase {
  const char* name;
  std::vector<std::string> argv;  // after the command's name
  bool takes_json, takes_wait;
  const char* complaint;  // "" when the whole line is taken
  std::vector<std::string> folders = {};
  bool recurse = false, json = false;
  unsigned jobs = 3;
  double wait_seconds = 60;
};
VELM_CASES_PRINT_THEIR_NAMES(ArgumentsCase)

class ManyArgumentsTest : public ::testing::TestWithParam<ArgumentsCase> {};

TEST_P(ManyArgumentsTest, TakesTheLineOrSaysWhatIsWrong) {
  const ArgumentsCase& c = GetParam();
  std::vector<std::string> words = {"tool"};
  words.insert(words.end(), c.argv.begin(), c.argv.end());
  // These pointers lead into the strings of words, so words must not grow or change once they are
  // taken.
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  const int argc = static_cast<int>(argv.size());
  companies::ManyArguments args;
  args.takes_json = c.takes_json;
  args.takes_wait = c.takes_wait;
  // The same 3 as the default of ArgumentsCase::jobs, so a row without -j shows that jobs was left
  // alone. The 60 seconds are not set here and must come from ManyArguments itself.
  args.jobs = 3;
  std::string complaint;
  bool taken = true;
  // Starts behind "tool". The call has to move i past a value given as its own word: in
  // EveryOption the "8" after -j must not turn up among the folders, which are just "x". The loop
  // ends at the first refused word, so the complaint is about that one.
  for (int i = 1; i < argc && taken; ++i)
    taken = companies::ManyArgument(argc, argv.data(), i, args, complaint);
  EXPECT_EQ(complaint, c.complaint);
  EXPECT_EQ(taken, std::string(c.complaint).empty());
  if (!taken) return;
  EXPECT_EQ(args.folders, c.folders);
  EXPECT_EQ(args.recurse, c.recurse);
  EXPECT_EQ(args.json, c.json);
  EXPECT_EQ(args.jobs, c.jobs);
  EXPECT_DOUBLE_EQ(args.wait_seconds, c.wait_seconds);
}

// A lone "-" counts as a folder, and a repeated option keeps its last value: -j2, --jobs=5, --jobs
// 7 ends at 7.
INSTANTIATE_TEST_SUITE_P(
    Lines, ManyArgumentsTest,
    ::testing::Values(
        ArgumentsCase{"FoldersInTheirOrder", {"b", "-", "a"}, false, false, "", {"b", "-", "a"}},
        ArgumentsCase{"EveryOption",
                      {"--recurse", "-j", "8", "--json", "--wait=1.5", "x"},
                      true,
                      true,
                      "",
                      {"x"},
                      true,
                      true,
                      8,
                      1.5},
        ArgumentsCase{
            "JobsJoinedAndLong", {"-j2", "--jobs=5", "--jobs", "7"}, false, false, "", {}, false, false, 7},
        ArgumentsCase{"WaitSeparate", {"--wait", "0", "x"}, false, true, "", {"x"}, false, false, 3, 0},
        ArgumentsCase{"JsonNotTaken", {"--json"}, false, true, "unknown option --json"},
        ArgumentsCase{"WaitNotTaken", {"--wait", "5"}, true, false, "unknown option --wait"},
        ArgumentsCase{"UnknownOption", {"x", "--force"}, true, true, "unknown option --force"},
        ArgumentsCase{
            "JobsOutOfRange", {"-j0"}, false, false, "-j takes a number of companies from 1 to 1024, not 0"},
        ArgumentsCase{"JobsNotANumber",
                      {"--jobs=many"},
                      false,
                      false,
                      "-j takes a number of companies from 1 to 1024, not many"},
        ArgumentsCase{
            "JobsMissing", {"-j"}, false, false, "-j needs the number of companies to take at once"},
        ArgumentsCase{"WaitMissing", {"--wait"}, false, true, "--wait needs a number of seconds"},
        ArgumentsCase{"WaitTooLong", {"--wait=86401"}, false, true, "not a number of seconds: 86401"},
        ArgumentsCase{"WaitNotANumber", {"--wait", "1,5"}, false, true, "not a number of seconds: 1,5"}),
    CaseName{});

}  // namespace
}  // namespace velm::test
