// ACCTPURG's customer screen, cell by cell: frame, title, labels and one customer's values.
#include <gtest/gtest.h>

#include "acctpurg/review_screen.h"
#include "customer_fixture.h"
#include "console/system_gate.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

// Draws the customer screen on a virtual machine and compares it cell by cell, text and colours,
// with tables written out by hand. DrawReviewScreen paints the frame once, then ShowCustomer fills
// in one record and can be called again for the next. The parameterised test covers three pairs of
// customer word and display type, and the last test shows two customers in turn. Expected values
// are padded to the full field width, because a field has to paint all its cells to cover what
// stood there before.
std::string Chars(unsigned char ch, int n) {
  return std::string(static_cast<std::size_t>(n), static_cast<char>(ch));
}
// resize also cuts, so a text longer than the width would lose its end.
std::string Padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

CustomerRecord ShownCustomer() {
  CustomerRecord r;
  r.Id = "AB 1001";
  r.Name = "Harbour Supply Company";
  r.Address1 = "14 Quay Street";
  r.Address2 = "Second Floor";
  r.City = "Port Ellis";
  r.State = "Maine";
  r.Zip = "04101";
  r.Contact = "Ruth Abbot";
  r.Telephone = "(207) 555-0142";
  r.TaxExempt = "Y";
  r.Charges = 10;
  r.Payments = 999.99;
  r.PresentBalance = 20.5;
  // Negative, so that the minus sign is seen next to the digits. It also enters the total account,
  // which is not set here but worked out: 10 + 20.5 - 5 gives 25.50.
  r.PastDue = -5;
  r.Ytd = 1234.5;
  // A zero amount is still printed, as 0.00, not left blank.
  r.LastPayment = 0;
  r.PaymentDate = "03/15/91";
  r.CheckNo = "4471";
  r.MonthlyFinanceCharge = 0.015;
  r.Reference = "Opened by the harbour office";
  r.Spare = "Q";
  return r;
}

struct ScreenCase {
  const char* word;  // CustomerWordCapitalised
  const char* display_type;
  const char* id_label;
  // One blank after the label, which starts at column 10: "1. Customer ID:" has 15 characters, so
  // 10 + 15 + 1 = 26. With no word the label is 7 long and the value moves to 18.
  int id_col;
};

// The quotes keep an empty word visible in a failure message.
void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << '"' << c.word << "\" on display " << c.display_type;
}

class ReviewScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(ReviewScreenTest, ShowsOneCustomerInItsPlaces) {
  const ScreenCase& c = GetParam();
  VirtualMachine vm;
  Kit kit(vm.machine);
  ApplyDisplayType(kit, c.display_type);
  // These two characters open each amount, followed by the number right-aligned in nine, 11 cells
  // in all.
  kit.CurrencySymbol = "$ ";
  SystemFile sys;
  sys.CustomerWordCapitalised = c.word;

  DrawReviewScreen(kit, sys, "DELETE CUSTOMER RECORD");
  ShowCustomer(kit, sys, ShownCustomer());

  // Read from the kit after ApplyDisplayType, so the expected colours follow the mode that is
  // really set.
  const bool mono = kit.MonoFlag != kFalse;
  const int bg = mono ? 0 : 1;
  const int frame = mono ? 7 : 12;
  const int normal = mono ? 15 : 14;
  // The same on both displays; on the monochrome one labels and values therefore share a colour.
  const int entered = 15;
  const TextScreen& s = vm.screen;

  // The frame, with the title over columns 29 to 50 of its top line.
  EXPECT_TRUE(CellsAre(s, 2, 7, Chars(220, 22), frame, bg));
  EXPECT_TRUE(CellsAre(s, 2, 29, "DELETE CUSTOMER RECORD", normal, bg));
  EXPECT_TRUE(CellsAre(s, 2, 51, Chars(220, 25), frame, bg));
  for (int row = 3; row <= 21; ++row) {
    EXPECT_TRUE(CellsAre(s, row, 7, Chars(221, 1), frame, bg)) << row;
    EXPECT_TRUE(CellsAre(s, row, 75, Chars(222, 1), frame, bg)) << row;
  }
  // Columns 7 to 75, as wide as the top line with its 22 + 22 + 25 cells.
  EXPECT_TRUE(CellsAre(s, 22, 7, Chars(223, 69), frame, bg));
  // The rows without fields, still painted in the frame's colours across the 67 columns between
  // the sides.
  for (int row : {3, 14, 17, 19, 21})
    EXPECT_TRUE(CellsAre(s, row, 8, std::string(67, ' '), frame, bg)) << row;
  EXPECT_EQ(s.Text(1, 1, 80), std::string(80, ' '));
  // The rows below the frame stay free; ACCTPURG asks its delete question on row 23.
  for (int row = 23; row <= 25; ++row) EXPECT_EQ(s.RowText(row), std::string(80, ' ')) << row;

