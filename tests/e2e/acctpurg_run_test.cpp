// ACCTPURG as an operator meets it: on a real pseudo-terminal, the warning, the customer
// screen and the question, two customers of five deleted, and the files swapped.
#include <gtest/gtest.h>

#include <filesystem>

#include "acctpurg/customer_fixture.h"
#include "e2e_support.h"

namespace velm::e2e {
namespace {

TEST(AcctpurgRun, DeletesTwoCustomersOfFiveAndKeepsTheOldMaster) {
  test::ScratchDir dir;
  std::filesystem::create_directory(dir.path() / "DATA");
  test::WriteBytes(dir.File("VELM.SYS"), test::SystemFileBytes("DATA\\"));
  const test::ByteString master = test::StoredMaster(5);
  test::WriteBytes(dir.File("DATA/CUSTOMER.MAS"), master);

  PtyProgram p({.program = kAcctpurg, .dir = dir.path().string()});
  ASSERT_TRUE(p.WaitForText(10, 14, "want to do this (Y or N): ")) << p.Dump();
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 10 && p.CursorCol() == 41; })) << p.Dump();
  EXPECT_TRUE(Shows(p, 8, 14, "This program will allow you to drop a customer from", kYellow, kBlue));
  EXPECT_TRUE(Shows(p, 10, 41, "N", kBrightWhite, kCyan));
  p.Send("y\r");

  ASSERT_TRUE(p.WaitForText(4, 26, "C-1001")) << p.Dump();
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 23 && p.CursorCol() == 51; })) << p.Dump();
  // The frame with the title set into it, labels, values, amounts, the total and the rate.
  EXPECT_EQ(p.Cell(2, 7).ch, U'\u2584');
  EXPECT_EQ(p.Cell(2, 7).ShownFg(), kLightRed);
  EXPECT_TRUE(Shows(p, 2, 29, "DELETE CUSTOMER RECORD", kYellow, kBlue));
  EXPECT_EQ(p.Cell(2, 51).ch, U'\u2584');
  EXPECT_EQ(p.Cell(12, 7).ch, U'\u258c');
  EXPECT_EQ(p.Cell(12, 75).ch, U'\u2590');
  EXPECT_EQ(p.Cell(22, 75).ch, U'\u2580');
  EXPECT_TRUE(Shows(p, 4, 10, "1. Customer ID:", kYellow, kBlue));
  EXPECT_TRUE(Shows(p, 4, 26, "C-1001      ", kBrightWhite, kBlue));
  EXPECT_TRUE(Shows(p, 5, 19, "Customer Number 1", kBrightWhite, kBlue));
  EXPECT_TRUE(Shows(p, 11, 9, "11. Charges:", kYellow, kBlue));
  EXPECT_TRUE(Shows(p, 11, 31, "$    100.25", kBrightWhite, kBlue));
  EXPECT_TRUE(Shows(p, 13, 31, "$    161.75", kBrightWhite, kBlue));
  EXPECT_TRUE(Shows(p, 18, 39, "0.015000", kBrightWhite, kBlue));
  EXPECT_TRUE(Shows(p, 23, 20, "Delete This Customer (Y or N): ", kYellow, kBlue));
  EXPECT_TRUE(Shows(p, 23, 51, "N", kBrightWhite, kCyan));

  // Keep 1 (ENTER), delete 2 (y), keep 3 (n), delete 4 (Y), keep 5 (ENTER).
  const char* answers[] = {"\r", "y\r", "n\r", "Y\r", "\r"};
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(p.WaitForText(4, 26, "C-" + std::to_string(1000 + i))) << p.Dump();
    p.Send(answers[i - 1]);
  }
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_TRUE(Restored(p));

  EXPECT_EQ(test::ReadBytes(dir.File("DATA/CUSTOMER.MAS")), test::RewrittenMaster({1, 3, 5}));
  EXPECT_EQ(test::ReadBytes(dir.File("DATA/CUSTOMER.OLD")), master);
  EXPECT_EQ(test::Names(dir.path() / "DATA"), (std::vector<std::string>{"CUSTOMER.MAS", "CUSTOMER.OLD"}));
}

}  // namespace
}  // namespace velm::e2e
