// ACCTPURG as an operator meets it: on a real pseudo-terminal, the warning, the customer
// screen and the question, two customers of five deleted, and the files swapped.
#include <gtest/gtest.h>

#include "acctpurg_company.h"

namespace velm::e2e {
namespace {

// Runs the real ACCTPURG on a pseudo-terminal and checks both what the operator sees and what is
// left on disk. A test lays out a company with AcctpurgCompany, starts the program in its
// directory, waits for the opening question on row 10 and answers it to reach the customer
// screens. Keys are sent only after expected text has appeared, and often only once the cursor
// stands in the answer field. File checks come after WaitForExit, so they see the finished result.
// Between them the tests cover a full pass, an abandoned one, a terminal without colour and one of
// 24 rows.
TEST(AcctpurgRun, DeletesTwoCustomersOfFiveAndKeepsTheOldMaster) {
  const AcctpurgCompany company(5);
  const test::ScratchDir& dir = company.dir;
  const test::ByteString& master = company.master;
  PtyProgram p(company.Acctpurg());
  ASSERT_TRUE(p.WaitForText(10, 14, "want to do this (Y or N): ")) << p.Dump();
  // The text can arrive before the cursor is placed, so both are waited for. The question's 26
  // characters fill columns 14 to 39, column 40 is blank and the answer stands at 41.
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 10 && p.CursorCol() == 41; })) << p.Dump();
  EXPECT_TRUE(Shows(p, 8, 14, "This program will allow you to drop a customer from", kYellow, kBlue));
  EXPECT_TRUE(Shows(p, 10, 41, "N", kBrightWhite, kCyan));
  p.Send("y\r");

  ASSERT_TRUE(p.WaitForText(4, 26, "C-1001")) << p.Dump();
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 23 && p.CursorCol() == 51; })) << p.Dump();
  // The frame with the title set into it, labels, values, amounts, the total and the rate.
  EXPECT_EQ(p.Cell(2, 7).ch, U'\u2584');
  EXPECT_EQ(p.Cell(2, 7).ShownFg(), kLightRed);
  // The title's 22 characters fill columns 29 to 50, so the frame's top edge must go on at column
  // 51, which the next check looks at.
  EXPECT_TRUE(Shows(p, 2, 29, "DELETE CUSTOMER RECORD", kYellow, kBlue));
  EXPECT_EQ(p.Cell(2, 51).ch, U'\u2584');
  EXPECT_EQ(p.Cell(12, 7).ch, U'\u258c');
  EXPECT_EQ(p.Cell(12, 75).ch, U'\u2590');
  EXPECT_EQ(p.Cell(22, 75).ch, U'\u2580');
  EXPECT_TRUE(Shows(p, 4, 10, "1. Customer ID:", kYellow, kBlue));
  // The trailing blanks belong to the expected text: the six characters of the ID are checked as a
  // field of 12.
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
  // Waiting for the ID before each answer keeps a key from reaching the previous customer's
  // question. For i = 2 that is C-1002, answered with answers[1], "y\r".
  for (int i = 1; i <= 5; ++i) {
    ASSERT_TRUE(p.WaitForText(4, 26, "C-" + std::to_string(1000 + i))) << p.Dump();
    p.Send(answers[i - 1]);
  }
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_TRUE(Restored(p));

  // The list names the customers kept, not those deleted: 2 and 4 were answered with y and Y, so
  // 1, 3 and 5 remain.
  EXPECT_EQ(test::ReadBytes(dir.File("DATA/CUSTOMER.MAS")), test::RewrittenMaster({1, 3, 5}));
  EXPECT_EQ(test::ReadBytes(dir.File("DATA/CUSTOMER.OLD")), master);
  // The exact list also shows that the pass's work file, CUSTOMER.ZZZ, is gone.
  EXPECT_EQ(test::Names(dir.path() / "DATA"), (std::vector<std::string>{"CUSTOMER.MAS", "CUSTOMER.OLD"}));
}