  struct Shown {
    int row, col;
    std::string text;
    int fg;
  };
  const Shown shown[] = {
      {4, 10, c.id_label, normal},
      {4, c.id_col, "AB 1001     ", entered},
      {5, 10, "2. Name:", normal},
      {5, 19, Padded("Harbour Supply Company", 30), entered},
      {6, 10, "3. Address1:", normal},
      {6, 23, Padded("14 Quay Street", 27), entered},
      {7, 10, "4. Address2:", normal},
      {7, 23, Padded("Second Floor", 27), entered},
      {8, 10, "5. City:", normal},
      {8, 19, Padded("Port Ellis", 25), entered},
      {8, 47, "6. State:", normal},
      {8, 57, Padded("Maine", 15), entered},
      {9, 10, "7. ZIP:", normal},
      {9, 18, Padded("04101", 10), entered},
      {9, 47, "8. Contact:", normal},
      {9, 59, Padded("Ruth Abbot", 15), entered},
      {10, 10, "9. Telephone:", normal},
      {10, 24, "(207) 555-0142", entered},
      {10, 46, "10. Tax Exempt:", normal},
      {10, 62, "Y", entered},
      {11, 9, "11. Charges:", normal},
      {11, 31, "$     10.00", entered},
      {11, 46, "12. Payments:", normal},
      {11, 60, "$    999.99", entered},
      {12, 9, "13. Present Balance:", normal},
      {12, 31, "$     20.50", entered},
      {12, 46, "14. Past Due:", normal},
      {12, 60, "$     -5.00", entered},
      {13, 9, "15. Total Account:", normal},
      {13, 31, "$     25.50", entered},
      {13, 46, "16. YTD:", normal},
      {13, 60, "$   1234.50", entered},
      {15, 9, "17. Last Payment:", normal},
      {15, 31, "$      0.00", entered},
      {16, 9, "18. Payment Date:", normal},
      {16, 29, "03/15/91", entered},
      {16, 46, "19. Check No:", normal},
      {16, 60, "4471   ", entered},
      {18, 9, "20. Monthly Finance Charge:", normal},
      {18, 39, "0.015000", entered},
      {20, 9, "21. Reference:", normal},
      {20, 24, Padded("Opened by the harbour office", 30), entered},
  };
  for (const Shown& x : shown) EXPECT_TRUE(CellsAre(s, x.row, x.col, x.text, x.fg, bg)) << x.text;
  // The rate has no currency symbol in front of it.
  EXPECT_TRUE(CellsAre(s, 18, 37, "  ", frame, bg));
  // The kit outlives the call and is used again for the next customer, so the mode must be off
  // once the rate has been shown.
  EXPECT_EQ(kit.RateMode, kFalse);
}

INSTANTIATE_TEST_SUITE_P(Words, ReviewScreenTest,
                         ::testing::Values(ScreenCase{"Customer", "C", "1. Customer ID:", 26},
                                           ScreenCase{"", "C", "1.  ID:", 18},
                                           ScreenCase{"Client", "M", "1. Client ID:", 24}),
                         [](const auto& p) {
                           // An empty word has its terminator at index 0 and gives the name
                           // NoWordC.
                           return std::string(p.param.word[0] ? p.param.word : "NoWord") +
                                  p.param.display_type;
                         });

TEST(ReviewScreen, NextCustomerCoversThePreviousOneCompletely) {
  VirtualMachine vm;
  Kit kit(vm.machine);
  kit.CurrencySymbol = "$ ";
  SystemFile sys;
  sys.CustomerWordCapitalised = "Customer";
  DrawReviewScreen(kit, sys, "DELETE CUSTOMER RECORD");
  ShowCustomer(kit, sys, ShownCustomer());

  // Passes the customer through its stored form, as one read from a master would be, while
  // ShownCustomer sets its strings directly.
  CustomerRecord next = DecodeCustomer(EncodeCustomer(FixtureCustomer(1)));
  // 4 + 26 makes the 30 columns of the name field, enough to cover the 22 characters of the
  // previous name.
  next.Name = "Ruth" + std::string(26, ' ');
  // One digit shorter than the 10.00 before it, so the old tens digit has to be blanked.
  next.Charges = 1;
  ShowCustomer(kit, sys, next);
  EXPECT_TRUE(CellsAre(vm.screen, 5, 19, "Ruth" + std::string(26, ' '), 15, 1));
  EXPECT_TRUE(CellsAre(vm.screen, 11, 31, "$      1.00", 15, 1));
  // The padding must wipe out the 28 characters of the previous reference.
  EXPECT_TRUE(CellsAre(vm.screen, 20, 24, Padded("Ref 1", 30), 15, 1));
}

}  // namespace
}  // namespace velm::test
