// The layout UPGVELM takes each kind of file for, at the sizes either side of each boundary,
// with what its records tell where the size leaves it to them; and what UNPOST and ACCTPURG,
// which read the files as 3.00 ones, find by the same rule.
#include <gtest/gtest.h>

#include <cstdint>

#include "datafiles/layout_rules.h"

namespace velm::test {
namespace {

using T = LayoutUpgvelmTakes;
using V = LayoutVerdict;

// One row is one file put before the rule: its kind and byte count, the answer the judge would
// give, and the layout expected back.
struct RuleCase {
  FileKind kind;
  std::int64_t length;
  // Rows that are not judged still hold an answer here, which must have no effect: a System file
  // of 386 bytes comes out Converted although this says Old.
  V records;      // what the judge answers
  bool judged;    // whether the rule asks it
  T expected;
};

TEST(LayoutRules, UpgvelmTakesEachFileByItsSizeAndWhereTheSizeCannotTellByItsRecords) {
  const RuleCase cases[] = {
      {FileKind::System, 0, V::Current, false, T::TooShort},
      {FileKind::System, 167, V::Current, false, T::TooShort},
      {FileKind::System, 168, V::Current, false, T::Old},
      {FileKind::System, 385, V::Current, false, T::Old},
      {FileKind::System, 386, V::Old, false, T::Converted},
      {FileKind::System, 387, V::Current, true, T::Converted},
      {FileKind::System, 387, V::Old, true, T::Old},
      {FileKind::System, 387, V::Unclear, true, T::Old},
      {FileKind::System, 387, V::Unreadable, true, T::Unreadable},

      {FileKind::Customers, 0, V::Old, false, T::Converted},
      // A size that says old: what is plainly 3.00 (a partial last record) is refused.
      {FileKind::Customers, 207, V::Old, true, T::Old},
      {FileKind::Customers, 207, V::Unclear, true, T::Old},
      {FileKind::Customers, 301, V::Current, true, T::CurrentWithPartialRecord},
      {FileKind::Customers, 302, V::Old, false, T::Converted},
      {FileKind::Customers, 303, V::Current, true, T::CurrentWithPartialRecord},
      {FileKind::Customers, 303, V::Unreadable, true, T::Unreadable},
      {FileKind::Customers, 62514 - 1, V::Current, true, T::CurrentWithPartialRecord},
      {FileKind::Customers, 62514, V::Old, true, T::Old},
      {FileKind::Customers, 62514, V::Current, true, T::Converted},
      {FileKind::Customers, 62514, V::Unclear, true, T::Converted},
      {FileKind::Customers, 62514, V::Unreadable, true, T::Unreadable},

      {FileKind::SummaryCategories, 0, V::Unclear, true, T::Old},
      {FileKind::SummaryCategories, 22 * 29, V::Old, true, T::Old},
      {FileKind::SummaryCategories, 23 * 29 - 1, V::Old, true, T::Old},
      {FileKind::SummaryCategories, 23 * 29 - 1, V::Current, true, T::CurrentWithPartialRecord},
      {FileKind::SummaryCategories, 23 * 29 - 1, V::Unreadable, true, T::Unreadable},
      {FileKind::SummaryCategories, 23 * 29, V::Old, false, T::Converted},

      {FileKind::TransCategories, 0, V::Old, false, T::AskOperator},
      {FileKind::TransCategories, 5, V::Old, false, T::AskOperator},
      {FileKind::TransCategories, 6, V::Old, true, T::Old},
      {FileKind::TransCategories, 200, V::Current, true, T::CurrentWithPartialRecord},
      {FileKind::TransCategories, 201, V::Old, false, T::AskOperator},
      {FileKind::TransCategories, 201 + 5, V::Old, false, T::AskOperator},
      {FileKind::TransCategories, 201 + 6, V::Current, true, T::CurrentWithPartialRecord},
      {FileKind::TransCategories, 201 + 6, V::Unclear, true, T::Old},
      {FileKind::TransCategories, 201 + 6, V::Unreadable, true, T::Unreadable},

      {FileKind::YtdSummary, 0, V::Current, false, T::Old},
      {FileKind::YtdSummary, 176, V::Current, false, T::Old},
      {FileKind::YtdSummary, 177, V::Old, false, T::Converted},

      {FileKind::TransactionSummary, 177, V::Current, false, T::Old},
      {FileKind::TransactionSummary, 178, V::Old, false, T::Converted},

      {FileKind::Transactions, 0, V::Old, false, T::TooShort},
      {FileKind::Transactions, 58, V::Old, false, T::TooShort},  // rounds to no record
      {FileKind::Transactions, 59, V::Unclear, true, T::Old},    // rounds to one, read blank past its end
      {FileKind::Transactions, 117, V::Current, true, T::Converted},
      {FileKind::Transactions, 117, V::Old, true, T::Old},
      {FileKind::Transactions, 117, V::Unclear, true, T::AskOperator},  // the operator's word
      {FileKind::Transactions, 2 * 117, V::Unclear, true, T::AskOperator},
      {FileKind::Transactions, 117, V::Unreadable, true, T::Unreadable},
  };
  for (const RuleCase& c : cases) {
    int calls = 0;
    const auto judge = [&](const LayoutViews& views) {
      ++calls;
      EXPECT_EQ(views.new_length, ContentViews(c.kind)->new_length);
      return c.records;
    };
    const auto what = ::testing::Message()
                      << "kind " << static_cast<int>(c.kind) << ", " << c.length << " bytes";
    EXPECT_EQ(UpgvelmTakes(c.kind, c.length, judge), c.expected) << what;
    EXPECT_EQ(calls, c.judged ? 1 : 0) << what;
  }
}

// The programs that read a file as a 3.00 one refuse what UPGVELM converts, and do not guess
// where UPGVELM would ask: there the size decides where it leaves no room for old records, else
// the records, and a file neither tells is one the rule cannot tell.
TEST(LayoutRules, TheProgramsReadAsThreeHundredOnlyWhatTheRuleCallsSo) {
  using F = LayoutProgramsFind;
  struct Case {
    FileKind kind;
    std::int64_t length;
    V records;
    F expected;
  };
  const Case cases[] = {
      {FileKind::Customers, 302, V::Old, F::Current},
      {FileKind::Customers, 207, V::Unclear, F::Old},
      {FileKind::Customers, 303, V::Current, F::Current},  // a partial last record: the programs' own rule
      {FileKind::Customers, 303, V::Unreadable, F::Unreadable},
      {FileKind::Customers, 62514, V::Old, F::Old},
      {FileKind::SummaryCategories, 22 * 29, V::Old, F::Old},
      {FileKind::SummaryCategories, 23 * 29, V::Old, F::Current},
      {FileKind::TransCategories, 0, V::Unclear, F::Current},        // nothing to read
      {FileKind::TransCategories, 3 * 201, V::Unclear, F::Current},  // no whole number of 77-byte records
      {FileKind::TransCategories, 3 * 201, V::Old, F::Current},
      {FileKind::TransCategories, 77 * 201, V::Old, F::Old},  // 77 records of 3.00, or 201 old ones
      {FileKind::TransCategories, 77 * 201, V::Current, F::Current},
      {FileKind::TransCategories, 77 * 201, V::Unclear, F::CannotTell},
      {FileKind::TransCategories, 201 + 5, V::Unclear, F::CannotTell},
      {FileKind::TransCategories, 201 + 5, V::Unreadable, F::Unreadable},
      {FileKind::TransCategories, 201 + 6, V::Unclear, F::Old},
      {FileKind::Transactions, 0, V::Old, F::Current},
      {FileKind::Transactions, 117, V::Current, F::Current},
      {FileKind::Transactions, 117, V::Old, F::Old},
      {FileKind::Transactions, 117, V::Unclear, F::CannotTell},  // 117 bytes either way
  };
  for (const Case& c : cases) {
    const auto judge = [&](const LayoutViews&) { return c.records; };
    EXPECT_EQ(LayoutTheProgramsFind(c.kind, c.length, judge), c.expected)
        << "kind " << static_cast<int>(c.kind) << ", " << c.length << " bytes";
  }
}

}  // namespace
}  // namespace velm::test
