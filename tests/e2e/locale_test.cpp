// The operator's locale on the real terminal: only the character type follows it. Amounts and
// rates are the same under a comma-decimal locale, and a UTF-8 locale that is not installed
// still gets UTF-8 glyphs.
#include <gtest/gtest.h>

#include "acctpurg_company.h"
#include "support/locales.h"

namespace velm::e2e {
namespace {

TEST(Locale, AmountsAndRatesIgnoreACommaDecimalLocale) {
  const auto& locale = test::CommaDecimalLocale();
  if (!locale) GTEST_SKIP() << "no comma-decimal locale and localedef cannot build one";
  const AcctpurgCompany company(1);
  Launch launch{.locale = locale->name};
  if (!locale->locpath.empty()) launch.env.push_back(locale->LocpathEntry());
  PtyProgram p(company.Acctpurg(launch));
  ASSERT_TRUE(p.WaitForText(10, 14, "want to do this (Y or N): ")) << p.Dump();
  p.Send("y\r");
  ASSERT_TRUE(p.WaitForText(23, 20, "Delete This Customer (Y or N): ")) << p.Dump();
  EXPECT_TRUE(Shows(p, 11, 31, "$    100.25", kBrightWhite, kBlue));
  EXPECT_TRUE(Shows(p, 13, 31, "$    161.75", kBrightWhite, kBlue));
  EXPECT_TRUE(Shows(p, 18, 39, "0.015000", kBrightWhite, kBlue));
  EXPECT_EQ(p.Cell(2, 7).ch, U'\u2584');  // the character type is the locale's: UTF-8
  p.Send("\x1b");
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_EQ(test::ReadBytes(company.dir.File("DATA/CUSTOMER.MAS")), company.master);
}

}  // namespace
}  // namespace velm::e2e
