// The page writer's quick paths give what the plain ones give: a field escaped byte for byte as
// HtmlText(FieldText()) makes it, an amount as the decimal text of the double rounds it (halves
// and values next to them included), whatever the buffer's size or where it is handed on.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <random>

#include "support/virtual_machine.h"
#include "tools/books/html_out.h"
#include "tools/books/meaning.h"
#include "tools/books/report_page.h"
#include "tools/books/text_out.h"

namespace velm::test {
namespace {

// The amount as the screens' masks round it, through the decimal text alone.
std::string AmountByText(double v) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  std::string text(buf, end);
  if (text == "-0.00") text.erase(0, 1);
  return text;
}

TEST(HtmlOut, EveryByteOfAFieldIsEscapedAsTheExportsTextIs) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  for (const std::string& field : {all, std::string("Caf\x82 & <Sons>  \0 ", 16), std::string("   "),
                                   std::string("O'Brien \"Paint\"")}) {
    books::HtmlOut out;
    out.Field(field);
    EXPECT_EQ(out.Take(), books::HtmlText(books::FieldText(field)));
  }
}

TEST(HtmlOut, AmountsAreTheDecimalTextsRoundingOfTheDouble) {
  std::vector<double> cases = {
      0,     -0.0,   0.005,  -0.005,    0.125,       0.375, 2.675,   1437.4199999999998,
      -5,    -0.004, 10.125, 99999.995, 1234567.891, -1e14, 9.99e14, 4.5e13 + 0.005,
      0.045, 1.005};
  std::mt19937_64 random(25);
  for (int i = 0; i < 200000; ++i) {
    // Whole cents and halves of a cent, a few units of the last place either side of them, and
    // doubles of any size the screens show cents of.
    const double cents = std::floor(std::ldexp(static_cast<double>(random() >> 11), -int(random() % 40)));
    const double at = (cents + (random() % 2 ? 0.5 : 0)) / 100;
    const double v = std::nextafter(at, random() % 2 ? INFINITY : -INFINITY);
    cases.insert(cases.end(), {at, v, std::nextafter(v, INFINITY), -at, -v});
  }
  books::HtmlOut out;
  std::string expected;
  for (double v : cases) {
    if (std::fabs(v) >= 1e15) continue;
    out.Amount(v) << " ";
    expected += AmountByText(v) + " ";
    const std::optional<std::int64_t> cents = books::CentsAsShown(v);
    ASSERT_TRUE(cents.has_value()) << v;
    char buf[books::kAmountTextSize];
    ASSERT_EQ(std::string(buf, books::CentsText(*cents, buf)), AmountByText(v)) << v;
  }
  EXPECT_TRUE(out.Take() == expected);
  books::HtmlOut beyond;
  beyond.Amount(NAN) << " ";
  beyond.Amount(-INFINITY) << " ";
  beyond.Amount(1e15);
  EXPECT_EQ(beyond.Take(), "NaN -Infinity 1e+15");
}

// Written to a file in blocks: the same bytes as kept whole, however many blocks it takes.
TEST(HtmlOut, AFileGetsWhatTheTextWouldHold) {
  ScratchDir scratch;
  const std::string path = scratch.File("page.html");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(fd, 0);
  books::HtmlOut to_file(fd), kept;
  for (int i = 0; i < 300000; ++i) {
    for (books::HtmlOut* out : {&to_file, &kept}) {
      out->Raw("<tr><td>").Number(i - 5);
      out->Text(" & ")
          .Cents(i * 37 - 1000)
          .Field(
              "\x81"
              "ber  ");
    }
  }
  EXPECT_TRUE(to_file.Finish());
  ::close(fd);
  const std::string text = kept.Take();
  EXPECT_GT(text.size(), 3u << 20);
  EXPECT_TRUE(ReadBytes(path) == text);
}

}  // namespace
}  // namespace velm::test
