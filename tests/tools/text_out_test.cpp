// How the tools write the books' values, as tables of cases: numbers, dates, quoting, code page
// 437; and the places of the fields the check reads in place, found from the records' encoders.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/books/fields.h"
#include "tools/books/text_out.h"

namespace velm::books {
namespace {

TEST(TextOut, NumbersAreTheShortestTextThatReadsBack) {
  const struct {
    double value;
    const char* text;
  } doubles[] = {{0, "0"},
                 {-0.0, "-0"},
                 {0.1, "0.1"},
                 {1071.45, "1071.45"},
                 {0.015, "0.015"},
                 {1e21, "1e+21"},
                 {5e-324, "5e-324"},
                 {-2.5, "-2.5"},
                 {100.0 / 3, "33.333333333333336"},
                 {std::numeric_limits<double>::quiet_NaN(), "NaN"},
                 {std::numeric_limits<double>::infinity(), "Infinity"},
                 {-std::numeric_limits<double>::infinity(), "-Infinity"}};
  for (const auto& c : doubles) EXPECT_EQ(NumberText(c.value), c.text) << c.text;
  // A single reads back as a single: 0.1f is not the double 0.1.
  EXPECT_EQ(NumberText(0.1f), "0.1");
  EXPECT_EQ(NumberText(23.0f), "23");
  EXPECT_EQ(NumberText(6.5f), "6.5");
  EXPECT_EQ(NumberText(16777216.0f), "16777216");
}

// Host text that is not UTF-8 is shown, never passed on: UTF-8 stays, other bytes become \xHH.
TEST(TextOut, HostTextAndJsonStringsAreAlwaysUtf8) {
  const struct {
    std::string bytes;
    const char* visible;
    const char* json;
  } cases[] = {
      {"DATA/caf\xc3\xa9", "DATA/caf\xc3\xa9", "\"DATA/caf\xc3\xa9\""},           // UTF-8 as it is
      {"CAF\x90", "CAF\\x90", "\"CAF\\\\x90\""},                                  // a code page byte
      {"\xff\xfe", "\\xff\\xfe", "\"\\\\xff\\\\xfe\""},
      {"a\xc3", "a\\xc3", "\"a\\\\xc3\""},                                        // cut short
      {"\xc0\xaf", "\\xc0\\xaf", "\"\\\\xc0\\\\xaf\""},                            // overlong '/'
      {"\xed\xa0\x80", "\\xed\\xa0\\x80", "\"\\\\xed\\\\xa0\\\\x80\""},            // a surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80", "\"\\\\xf4\\\\x90\\\\x80\\\\x80\""},  // past U+10FFFF
      {"\xf0\x9f\x98\x80!", "\xf0\x9f\x98\x80!", "\"\xf0\x9f\x98\x80!\""},      // four bytes
      {"line\nend\t", "line\\x0aend\\x09", "\"line\\u000aend\\u0009\""},         // controls
      {"say \"hi\" \\", "say \"hi\" \\", "\"say \\\"hi\\\" \\\\\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(VisibleUtf8(c.bytes), c.visible) << c.visible;
    EXPECT_EQ(JsonString(c.bytes), c.json) << c.json;
  }
}

TEST(TextOut, DatesFollowTheCenturyRuleAndTheCalendar) {
  const struct {
    const char* stored;
    const char* iso;
  } yymmdd[] = {{"880226  ", "1988-02-26"}, {"000229xy", "2000-02-29"}, {"790101", "2079-01-01"},
                {"800101", "1980-01-01"}, {"990229  ", ""},           {"881301  ", ""},
                {"880230  ", ""},         {"8802    ", ""},           {"  0226  ", ""},
                {"88-2-26 ", ""}};
  for (const auto& c : yymmdd) EXPECT_EQ(IsoDateOfYymmdd(c.stored), c.iso) << c.stored;
  const struct {
    const char* stored;
    bool month_first;
    const char* iso;
  } typed[] = {{"02/26/88", true, "1988-02-26"},
               {"26/02/88", false, "1988-02-26"},
               {"02-26-88", true, "1988-02-26"},
               {"022688  ", true, "1988-02-26"},
               {"02/26/88", false, ""},
               {"2/26/88 ", true, ""},
               {"02/26-88", true, ""},
               {"        ", true, ""},
               {"02 26 88", true, ""}};
  for (const auto& c : typed) EXPECT_EQ(IsoDateOfTyped(c.stored, c.month_first), c.iso) << c.stored;
}

TEST(TextOut, QuotingOfCsvAndJson) {
  EXPECT_EQ(CsvField("plain text"), "plain text");
  EXPECT_EQ(CsvField("1/2in, 10 ft"), "\"1/2in, 10 ft\"");
  EXPECT_EQ(CsvField("Said \"net 30\""), "\"Said \"\"net 30\"\"\"");
  EXPECT_EQ(CsvField("two\r\nlines"), "\"two\r\nlines\"");
  EXPECT_EQ(JsonString("a \"b\" \\ c"), "\"a \\\"b\\\" \\\\ c\"");
  EXPECT_EQ(JsonString(std::string("\x01\x1f", 2)), "\"\\u0001\\u001f\"");
  EXPECT_EQ(JsonString("M\xC3\xBCller"), "\"M\xC3\xBCller\"");
}

TEST(TextOut, CodePage437BecomesUtf8) {
  EXPECT_EQ(FieldText("M\x81ller Bau   "), "M\xC3\xBCller Bau");
  EXPECT_EQ(FieldText("  lead kept  "), "  lead kept");
  EXPECT_EQ(FieldText("\xB0\xDB\xE1"),
            "\xE2\x96\x91\xE2\x96\x88\xC3\x9F");  // light shade, full block, sharp s
  EXPECT_EQ(FieldText(std::string("\x01\x0d\x00", 3)),
            "\xE2\x98\xBA\xE2\x99\xAA");  // as the PC showed them; 0 a space
  EXPECT_EQ(FieldText("          "), "");
}

// The check reads these fields where the encoders put them; the places are those of the
// records' layout tables.
TEST(FieldPlaces, AreWhereTheLayoutsPutThem) {
  const struct {
    const std::vector<FieldPlace>& places;
    const char* name;
    std::size_t offset, width;
  } cases[] = {{CustomerPlaces(), "Id", 0, 12},         {CustomerPlaces(), "Charges", 161, 8},
               {CustomerPlaces(), "Payments", 240, 8},  {CustomerPlaces(), "MonthlyFinanceCharge", 216, 8},
               {TransactionPlaces(), "CustomerId", 0, 12}, {TransactionPlaces(), "SummaryCategory", 98, 4},
               {TransactionPlaces(), "TransCategory", 110, 4}, {TransactionPlaces(), "Posted", 114, 1},
               {TransactionPlaces(), "Deleted", 116, 1},   {TransactionPlaces(), "AuxAmount", 102, 8}};
  for (const auto& c : cases) {
    const FieldPlace& p = PlaceOf(c.places, c.name);
    EXPECT_EQ(p.offset, c.offset) << c.name;
    EXPECT_EQ(p.width, c.width) << c.name;
  }
  EXPECT_EQ(CustomerPlaces().size(), CustomerFields().size());
  EXPECT_EQ(TransactionPlaces().size(), TransactionFields().size());
}

}  // namespace
}  // namespace velm::books
