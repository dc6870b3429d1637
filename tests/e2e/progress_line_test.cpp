// The progress line of a run over many companies, as an operator at a terminal meets it: one
// line on standard error, kept up to date while the companies are converted and gone at the
// end; the same run with standard error on a file writes nothing of it there.
#include <filesystem>
#include <string>

#include "e2e_support.h"
#include "support/virtual_machine.h"
#include "tools/old_sample_company.h"
#include "tools/sample_company.h"

namespace velm::e2e {
namespace {

namespace fs = std::filesystem;

TEST(ProgressLine, ShownOnTheTerminalWhileTheCompaniesAreConvertedAndGoneAtTheEnd) {
  test::ScratchDir tree;
  constexpr int kCompanies = 30;
  for (int i = 0; i < kCompanies; ++i) {
    std::string error;
    ASSERT_TRUE(sample::WriteCompany(tree.File("c" + std::to_string(10 + i)), sample::OldCompany(), error))
        << error;
  }
  // The report to a file, standard error the terminal; one company at a time, so that the run
  // lasts a while.
  Launch launch;
  launch.program = "/bin/sh";
  launch.args = {"-c", std::string(kUpgvelm) + " --batch --recurse -j 1 '" + tree.path().string() + "' > '" +
                           tree.File("report.txt") + "'"};
  PtyProgram p(launch);
  bool seen = false, time_left = false;
  p.WaitUntil(
      [&] {
        const std::string row = p.RowText(1);
        if (row.find(" of 30 companies, ") != std::string::npos && row.find("/s") != std::string::npos) {
          seen = true;
          if (row.find(" left") != std::string::npos) time_left = true;
        }
        return false;  // to the end of the run
      },
      std::chrono::seconds(60));
  EXPECT_EQ(p.WaitForExit(std::chrono::seconds(5)), 0) << p.Dump();
  EXPECT_TRUE(seen) << p.Dump();
  EXPECT_TRUE(time_left) << p.Dump();
  EXPECT_EQ(p.RowText(1), "") << p.Dump();  // cleared at the end
  const std::string report = test::ReadBytes(tree.File("report.txt"));
  EXPECT_NE(report.find("upgvelm: 30 companies\n"), std::string::npos) << report;
  EXPECT_EQ(report.find(" of 30 companies, "), std::string::npos);

  // Standard error on a file: nothing of the line there.
  const PlainRun plain =
      RunWithoutTerminal({.program = kUpgvelm, .args = {"--batch", "--recurse", tree.path().string()}});
  EXPECT_EQ(plain.exit_code, 0);
  EXPECT_EQ(plain.err, "");
}

}  // namespace
}  // namespace velm::e2e
