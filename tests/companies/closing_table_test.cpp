// The end of a run over many companies: the closing table as text and as a JSON summary line,
// the failure that stopped a run told on the error stream, a signal that stopped it ending the
// process by that signal after the table, and the one rule for the exit status.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>

#include "companies/closing_table.h"
#include "support/case_names.h"

namespace velm::test {
namespace {

// Gives two refused folders, one with the lone byte 0x82 in its path, which is not valid UTF-8, so
// the tests can see how such a name is shown. The stream passed to Add is a temporary file closed
// here, so nothing sent to it mixes with the test's own output.
companies::FoldersNotRead TwoNotRead() {
  companies::FoldersNotRead not_read;
  std::FILE* sink = std::tmpfile();
  not_read.Add({companies::Found::What::NotRead, "/srv/caf\x82", 0, "", "Permission denied"}, "tool", sink);
  not_read.Add({companies::Found::What::NotRead, "/srv/b", 0, "", "No such file"}, "tool", sink);
  std::fclose(sink);
  return not_read;
}

// The table keeps the pointer, so the caller's FoldersNotRead must outlive it; null stands for no
// folders. In each row the second number is the count and the third the indent: "with faults" has
// 1 and is set in by 4, under the 2 looked at that it is part of.
companies::ClosingTable Table(const companies::FoldersNotRead* not_read) {
  companies::ClosingTable t{"tool", "looked at", 3, {}, {}, not_read};
  t.rows = {{"looked at", 2, 2}, {"with faults", 1, 4}, {"could not be looked at", 1, 2}};
  t.summary = {{"looked_at", 2}, {"with_faults", 1}};
  return t;
}

// The rewind is needed because the stream stands at its end after the writing. The int keeps EOF
// apart from a byte 0xFF.
std::string Contents(std::FILE* f) {
  std::rewind(f);
  std::string text;
  for (int c; (c = std::fgetc(f)) != EOF;) text += static_cast<char>(c);
  return text;
}

TEST(ClosingTableTest, TextNamesTheFoldersNotReadUnlessTheCommandCountsThemOnly) {
  const companies::FoldersNotRead not_read = TwoNotRead();
  companies::ClosingTable t = Table(&not_read);
  const std::string rows =
      "tool: 3 companies\n"
      "  looked at                     2\n"
      "    with faults                 1\n"
      "  could not be looked at        1\n"
      "  folders not read              2\n";
  EXPECT_EQ(t.Text(false), rows +
                               "      /srv/caf\\x82 (Permission denied)\n"
                               "      /srv/b (No such file)\n");
  // Without names the "folders not read" count stays and only the lines under it go. One company
  // also turns the heading to the singular, so the expected text takes the rows from the first
  // newline on.
  t.folders_named = false;
  t.companies = 1;
  EXPECT_EQ(t.Text(true), "tool: 1 company" + rows.substr(rows.find('\n')) +
                              "  stopped early by a signal: the companies after these were not looked at\n");
  t.heading_end = " into out/velm.sqlite";
  EXPECT_EQ(t.Text(false).substr(0, t.Text(false).find('\n')), "tool: 1 company into out/velm.sqlite");
}

TEST(ClosingTableTest, JsonSummaryIsOneLineWithTheFoldersEscaped) {
  const companies::FoldersNotRead not_read = TwoNotRead();
  const companies::ClosingTable t = Table(&not_read);
  // The path is escaped twice: the byte becomes \x82, then JSON doubles that backslash. The
  // figures come from the summary pairs, so the row "could not be looked at" does not appear.
  EXPECT_EQ(t.Json(false),
            "{\"summary\":{\"companies\":3,\"looked_at\":2,\"with_faults\":1,\"folders_not_read\":2,"
            "\"folders\":[{\"path\":\"/srv/caf\\\\x82\",\"why\":\"Permission denied\"},"
            "{\"path\":\"/srv/b\",\"why\":\"No such file\"}]}}\n");
  // With no folder list the count and the empty array are still written, while stopped_early
  // appears only when true.
  const companies::ClosingTable none = Table(nullptr);
  EXPECT_EQ(none.Json(true),
            "{\"summary\":{\"companies\":3,\"looked_at\":2,\"with_faults\":1,\"folders_not_read\":0,"
            "\"folders\":[],\"stopped_early\":true}}\n");
}

TEST(ClosingTableTest, CloseRunTellsTheFailureAndWhetherTheTableWasWritten) {
  const companies::ClosingTable t = Table(nullptr);
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  ASSERT_TRUE(out && err);
  EXPECT_TRUE(companies::CloseRun(t, {3, 0, "no memory"}, true, out, err));
  // A failure is told on the error stream alone: the summary is the one for a run not stopped
  // early.
  EXPECT_EQ(Contents(out), t.Json(false));
  EXPECT_EQ(Contents(err), "tool: stopped early: no memory; the companies after these were not looked at\n");
  std::fclose(out);
  std::fclose(err);

  // Every write to /dev/full fails for want of space, but so short a table can sit in the stream's
  // buffer, so CloseRun must see the failure before the caller's fclose.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  EXPECT_FALSE(companies::CloseRun(t, {3, 0, ""}, false, full, stderr));
  std::fclose(full);
}

TEST(ClosingTableDeathTest, ARunStoppedByASignalEndsByItAfterTheTable) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const companies::ClosingTable t = Table(nullptr);
  // The death test matches only the error stream, so the table is sent there; finding its last
  // line shows it was written before the signal struck. An ordinary exit with a signal-like status
  // would not pass.
  EXPECT_EXIT(companies::CloseRun(t, {3, SIGTERM, ""}, false, stderr, stderr),
              ::testing::KilledBySignal(SIGTERM), "were not looked at\n");
}

struct StatusCase {
  const char* name;
  companies::RunTally tally;
  int status;
};
VELM_CASES_PRINT_THEIR_NAMES(StatusCase)

class ExitStatusTest : public ::testing::TestWithParam<StatusCase> {};

// Any failure, unwritten table, company not done or folder not read gives 2, even when something
// was found; otherwise the found count is the status, as 3 gives 3.
TEST_P(ExitStatusTest, TwoForWhatWasNotDoneElseWhatWasFound) {
  EXPECT_EQ(companies::ExitStatus(GetParam().tally), GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(Tallies, ExitStatusTest,
                         ::testing::Values(StatusCase{"AllWell", {false, true, 0, 0, 0}, 0},
                                           StatusCase{"Found", {false, true, 0, 0, 1}, 1},
                                           StatusCase{"FoundThree", {false, true, 0, 0, 3}, 3},
                                           StatusCase{"Failed", {true, true, 0, 0, 1}, 2},
                                           StatusCase{"NotWritten", {false, false, 0, 0, 0}, 2},
                                           StatusCase{"CompanyNotDone", {false, true, 1, 0, 1}, 2},
                                           StatusCase{"FolderNotRead", {false, true, 0, 1, 0}, 2}),
                         CaseName{});

}  // namespace
}  // namespace velm::test
