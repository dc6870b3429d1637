// The unposting itself: RoundToCents, FindCustomer's read order, the net effect of every class
// of summary category on all four files byte for byte, the customer that is not found, and the
// transactions the category tables cannot take.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "unpost/journal.h"
#include "unpost/unposting.h"
#include "unpost_fixture.h"

namespace velm::test {
namespace {

// Checks how UNPOST takes a posted transaction back out of the books. RoundToCents and
// FindCustomer are called directly; the other tests type a script of keys into a simulated machine
// and compare the company's four data files with what they should hold. Those tests put their own
// record 3 into January before the machine is built, because the same CompanyFiles value both
// fills the disk and serves as the baseline afterwards. The script runs from the month to the
// record number and on to the Y or N question; refusals must show up before that question, a
// missing customer just after it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// 10.125 is exact in binary, so it is a true tie: it must go to 10.13, and its negative to -10.13,
// where rounding half to even would give 10.12. 100.10 - 33.333 is the same subtraction that
// TotalsRoundedToCents below expects to be stored as 66.77.
TEST(RoundToCents, HalvesAwayFromZero) {
  const std::pair<double, double> cases[] = {
      {10.125, 10.13}, {-10.125, -10.13}, {0.015, 0.02},  {1234.5678, 1234.57}, {2.675, 2.67},
      {100.10 - 33.333, 66.77}, {0, 0}, {-0.004, 0}, {5, 5}, {0.994999, 0.99}, {-2.5, -2.5},
  };
  // The comparison is exact, with no tolerance, so the result must be the very double that the
  // literal gives. Negative zero equals zero here, so -0.004 may round to either.
  for (auto [x, rounded] : cases) EXPECT_EQ(RoundToCents(x), rounded) << x;
}

// --- FindCustomer ---

struct SearchCase {
  const char* name;
  int customers;
  const char* key;
  // Record numbers counted from 1, in the order they are read, with repeats kept.
  std::vector<long> reads;
  long found;  // 0: not found
};
// GoogleTest finds this by argument lookup and prints the case by its name; without it a failure
// would show the struct as raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.name; }

class FindCustomerTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(FindCustomerTest, ReadsInTheSearchOrder) {
  const SearchCase& c = GetParam();
  VirtualMachine vm;
  WriteBytes(vm.File("CUSTOMER.MAS"), StoredCustomers(c.customers));
  // Wraps the machine's files so that the reads FindCustomer makes can be listed afterwards.
  RecordingFiles files(vm.host_files);
  const FoundCustomer f = FindCustomer(files, "CUSTOMER.MAS", c.customers, c.key);
  // The whole sequence counts, not just the result. For C-300 among four customers, records 1 and
  // 4 are read first, then 2, 4 again and 3. A key below the first record ends the search after
  // one read, and one above the last after two. With a single customer the first and last records
  // are the same one, so a miss reads it twice.
  EXPECT_EQ(files.ReadsOf("CUSTOMER"), c.reads);
  EXPECT_EQ(f.found, c.found != 0);
  // Holds for misses as well: a key that is not on file must stay distinct from a read that
  // failed.
  EXPECT_FALSE(f.read_failed);
  if (c.found != 0) {
    EXPECT_EQ(f.n, c.found);
    EXPECT_EQ(Text(f.bytes), StoredUnpostCustomer(static_cast<int>(c.found)))
        << "the record as the file holds it";
    // "Customer " and a single digit make 10 characters, padded to the 30 of the field. The sum
    // works only for customer numbers below 10.
    EXPECT_EQ(f.record.Name, "Customer " + std::to_string(c.found) + std::string(30 - 10, ' '));
  }
}

// Keys of the four customers: A-100, B200 (its Id "B 200"), C-300, D-400.
INSTANTIATE_TEST_SUITE_P(
    Search, FindCustomerTest,
    ::testing::Values(SearchCase{"ThirdOfFour", 4, "C-300", {1, 4, 2, 4, 3}, 3},
                      SearchCase{"First", 4, "A-100", {1}, 1},
                      SearchCase{"Last", 4, "D-400", {1, 4}, 4},
                      SearchCase{"SecondWithItsSpaceRemoved", 4, "B200", {1, 4, 2}, 2},
                      SearchCase{"BeforeTheFirst", 4, "0", {1}, 0},
                      SearchCase{"AfterTheLast", 4, "E", {1, 4}, 0},
                      SearchCase{"BetweenTwo", 4, "B300", {1, 4, 2, 4, 3}, 0},
                      SearchCase{"EmptyMasterReadsNothing", 0, "A-100", {}, 0},
                      SearchCase{"OneCustomer", 1, "A-100", {1}, 1},
                      SearchCase{"OneCustomerNotIt", 1, "B", {1, 1}, 0}),
    [](const auto& p) { return std::string(p.param.name); });

// --- The net effect, byte for byte ---

// Record 3 of JAN.TRN is the transaction; its customer is C-300 (customer 3) unless it says.
struct EffectCase {
  const char* name;
  TransactionRecord t;
  int customer;
  // Sets the fields that should differ to their final values; whatever it leaves alone must come
  // back with its old bytes.
  std::function<void(CustomerRecord&)> on_customer;
  std::function<void(TransCategoryRecord&)> on_category;  // empty: TRANS.CAT untouched
  // Pairs of summary category and its total afterwards. Sales tax is taken from category 21, apart
  // from the transaction's own category. In SalesTax21 both fall on the same total: 2100.25 - 30 -
  // 1.5 = 2068.75, and Charges drop by the same 31.5.
  std::vector<std::pair<int, double>> summary;            // the totals that change
  // Because 0 means "keep the sample's total", a case cannot ask for a starting total of 0.
  double category_total = 0;                              // when not 0: category 2's total before
};
void PrintTo(const EffectCase& c, std::ostream* os) { *os << c.name; }

// The arguments are customer id, summary category, Amount and SalesTax, so T("C-300", 10, 100, 6)
// is a charge of 100 plus 6 tax. The transaction category is 2 unless a case changes it.
TransactionRecord T(const char* id, float c, double a, double t) { return UnpostTransactionOf(id, c, a, t); }

class NetEffectTest : public ::testing::TestWithParam<EffectCase> {};

TEST_P(NetEffectTest, AllFourFilesByteForByte) {
  const EffectCase& c = GetParam();
  CompanyFiles files;
  std::vector<TransactionRecord> jan = JanTransactions();
  jan[2] = c.t;
  files.transactions = StoredTransactions(jan);
  TransCategoryRecord category = UnpostCategory(2);
  // The new total goes into the stored file and also stays in `category`, which is edited again
  // below for the expected record. Category 2 is the second record, so it starts one record length
  // into the file.
  if (c.category_total != 0) {
    category.CategoryTotal = c.category_total;
    files.categories->replace(kTransCategoryRecordLength, kTransCategoryRecordLength,
                              AsString(EncodeTransCategory(category)));
  }

  UnpostMachine m(files);
  m.Type("jan");
  // Enter accepts the month, 3 and Enter choose the record, Y and Enter confirm, and ESC leaves
  // when the next record is offered. Without the ESC the run would have no exit code to check.
  m.Add({key::kEnter, '3', key::kEnter, 'Y', key::kEnter, key::kEsc});
  ASSERT_EQ(m.Run(), 0) << Dump(m.vm.screen);
  EXPECT_EQ(TextAt(m.Last(), 7, 30, 3), "  4") << "the next record is offered";

  // The copy is made after record 3 and the category total were put in, so the replacements below
  // are the only differences allowed between before and after.
  CompanyFiles expected = files;
  CustomerRecord customer = UnpostCustomer(c.customer);
  c.on_customer(customer);
  // Records are numbered from 1 but stored from offset 0, so customer 2 starts one record length
  // in.
  expected.customers->replace((c.customer - 1) * kCustomerRecordLength, kCustomerRecordLength,
                              AsString(EncodeCustomer(customer)));
  if (c.on_category) {
    c.on_category(category);
    expected.categories->replace(kTransCategoryRecordLength, kTransCategoryRecordLength,
                                 AsString(EncodeTransCategory(category)));
  }
  SummaryTable summary = SampleSummaryTable();
  for (auto [n, total] : c.summary) summary[n].SummaryTotal = total;
  expected.summary = SummaryFileBytes(summary);
  TransactionRecord unposted = c.t;
  // Posted is the one field of the transaction that may change; the rest is encoded again from the
  // case's own record.
  unposted.Posted = "1";
  expected.transactions->replace(2 * kTransactionRecordLength, kTransactionRecordLength,
                                 AsString(EncodeTransaction(unposted, 3)));

  const auto now = CompanyNow(m.vm);
  const auto want = CompanyOf(expected);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(now[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)]) << kCompanyFiles[i];
  EXPECT_EQ(Names(m.vm.dir.path() / "DATA"),
            (std::vector<std::string>{"CUSTOMER.MAS", "JAN.TRN", "SUMMARY.CAT", "TRANS.CAT"}))
      << "no journal is left";
  // The stored transaction keeps its Amount and its Comment.
  const ByteString trn = ReadBytes(m.vm.File("DATA/JAN.TRN"));
  // Looks at fixed offsets in the stored bytes, so it does not lean on EncodeTransaction, which
  // built the expected file above.
  EXPECT_EQ(trn.substr(2 * kTransactionRecordLength + 52, 17), "Keep this comment");
  // Summary categories 21 and 22 use no transaction category, so TRANS.CAT must not even be opened
  // for reading there.
  if (!c.on_category) {
    EXPECT_TRUE(m.files.ReadsOf("TRANS.CAT").empty()) << "the category file is not read";
  }
}

// Customer 3 (C-300): Charges 430.75, PresentBalance 123, PastDue 35.5, Ytd 2203.5, Payments 603.
// Customer 2 (B 200): Charges 420.75, PresentBalance 122, PastDue 0, Ytd 2202.5, Payments 602.
// Category 2: count 12, total 2000.5, aux total 1001. Summary category c: 100 c + 0.25.
// Every transaction's AuxAmount is 12.5.
INSTANTIATE_TEST_SUITE_P(
    Categories, NetEffectTest,
    ::testing::Values(
        EffectCase{"Charge10",
                   T("C-300", 10, 100, 6),
                   3,
                   [](CustomerRecord& r) { r.Charges = 324.75; },
                   [](TransCategoryRecord& r) {
                     // Amount leaves the category total and AuxAmount the auxiliary one: 2000.5 -
                     // 100 and 1001 - 12.5. The customer's Charges lose amount and tax together,
                     // 430.75 - 106 = 324.75, while the summary splits them: 1000.25 - 100 in
                     // category 10 and 2100.25 - 6 in category 21.
                     r.CategoryCount = 11;
                     r.CategoryTotal = 1900.5;
                     r.CategoryAuxTotal = 988.5;
                   },
                   {{10, 900.25}, {21, 2094.25}}},
        EffectCase{"Payment3WithPastDue",
                   T("C-300", 3, 50, 0),
                   3,
                   [](CustomerRecord& r) {
                     // Undoing a payment lowers Payments and Ytd by 50 and makes the customer owe
                     // it again. Something is past due here, so the debt returns to PastDue: 35.5
                     // + 50 = 85.5, and PresentBalance stays.
                     r.Payments = 553;
                     r.Ytd = 2153.5;
                     r.PastDue = 85.5;
                   },
                   [](TransCategoryRecord& r) {
                     r.CategoryCount = 11;
                     r.CategoryTotal = 1950.5;
                     r.CategoryAuxTotal = 988.5;
                   },
                   {{3, 250.25}}},
        // Found by its key: "B20 0" and "B 200" both are B200.
        EffectCase{"Payment3NothingPastDue",
                   T("B20 0", 3, 50, 0),
                   2,
                   [](CustomerRecord& r) {
                     // With PastDue at 0 the 50 goes back to PresentBalance instead, 122 + 50 =
                     // 172, and PastDue stays 0.
                     r.Payments = 552;
                     r.Ytd = 2152.5;
                     r.PresentBalance = 172;
                   },
                   [](TransCategoryRecord& r) {
                     r.CategoryCount = 11;
                     r.CategoryTotal = 1950.5;
                     r.CategoryAuxTotal = 988.5;
                   },
                   {{3, 250.25}}},
        EffectCase{"Payment6",
                   T("C-300", 6, 40, 0),
                   3,
                   [](CustomerRecord& r) {
                     // Category 6 is undone like category 3: Payments and Ytd fall by 40 and
                     // PastDue rises to 35.5 + 40 = 75.5.
                     r.Payments = 563;
                     r.Ytd = 2163.5;
                     r.PastDue = 75.5;
                   },
                   [](TransCategoryRecord& r) {
                     r.CategoryCount = 11;
                     r.CategoryTotal = 1960.5;
                     r.CategoryAuxTotal = 988.5;
                   },
                   {{6, 560.25}}},
        EffectCase{"Charge7",
                   T("C-300", 7, 40, 2),
                   3,
                   [](CustomerRecord& r) { r.Charges = 388.75; },
                   [](TransCategoryRecord& r) {
                     // Handled as category 10 is: Charges fall by 40 + 2 to 388.75, with 40
                     // leaving summary 7 and 2 leaving summary 21.
                     r.CategoryCount = 11;
                     r.CategoryTotal = 1960.5;
                     r.CategoryAuxTotal = 988.5;
                   },
                   {{7, 660.25}, {21, 2098.25}}},
        EffectCase{"SalesTax21",
                   T("C-300", 21, 30, 1.5),
                   3,
                   [](CustomerRecord& r) { r.Charges = 399.25; },
                   nullptr,
                   {{21, 2068.75}}},
        // Category 22 names no transaction category, so one that is not on file does not matter.
        EffectCase{"Charge22",
                   [] {
                     // Category 99 is past the end of the sample's TRANS.CAT, so the case would be
                     // refused if category 22 looked it up. Amount and tax still come out of
                     // separate totals: 2200.25 - 30 and 2100.25 - 1.5.
                     auto charge = T("C-300", 22, 30, 1.5);
                     charge.TransCategory = 99;
                     return charge;
                   }(),
                   3,
                   [](CustomerRecord& r) { r.Charges = 399.25; },
                   nullptr,
                   {{22, 2170.25}, {21, 2098.75}}},
        EffectCase{"AppliedCredit23",
                   T("C-300", 23, 25, 0),
                   3,
                   [](CustomerRecord& r) {
                     // An applied credit runs the other way for the customer: Ytd and Charges each
                     // rise by 25. In the summary 25 leaves category 23 and returns to category 1,
                     // 100.25 + 25 = 125.25.
                     r.Ytd = 2228.5;
                     r.Charges = 455.75;
                   },
                   [](TransCategoryRecord& r) {
                     r.CategoryCount = 11;
                     r.CategoryTotal = 1975.5;
                     r.CategoryAuxTotal = 988.5;
                   },
                   {{23, 2275.25}, {1, 125.25}}},
        EffectCase{"AppliedCredit23WithTax",
                   T("C-300", 23, 25, 2),
                   3,
                   [](CustomerRecord& r) {
                     // The tax keeps the direction it has for a charge, so Charges gain 25 but
                     // lose 2: 430.75 + 25 - 2 = 453.75. Ytd takes no part in the tax.
                     r.Ytd = 2228.5;
                     r.Charges = 453.75;
                   },
                   [](TransCategoryRecord& r) {
                     r.CategoryCount = 11;
                     r.CategoryTotal = 1975.5;
                     r.CategoryAuxTotal = 988.5;
                   },
                   {{23, 2275.25}, {1, 125.25}, {21, 2098.25}}},
        // The category total is rounded to cents; the customer's and the summary's are not.
        EffectCase{"TotalsRoundedToCents",
                   T("C-300", 10, 33.333, 0),
                   3,
                   [](CustomerRecord& r) { r.Charges = 430.75 - 33.333; },
                   [](TransCategoryRecord& r) {
                     // 100.10 - 33.333 = 66.767 is stored as 66.77. The unrounded results are
                     // written as subtractions so that the expected doubles match to the last bit,
                     // as a comparison of bytes demands.
                     r.CategoryCount = 11;
                     r.CategoryTotal = 66.77;
                     r.CategoryAuxTotal = 988.5;
                   },
                   {{10, 1000.25 - 33.333}},
                   100.10}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Customers that are not there ---

struct NotFoundCase {
  const char* name;
  const char* customer_id;
  int customers;
};
void PrintTo(const NotFoundCase& c, std::ostream* os) { *os << c.name; }

class CustomerNotFoundTest : public ::testing::TestWithParam<NotFoundCase> {};

TEST_P(CustomerNotFoundTest, MessageOneKeyAndTheEndWithNothingChanged) {
  const NotFoundCase& c = GetParam();
  CompanyFiles files;
  files.customers = StoredCustomers(c.customers);
  std::vector<TransactionRecord> jan = JanTransactions();
  jan[2].CustomerId = c.customer_id;
  files.transactions = StoredTransactions(jan);
  UnpostMachine m(files);
  m.Type("jan");
  // Three letters and six more keys make the nine counted below. The lower-case y is accepted as a
  // yes, and the x only acknowledges the message, after which the program ends by itself with 1.
  m.Add({key::kEnter, '3', key::kEnter, 'y', key::kEnter, 'x'});
  EXPECT_EQ(m.Run(), 1);
  EXPECT_EQ(m.keys.seen.size(), 9u) << "one key after the message";
  EXPECT_TRUE(CellsAre(m.Last(), 2, 21, "CUSTOMER NOT FOUND ... Key To CONTINUE", 15, 1)) << Dump(m.Last());
  EXPECT_EQ(m.vm.screen.RowText(2), std::string(80, ' '));
  EXPECT_EQ(CompanyNow(m.vm), CompanyOf(files));
  // Comparing the files would miss a write that was later undone; this shows that not even a
  // journal was begun.
  EXPECT_TRUE(m.files.writes.empty());
  for (const auto& read : m.files.reads) {
    if (read.file.find("CUSTOMER") != std::string::npos) {
      // A read beyond the last record would come back short, so a full record length each time
      // shows that the search stayed within the file. With the empty master there may be no such
      // read to check.
      EXPECT_EQ(read.bytes, kCustomerRecordLength) << "read past the end";
    }
  }
  EXPECT_EQ(Names(m.vm.dir.path() / "DATA").size(), 4u);
}

INSTANTIATE_TEST_SUITE_P(Customers, CustomerNotFoundTest,
                         ::testing::Values(NotFoundCase{"NoSuchKey", "C-301", 4},
                                           NotFoundCase{"EmptyMaster", "C-300", 0}),
                         [](const auto& p) { return std::string(p.param.name); });

// --- What the tables cannot take ---

constexpr char kNoSummary[] = "CANNOT UNPOST: SUMMARY CATEGORY NOT 1 TO 23 ... Key to CONTINUE";
constexpr char kNoCategory[] = "CANNOT UNPOST: TRANSACTION CATEGORY NOT ON FILE ... Key to CONTINUE";

struct TakeCase {
  const char* name;
  // Both category numbers are floats in the record and are rounded before use: 0.4 becomes 0 and
  // 23.5 becomes 24, both refused, while 20.4 becomes 20 and passes. NaN, infinities and values
  // such as 1e20 must be refused before any conversion to an integer, which C++ leaves undefined
  // for them.
  float summary_category;
  float trans_category;
  const char* refusal;  // nullptr: the question is asked
  // TRANS.CAT holds 3 records and 100 bytes of a fourth (its records plainly 3.00 ones, their
  // Filler spaces: a partial record after records the layout rule cannot tell is an old file)
  bool short_category_file = false;
};
void PrintTo(const TakeCase& c, std::ostream* os) { *os << c.name; }

class UntakeableTest : public ::testing::TestWithParam<TakeCase> {};

TEST_P(UntakeableTest, RefusedBeforeAnyChange) {
  const TakeCase& c = GetParam();
  CompanyFiles files;
  if (c.short_category_file) {
    files.categories.emplace();
    for (int m = 1; m <= 3; ++m) *files.categories += AsString(EncodeTransCategory(UnpostCategory(m)));
    // The 100 bytes must not count as a fourth category: 4 is refused and 3, the last whole
    // record, is accepted.
    files.categories->append(100, 'x');
  }
  std::vector<TransactionRecord> jan = JanTransactions();
  jan[2].SummaryCategory = c.summary_category;
  jan[2].TransCategory = c.trans_category;
  files.transactions = StoredTransactions(jan);
  UnpostMachine m(files);
  m.Type("jan");
  // No Y is typed. After a refusal the x dismisses the message; otherwise it lands on the question
  // and is no consent. The keys then run out with the program still waiting, so the run gives no
  // exit code.
  m.Add({key::kEnter, '3', key::kEnter, 'x'});
  EXPECT_FALSE(m.Run());
  // Six keys come before the x, so this is the screen on which the x is awaited: the refusal or
  // the question.
  const TextScreen& s = m.At(6);
  if (c.refusal != nullptr) {
    const int col = Kit::CentreColumn(static_cast<int>(std::string_view(c.refusal).size()));
    EXPECT_TRUE(CellsAre(s, 2, col, c.refusal, 15, 1)) << Dump(s);
    EXPECT_TRUE(CellsAre(m.Last(), 7, 30, " 12", 15, 3)) << "the last record is offered again";
  } else {
    EXPECT_EQ(s.RowText(2), std::string(80, ' '));
    EXPECT_EQ(TextAt(s, 17, 19, 34), "Unpost This Transaction (Y or N): ");
  }
  EXPECT_EQ(CompanyNow(m.vm), CompanyOf(files));
}

INSTANTIATE_TEST_SUITE_P(
    Tables, UntakeableTest,
    ::testing::Values(
        TakeCase{"SummaryNaN", kNaN, 2, kNoSummary}, TakeCase{"SummaryInfinite", kInf, 2, kNoSummary},
        TakeCase{"SummaryMinusInfinite", -kInf, 2, kNoSummary}, TakeCase{"SummaryZero", 0, 2, kNoSummary},
        TakeCase{"SummaryRoundsToZero", 0.4f, 2, kNoSummary}, TakeCase{"Summary24", 24, 2, kNoSummary},
        TakeCase{"SummaryRoundsTo24", 23.5f, 2, kNoSummary}, TakeCase{"SummaryNegative", -3, 2, kNoSummary},
        TakeCase{"SummaryHuge", 1e20f, 2, kNoSummary}, TakeCase{"CategoryZero", 10, 0, kNoCategory},
        TakeCase{"CategoryPastTheEnd", 10, 4, kNoCategory},
        TakeCase{"CategoryRoundsPastTheEnd", 10, 3.5f, kNoCategory},
        TakeCase{"CategoryNaN", 10, kNaN, kNoCategory}, TakeCase{"CategoryHuge", 10, 1e10f, kNoCategory},
        TakeCase{"CategoryOfACredit", 23, -1, kNoCategory},
        TakeCase{"CategoryOnlyPartlyOnFile", 10, 4, kNoCategory, true},
        TakeCase{"LastWholeCategory", 10, 3, nullptr, true},
        TakeCase{"SalesTaxNeedsNoCategory", 21, 99, nullptr},
        TakeCase{"Charge22NeedsNoCategory", 22, kNaN, nullptr},
        TakeCase{"SummaryRoundsTo20", 20.4f, 2, nullptr}),
    [](const auto& p) { return std::string(p.param.name); });

// A NaN or an infinity in any of the amounts taken out would leave the totals no number.
TEST(Untakeable, AnAmountThatIsNotANumberIsRefusedBeforeAnyChange) {
  constexpr char kNotANumber[] = "CANNOT UNPOST: AN AMOUNT IS NOT A NUMBER ... Key to CONTINUE";
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    // A pointer to member lets one loop put the bad value into each of the three amounts in turn.
    double TransactionRecord::*field;
    double value;
  };
  const Case cases[] = {{"Amount NaN", &TransactionRecord::Amount, nan},
                        {"Amount -inf", &TransactionRecord::Amount, -inf},
                        {"SalesTax NaN", &TransactionRecord::SalesTax, nan},
                        {"SalesTax inf", &TransactionRecord::SalesTax, inf},
                        {"AuxAmount NaN", &TransactionRecord::AuxAmount, nan},
                        {"AuxAmount inf", &TransactionRecord::AuxAmount, inf}};
  for (const Case& c : cases) {
    // In category 22 AuxAmount goes into no total, yet a bad one is refused there too: the check
    // covers the three amounts whatever the category.
    for (const float summary_category : {10.0f, 22.0f}) {  // with a transaction category and without
      SCOPED_TRACE(std::string(c.name) + " in summary category " + std::to_string(summary_category));
      CompanyFiles files;
      std::vector<TransactionRecord> jan = JanTransactions();
      jan[2].SummaryCategory = summary_category;
      jan[2].*c.field = c.value;
      files.transactions = StoredTransactions(jan);
      UnpostMachine m(files);
      m.Type("jan");
      m.Add({key::kEnter, '3', key::kEnter, 'x'});
      EXPECT_FALSE(m.Run());
      const TextScreen& s = m.At(6);
      const int col = Kit::CentreColumn(static_cast<int>(std::string_view(kNotANumber).size()));
      EXPECT_TRUE(CellsAre(s, 2, col, kNotANumber, 15, 1)) << Dump(s);
      EXPECT_TRUE(CellsAre(m.Last(), 7, 30, " 12", 15, 3)) << "the last record is offered again";
      EXPECT_EQ(CompanyNow(m.vm), CompanyOf(files));
    }
  }
}

}  // namespace
}  // namespace velm::test
