// UNPOST as an operator meets it: on a real pseudo-terminal, the chooser, the record screen and
// the question, one charge unposted and the four files changed byte for byte; and a data path
// full of shell characters, whose directory screen runs nothing and leaves nothing behind.
#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

#include "datafiles/audit_trail.h"
#include "e2e_support.h"
#include "unpost/unpost_company.h"

namespace velm::e2e {
namespace {

TEST(UnpostRun, UnpostsOneChargeAndChangesTheFourFiles) {
  test::ScratchDir dir;
  test::LayOutCompany(dir.path(), test::CompanyFiles{});

  PtyProgram p({.program = kUnpost, .dir = dir.path().string()});
  ASSERT_TRUE(p.WaitForText(24, 30, "ESC To EXIT")) << p.Dump();
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 7 && p.CursorCol() == 58; })) << p.Dump();
  EXPECT_TRUE(Shows(p, 7, 5, "Name of Transaction Data File (ENTER for Directory): ", kYellow, kBlue));
  EXPECT_TRUE(Shows(p, 24, 30, "ESC To EXIT", kYellow, kBlue));
  p.Send("jan\r");

  ASSERT_TRUE(p.WaitForText(20, 24, "The Last Record On File Is No. 12")) << p.Dump();
  // The cursor stands behind the offered number.
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 7 && p.CursorCol() == 33; })) << p.Dump();
  EXPECT_TRUE(Shows(p, 4, 30, "UNPOST TRANSACTIONS", kYellow, kBlue));
  EXPECT_EQ(p.Cell(5, 17).ch, U'\u2584');
  EXPECT_EQ(p.Cell(5, 17).ShownFg(), kLightRed);
  EXPECT_EQ(p.Cell(10, 17).ch, U'\u258c');
  EXPECT_EQ(p.Cell(10, 66).ch, U'\u2590');
  EXPECT_EQ(p.Cell(16, 66).ch, U'\u2580');
  EXPECT_TRUE(Shows(p, 7, 30, " 12", kBrightWhite, kCyan));
  p.Send("3\r");

  ASSERT_TRUE(p.WaitForText(17, 19, "Unpost This Transaction (Y or N): ")) << p.Dump();
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 17 && p.CursorCol() == 53; })) << p.Dump();
  EXPECT_TRUE(Shows(p, 8, 19, "Customer ID: ", kYellow, kBlue));
  EXPECT_TRUE(Shows(p, 8, 32, "C-300", kBrightWhite, kBlue));
  EXPECT_TRUE(Shows(p, 9, 25, "03/15/87", kBrightWhite, kBlue));
  EXPECT_TRUE(Shows(p, 12, 37, "10", kBrightWhite, kBlue));
  EXPECT_TRUE(Shows(p, 13, 27, "NO", kBrightWhite, kBlue));
  EXPECT_TRUE(Shows(p, 14, 27, "  103.00", kBrightWhite, kBlue));
  EXPECT_TRUE(Shows(p, 14, 57, "    6.00", kBrightWhite, kBlue));
  EXPECT_TRUE(Shows(p, 17, 53, "N", kBrightWhite, kCyan));
  p.Send("y\r");

  // The next record is offered.
  ASSERT_TRUE(p.WaitForText(7, 30, "  4")) << p.Dump();
  p.Send("\x1b");
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_TRUE(Restored(p));

  EXPECT_EQ(test::CompanyNow(dir.path() / "DATA"), test::CompanyWithRecord3Unposted());
  EXPECT_EQ(test::Names(dir.path() / "DATA"),
            (std::vector<std::string>{"CUSTOMER.MAS", "JAN.TRN", "SUMMARY.CAT", "TRANS.CAT"}));
  EXPECT_EQ(test::Names(dir.path()), (std::vector<std::string>{"DATA", "VELM.SYS"}));
  // The trail names the operator and the process as the host knows them.
  RunTimeErrors errors;
  HostDosFiles files(errors, dir.path().string());
  const TrailRead trail = ReadTrail(files, "DATA\\AUDIT.LOG");
  ASSERT_EQ(trail.lines.size(), 2u);
  EXPECT_FALSE(VerifyChain(trail).broken);
  const TrailLine& begin = trail.lines[0];
  EXPECT_EQ(begin["entry"].Str(), "begin");
  EXPECT_EQ(begin["uid"].Int(), static_cast<std::int64_t>(getuid()));
  EXPECT_EQ(begin["pid"].Int(), static_cast<std::int64_t>(p.Pid()));
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(begin["host"].Str(), host);
  EXPECT_EQ(trail.lines[1]["outcome"].Str(), "done");
}

TEST(UnpostRun, ShellCharactersInTheDataPathRunNothing) {
  // Twenty characters, as the system file holds them: under a command interpreter the listing's
  // command line would run two more commands that write the files P and Q.
  const std::string data_dir = "x;y&z|$(id>P)`id>Q`";
  test::ScratchDir dir;
  test::CompanyFiles files;
  files.system = test::SystemFileBytes(data_dir + "\\");
  test::LayOutCompany(dir.path(), files, data_dir);
  test::WriteBytes((dir.path() / data_dir / "feb.trn").string(), "");

  PtyProgram p({.program = kUnpost, .dir = dir.path().string()});
  ASSERT_TRUE(p.WaitForText(7, 5, "Name of Transaction Data File (ENTER for Directory): ")) << p.Dump();
  p.Send("\r");
  ASSERT_TRUE(p.WaitForText(11, 28, "JAN")) << p.Dump();
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 7 && p.CursorCol() == 58; })) << p.Dump();
  EXPECT_TRUE(Shows(p, 11, 12, "FEB", kLightCyan, kBlue));
  EXPECT_TRUE(Shows(p, 11, 28, "JAN", kLightCyan, kBlue));
  EXPECT_TRUE(Shows(p, 9, 22, "DIRECTORY OF TRANSACTION DATA FILES", kLightRed, kBlue));
  p.Send("\x1b");
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_TRUE(Restored(p));

  EXPECT_EQ(test::Names(dir.path()), (std::vector<std::string>{"VELM.SYS", data_dir}));
  EXPECT_EQ(test::Names(dir.path() / data_dir),
            (std::vector<std::string>{"CUSTOMER.MAS", "JAN.TRN", "SUMMARY.CAT", "TRANS.CAT", "feb.trn"}));
}

}  // namespace
}  // namespace velm::e2e