TEST(AcctpurgRun, EscTypedAheadWithTheNextKeysAbandonsTheRun) {
  const AcctpurgCompany company(3);
  PtyProgram p(company.Acctpurg());
  ASSERT_TRUE(p.WaitForText(10, 14, "want to do this (Y or N): ")) << p.Dump();
  p.Send("y\r");
  ASSERT_TRUE(p.WaitForText(4, 26, "C-1001")) << p.Dump();
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 23 && p.CursorCol() == 51; })) << p.Dump();
  // A \x escape takes in every hex digit that follows, so it ends here only because N is not one;
  // a letter from A to F would become part of it.
  p.Send("\x1bN\r");  // in one piece, as ssh or a quick hand delivers them
  EXPECT_EQ(p.WaitForExit(), 0) << p.Dump();
  EXPECT_TRUE(Restored(p));
  EXPECT_EQ(test::ReadBytes(company.dir.File("DATA/CUSTOMER.MAS")), company.master);
  // Neither CUSTOMER.OLD nor a work file may appear, since an abandoned pass swaps nothing.
  EXPECT_EQ(test::Names(company.dir.path() / "DATA"), std::vector<std::string>{"CUSTOMER.MAS"});
}

TEST(AcctpurgRun, OnATerminalWithoutColourTheQuestionItsDefaultAndTheFrameDiffer) {
  const AcctpurgCompany company(1);
  PtyProgram p(company.Acctpurg({.term = "vt100"}));
  ASSERT_TRUE(p.WaitForText(10, 14, "want to do this (Y or N): ")) << p.Dump();
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 10 && p.CursorCol() == 41; })) << p.Dump();
  // Bright, not reverse: the question; bright and reverse: its default.
  const SeenCell question = p.Cell(10, 14), answer = p.Cell(10, 41);
  EXPECT_TRUE(question.bold && !question.reverse);
  EXPECT_EQ(answer.ch, U'N');
  EXPECT_TRUE(answer.bold && answer.reverse);
  p.Send("y\r");
  ASSERT_TRUE(p.WaitForText(23, 20, "Delete This Customer (Y or N): ")) << p.Dump();
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 23 && p.CursorCol() == 51; })) << p.Dump();
  // One cell stands for each part of the screen; all are read after the cursor has settled, when
  // the screen is complete.
  const SeenCell frame = p.Cell(2, 7), label = p.Cell(4, 10), value = p.Cell(4, 26), deflt = p.Cell(23, 51);
  EXPECT_TRUE(!frame.bold && !frame.reverse);  // light red: plain
  EXPECT_TRUE(label.bold && !label.reverse);
  EXPECT_TRUE(value.bold && !value.reverse);
  EXPECT_TRUE(deflt.bold && deflt.reverse);
  EXPECT_FALSE(p.Cell(23, 60).reverse);  // the blue backdrop is no bar of reverse video
  // Here ESC comes alone, with no key behind it, and must end the program with the same status 0.
  p.Send("\x1b");
  EXPECT_EQ(p.WaitForExit(), 0);
}

// The frame ends on row 22 and the question stands on row 23, so the customer screen has to fit
// with just one row of backdrop below it.
TEST(AcctpurgRun, ATerminalOf24RowsShowsEveryScreen) {
  const AcctpurgCompany company(2);
  PtyProgram p(company.Acctpurg({.rows = 24}));
  ASSERT_TRUE(p.WaitForText(10, 14, "want to do this (Y or N): ")) << p.Dump();
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 10 && p.CursorCol() == 41 && p.CursorVisible(); }))
      << p.Dump();
  p.Send("y\r");
  ASSERT_TRUE(p.WaitForText(4, 26, "C-1001")) << p.Dump();
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 23 && p.CursorCol() == 51; })) << p.Dump();
  EXPECT_TRUE(Shows(p, 23, 20, "Delete This Customer (Y or N): ", kYellow, kBlue));
  EXPECT_EQ(p.Cell(22, 75).ch, U'\u2580');  // the frame's last row
  EXPECT_EQ(p.Cell(24, 1).bg, kBlue);
  p.Send("y\r");
  ASSERT_TRUE(p.WaitForText(4, 26, "C-1002")) << p.Dump();
  p.Send("\r");
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_TRUE(Restored(p));
  // Customer 1 was deleted with y and ENTER kept customer 2, so the swap must work at this height
  // too.
  EXPECT_EQ(test::ReadBytes(company.dir.File("DATA/CUSTOMER.MAS")), test::RewrittenMaster({2}));
}

}  // namespace
}  // namespace velm::e2e
