// How the sample companies are made: hand-picked customers and a systematic set of
// transactions for the small one, generated ones from a fixed seed for the large one, and
// the category totals and customer amounts worked out from the posted transactions.
#include "tools/sample_company.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/record_count.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"
#include "datafiles/ytd_summary.h"

namespace velm::sample {
namespace {

// Builds whole companies in memory as paths with their file bytes, which WriteCompany() then puts
// on disk. OpenBooks() sorts the customers by key and gives the categories their opening totals,
// MakeTransaction() derives a transaction from a class, a state and a few numbers, and Post()
// applies the posted ones to those books. CloseBooks() must come after the last posting, because
// it encodes customers, totals and year-to-date figures as posting left them. Amounts are doubles,
// brought back to whole cents by rounding, with half a cent going away from zero.
double Cents(double x) { return std::round(x * 100.0) / 100.0; }

// Two digits of a month, a day or a year.
std::string Two(int v) {
  // The remainder takes the sign of v, so 100 is added and a second remainder taken: 1988 gives
  // 88, and -3 gives 97. Both digits below then stay within '0' to '9'.
  v = (v % 100 + 100) % 100;
  return {static_cast<char>('0' + v / 10), static_cast<char>('0' + v % 10)};
}

template <std::size_t N>
void Append(std::string& out, const std::array<unsigned char, N>& bytes) {
  out.append(reinterpret_cast<const char*>(bytes.data()), N);
}

std::string DataFile(const char* name) { return std::string(kSampleDataDir) + "/" + name; }

SampleFile SystemFile() {
  SystemRecord r;
  r.CompanyName = "Harbour Lane Hardware";
  r.CompanyAddress1 = "14 Harbour Lane";
  r.CompanyAddress2 = "P.O. Box 220";
  r.CompanyCity = "Port Ellis";
  r.CompanyState = "ME";
  r.CompanyZip = "04101";
  r.CompanyTelephone = "(207) 555-0142";
  // This is the data directory as the system record states it, while DataFile() builds the paths
  // the files are written under; the two constants have to name the same place.
  r.DataPath = kSampleDataPath;
  r.DisplayType = "C";
  r.Option1 = "Y";
  r.Option2 = "N";
  r.Setting1 = 1.5;
  r.Setting2 = 30;
  r.DateOrder = "A";
  r.CurrencySymbol = "$ ";
  r.StatementMessage1 = "Thank You For Your Business";
  r.StatementMessage2 = "%";
  r.StatementTitle = "STATEMENT";
  r.PastDueMessage1 = "Your Account Is Past Due";
  r.PastDueMessage2 = "Please Give It Your Attention";
  r.CustomerWord = "CUSTOMER";
  r.CustomerAbbrev = "CUS";
  r.Option3 = " ";
  SampleFile f{"VELM.SYS", {}};
  Append(f.bytes, EncodeSystemRecord(r));
  return f;
}

// The summary categories: 1-6 payments and credits, 7-20 charges, 21 sales tax, 22 a charge
// no transaction category counts, 23 applied credits.
constexpr const char* kSummaryNames[kSummaryCategoryCount] = {
    "CASH PAYMENTS",    "CHECK PAYMENTS",  "CREDIT CARD PAYMENTS", "DISCOUNTS TAKEN",   "RETURNS",
    "CREDIT ADJUSTMENT", "LUMBER SALES",   "HARDWARE SALES",       "PAINT SALES",       "TOOL RENTALS",
    "PLUMBING SALES",   "ELECTRICAL SALES", "GARDEN SALES",        "DELIVERY CHARGES",  "SERVICE CHARGES",
    "SPECIAL ORDERS",   "LABOR",           "KEY CUTTING",          "MISC CHARGES",      "DEBIT ADJUSTMENT",
    "SALES TAX",        "FINANCE CHARGES", "APPLIED CREDITS",
};

// The transaction categories, in record order, with the summary category each stands for.
struct TransCategoryDef {
  const char* name;
  const char* code;
  // Numbered from 1, as in kSummaryNames. OpenBooks() also derives flags and the opening auxiliary
  // total from it.
  int summary;
  double value;  // a default rate of the category
};
// A row's position, counted from 1, is the number transactions carry in TransCategory, and
// MakeTransaction() has those numbers written in: 1 for payments, 2 to 6 for charges, 7 for
// returns, 8 for applied credits. Applied credits must stay last, since the old sample takes just
// the first seven rows.
constexpr TransCategoryDef kTransCategories[] = {
    {"PAYMENTS ON ACCOUNT", "1100", 2, 0},
    {"LUMBER & BUILDING MATERIALS", "4010", 7, 0.06},
    {"HARDWARE & FASTENERS", "4020", 8, 0.06},
    {"PAINT & SUNDRIES", "4030", 9, 0.06},
    {"TOOL RENTAL", "4040", 10, 0.06},
    {"PLUMBING & HEATING SUPPLIES", "4050", 11, 0.06},
    {"RETURNS & ALLOWANCES", "4900", 5, 0},
    {"CREDITS APPLIED TO ACCOUNT", "1200", 23, 0},
};

// The classes of summary category, each with the categories a transaction of it takes.
enum class Class { Payment, Charge, SalesTax, FinanceCharge, AppliedCredit };
// Both companies cycle through this array to give each class its turn; LargeCompany() does so with
// a written-in 5, which must match its length.
constexpr Class kClasses[] = {Class::Payment, Class::Charge, Class::SalesTax, Class::FinanceCharge,
                              Class::AppliedCredit};

// What the months before the sample's own left in a summary category's total.
double EarlierSummaryTotal(int c) {
  if (c == 1) return 2450.0;
  if (c == kSalesTaxCategory) return 310.40;
  if (c == 22) return 84.15;
  if (c == kAppliedCreditsCategory) return 125.0;
  // Gives the other categories totals that differ from one another, such as 1462.50 for category
  // 7.
  return 500 + 137.5 * c;
}

// customers[i] and keys[i] belong together and are in ascending key order, which the search in
// Post() needs. summary is indexed by category number from 1, while categories[k] holds
// transaction category k + 1.
struct Books {
  std::vector<CustomerRecord> customers;  // in key order
  std::vector<std::string> keys;          // their keys, taken once
  SummaryTable summary;
  std::vector<TransCategoryRecord> categories;
};

Books OpenBooks(std::vector<CustomerRecord> customers) {
  Books b;
  // Positions are sorted instead of the records, so each key is worked out once and no large
  // record moves during the sort. Equal keys keep the order they were given in.
  std::vector<std::size_t> order(customers.size());
  std::vector<std::string> keys(customers.size());
  for (std::size_t i = 0; i < customers.size(); ++i) {
    order[i] = i;
    keys[i] = CustomerKey(customers[i].Id);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&keys](std::size_t x, std::size_t y) { return keys[x] < keys[y]; });
  // order holds each position once, so no customer or key is moved from twice.
  for (std::size_t i : order) {
    b.customers.push_back(std::move(customers[i]));
    b.keys.push_back(std::move(keys[i]));
  }
  for (int c = 1; c <= kSummaryCategoryCount; ++c) {
    b.summary[c].SummaryName = kSummaryNames[c - 1];
    b.summary[c].SummaryTotal = EarlierSummaryTotal(c);
    // Y marks the charge categories 7 to 20; sales tax, finance charges and applied credits get N
    // like the payments.
    b.summary[c].SummaryFlag.assign(1, c >= 7 && c <= 20 ? 'Y' : 'N');
  }
  for (const auto& d : kTransCategories) {
    TransCategoryRecord r;
    r.CategoryName = d.name;
    r.CategoryValue = d.value;
    // Unlike SummaryFlag, this has no upper bound, so the applied credits row (summary 23) gets Y
    // as well.
    r.CategoryFlag1 = d.summary >= 7 ? "Y" : "N";
    r.CategoryFlag2 = "N";
    r.CategoryCode = d.code;
    r.CategoryNumberText = static_cast<float>(d.summary);
    r.CategoryFlag3 = "Y";
    r.CategoryFlag4 = " ";
    // What the months before the sample's own left in the count and totals.
    const double k = static_cast<double>(b.categories.size());
    // k is the row's position, read before the row is added. Row 0 starts with a count of 10 and a
    // total of 640; row 1 with 13 and 855.50, and as a charge also with an auxiliary total of
    // 530.41.
    r.CategoryCount = static_cast<float>(10 + 3 * k);
    r.CategoryTotal = 640 + 215.5 * k;
    r.CategoryAuxTotal = d.summary >= 7 && d.summary <= 20 ? Cents(r.CategoryTotal * 0.62) : 0;
    b.categories.push_back(r);
  }
  return b;
}

// What posting a transaction did to the books: the reverse of taking it back out (for a
// payment as near as the past-due branch allows).
void Post(Books& b, const TransactionRecord& t) {
  const float c = t.SummaryCategory;
  const double a = t.Amount;
  const double tax = t.SalesTax;
  const std::string key = CustomerKey(t.CustomerId);
  // A binary search, so the keys must still be in order. If the customer isn't found, the
  // customers stay as they are, but the category totals below are still changed.
  const auto it = std::lower_bound(b.keys.begin(), b.keys.end(), key);
  if (it != b.keys.end() && *it == key) {
    CustomerRecord& r = b.customers[static_cast<std::size_t>(it - b.keys.begin())];
    // Tested before c > 6, which would otherwise take 23 for a charge and add the amount where it
    // has to come off.
    if (c == 23) {
      r.Ytd -= a;
      r.Charges += tax - a;
    } else if (c > 6) {
      r.Charges += a + tax;
    } else {
      r.Payments += a;
      r.Ytd += a;
      // A payment comes wholly off one of the two amounts and is not split. With 310.25 past due,
      // a payment of 100.00 leaves 210.25 past due; one of 310.25 or more leaves PastDue alone and
      // lowers PresentBalance. The outcome depends on earlier payments, so the order of posting
      // counts.
      if (r.PastDue > a) {
        r.PastDue -= a;
      } else {
        r.PresentBalance -= a;
      }
    }
  }
  // Sales tax (21) and finance charges (22) are given no transaction category by
  // MakeTransaction(), so there is nothing to count for them.
  if (c < 21 || c == 23) {
    const auto m = CategoryIndex(t.TransCategory);
    if (m && *m >= 1 && *m <= static_cast<int>(b.categories.size())) {
      TransCategoryRecord& k = b.categories[static_cast<std::size_t>(*m - 1)];
      k.CategoryCount += 1;
      // Rounded at each posting, whereas the summary totals below add up unrounded until the books
      // are closed.
      k.CategoryTotal = Cents(k.CategoryTotal + a);
      k.CategoryAuxTotal = Cents(k.CategoryAuxTotal + t.AuxAmount);
    }
  }
  // Tax on a charge goes to the sales tax category apart from the amount: a charge of 240.00 with
  // 14.40 tax in category 7 adds 240.00 to total 7 and 14.40 to total 21.
  if (tax != 0) b.summary[kSalesTaxCategory].SummaryTotal += tax;
  if (const auto i = CategoryIndex(c); i && SummaryTable::Holds(*i)) b.summary[*i].SummaryTotal += a;
  // An applied credit moves money from category 1 to 23: for 20.00, total 23 goes up by 20.00 and
  // total 1 down by as much.
  if (c == 23) b.summary[1].SummaryTotal -= a;
}

// One transaction of a class in a state (bit 0 posted, bit 1 billed, bit 2 deleted); the
// variant picks the category within the class and u (0 to 1) the size of the amount.
TransactionRecord MakeTransaction(Class cls, int state, int variant, const CustomerRecord& customer,
                                  int month, int day, double u) {
  TransactionRecord t;
  t.CustomerId = customer.Id;
  // Year, month and day in that order, then two blanks. Comparing such texts as strings puts them
  // in date order, which SmallCompany() sorts by.
  t.Date = "88" + Two(month) + Two(day) + "  ";
  // The bits are independent, so all eight mixtures occur: state 5, for example, is posted and
  // deleted but not billed.
  t.Posted = state & 1 ? kFlagHolds : kFlagDoesNotHold;
  t.Billed = state & 2 ? kFlagHolds : kFlagDoesNotHold;
  t.Deleted = state & 4 ? kFlagHolds : kFlagDoesNotHold;
  const bool taxed = customer.TaxExempt != "Y";
  switch (cls) {
    case Class::Payment: {
      // Each fourth variant is a return, in category 5; the others go round categories 1 to 3.
      // Variant 4 gives category 2, variant 6 category 1, and variant 7 a return.
      const bool is_return = variant % 4 == 3;
      t.SummaryCategory = is_return ? 5.0f : static_cast<float>(1 + variant % 3);
      t.TransCategory = is_return ? 7.0f : 1.0f;
      t.Description = is_return ? "Returned goods - credit" : "Payment on account - thank you";
      t.Comment = is_return ? "Restocked" : "Check #" + std::to_string(1000 + variant * 37 + day);
      t.Amount = Cents(is_return ? 12 + u * 80 : 25 + u * 300);
      break;
    }
    case Class::Charge: {
      static const char* const kWhat[] = {"2x4x8 studs, 40 pcs", "Deck screws, 5 lb box",
                                          "Exterior latex, 5 gal", "Floor sander, 1 day",
                                          "Copper pipe 1/2in, 10 ft"};
      // k picks the text, the summary category and the transaction category together. k = 0 gives
      // 7 and 2, and k = 4 gives 11 and 6, matching the rows of kTransCategories.
      const int k = variant % 5;
      t.SummaryCategory = static_cast<float>(7 + k);
      t.TransCategory = static_cast<float>(2 + k);
      t.Description = kWhat[k];
      t.Comment = variant % 2 ? "Delivered" : "";
      t.Amount = Cents(15 + u * 450);
      // Worked out from the amount after rounding. With u = 0.5 the amount is 240.00, the tax
      // 14.40 and the auxiliary amount 148.80.
      t.SalesTax = taxed ? Cents(t.Amount * 0.06) : 0;
      t.AuxAmount = Cents(t.Amount * 0.62);
      break;
    }
    case Class::SalesTax:
      t.SummaryCategory = 21;
      t.Description = "Sales tax adjustment";
      t.Comment = "Tax on prior invoice";
      // The tax itself goes into Amount and not into SalesTax, so it reaches category 21 by the
      // same way as any other amount.
      t.Amount = Cents((20 + u * 300) * 0.06);
      break;
    case Class::FinanceCharge:
      t.SummaryCategory = 22;
      t.Description = "Finance charge on past due";
      // Uses PastDue as it stands when the transaction is made: 310.25 at 0.015 gives 4.65. A
      // customer with nothing past due, or with a rate of 0, is charged the floor of 0.50.
      t.Amount = Cents(std::max(0.5, customer.PastDue * customer.MonthlyFinanceCharge));
      break;
    case Class::AppliedCredit:
      t.SummaryCategory = 23;
      t.TransCategory = 8;
      t.Description = "Credit applied to invoice";
      t.Comment = "Overpayment of last month";
      t.Amount = Cents(5 + u * 45);
      break;
  }
  return t;
}

SampleFile TransactionFile(const std::string& base, const std::vector<TransactionRecord>& records) {
  SampleFile f{DataFile((base + ".TRN").c_str()), {}};
  f.bytes.reserve(records.size() * kTransactionRecordLength);
  // Numbers run from 1 in the order of the vector, so any sorting must be done before this call.
  std::int16_t n = 0;
  for (const auto& t : records) Append(f.bytes, EncodeTransaction(t, ++n));
  return f;
}

// The summary file beside a transaction data file.
SampleFile TransactionSummaryFile(const std::string& base, const std::vector<TransactionRecord>& records) {
  SampleFile f{DataFile((base + ".BSM").c_str()), {}};
  Append(f.bytes, EncodeYtdSummary(TransactionsSummary(records, kYtdTotalCount)));
  return f;
}

// The year-to-date totals: the books' summary totals with the months of the year before.
SampleFile YtdSummaryFile(const SummaryTable& summary) {
  YtdSummaryRecord ytd;
  for (int c = 1; c <= kSummaryCategoryCount; ++c) {
    // The inner rounding gives the total as SUMMARY.CAT holds it, and the outer one rounds the
    // product: a total of 84.15 becomes 231.4125 and then 231.41.
    ytd.YtdTotal[static_cast<std::size_t>(c - 1)] = Cents(Cents(summary[c].SummaryTotal) * 2.75);
  }
  SampleFile f{DataFile("VELM.SUM"), {}};
  Append(f.bytes, EncodeYtdSummary(ytd));
  return f;
}

// The files of the books, after every transaction file has been posted.
void CloseBooks(const Books& b, SampleCompany& company) {
  SampleFile customers{DataFile("CUSTOMER.MAS"), {}};
  customers.bytes.reserve(b.customers.size() * kCustomerRecordLength);
  for (const auto& c : b.customers) Append(customers.bytes, EncodeCustomer(c));
  SampleFile summary{DataFile("SUMMARY.CAT"), {}};
  for (const auto& e : b.summary.entries) {
    // A copy, because the books are const here; YtdSummaryFile() does its own rounding from the
    // unrounded total.
    SummaryCategoryRecord r = e;
    r.SummaryTotal = Cents(r.SummaryTotal);
    Append(summary.bytes, EncodeSummaryCategory(r));
  }
  SampleFile categories{DataFile("TRANS.CAT"), {}};
  for (const auto& k : b.categories) Append(categories.bytes, EncodeTransCategory(k));
  // These files can be made only after posting, yet they go in front of the transaction files
  // already in the company.
  company.insert(company.begin(), {SystemFile(), std::move(customers), std::move(summary),
                                   std::move(categories), YtdSummaryFile(b.summary)});
}

// Long runs of parameters share one type, so the compiler accepts two swapped arguments. Note that
// payments comes before last_payment.
CustomerRecord Customer(const char* id, const char* name, const char* addr1, const char* addr2,
                        const char* city, const char* state, const char* zip, const char* phone,
                        const char* exempt, const char* contact, const char* reference, double charges,
                        double balance, double past_due, double ytd, double payments, double last_payment,
                        const char* paid_on, const char* check, double rate) {
  CustomerRecord r;
  r.Id = id;
  r.Name = name;
  r.Address1 = addr1;
  r.Address2 = addr2;
  r.City = city;
  r.State = state;
  r.Zip = zip;
  r.Telephone = phone;
  r.TaxExempt = exempt;
  r.Charges = charges;
  r.PresentBalance = balance;
  r.PastDue = past_due;
  r.Ytd = ytd;
  r.PaymentDate = paid_on;
  r.CheckNo = check;
  r.LastPayment = last_payment;
  r.MonthlyFinanceCharge = rate;
  r.Spare = " ";
  r.Contact = contact;
  r.Payments = payments;
  r.Reference = reference;
  return r;
}

// SmallCompany() picks from these with a written-in 12, so the number of rows and that constant
// must change together. The rows are varied on purpose of coverage: Ids with spaces, an apostrophe
// or a byte above 0x7F, nothing past due, and one tax-exempt customer with a rate of 0.
std::vector<CustomerRecord> SmallCustomers() {
  return {
      Customer("ACE 100", "Ace Plumbing & Heating", "77 Mill Street", "", "Port Ellis", "ME", "04101",
               "(207) 555-0110", "N", "Frank Dube", "Net 30", 812.40, 1250.00, 310.25, 4120.00, 900.00,
               450.00, "02/26/88", "10452", 0.015),
      Customer("ALDEN", "Alden Marine Supply", "2 Wharf Road", "Suite 4", "Port Ellis", "ME", "04101",
               "(207) 555-0193", "N", "Ruth Alden", "Net 30", 145.10, 388.20, 0, 1890.55, 420.00, 210.00,
               "02/11/88", "3318", 0.015),
      Customer("B J 200", "B & J Contractors", "410 Route 1", "", "Saco", "ME", "04072", "(207) 555-0147",
               "N", "Bill Jordan", "PO required", 2210.00, 3100.75, 845.10, 9870.20, 2500.00, 1250.00,
               "02/29/88", "7781", 0.015),
      Customer("BJORK", "Bj\x94rk Design Studio", "19 Cove Lane", "", "Falmouth", "ME", "04105",
               "(207) 555-0166", "N", "Ingrid Bj\x94rk", "", 96.35, 318.00, 0, 640.00, 150.00, 75.00,
               "01/30/88", "1022", 0.015),
      Customer("CAFE ROUSS", "Caf\x82 Rousseau", "3 Fore Street", "", "Portland", "ME", "04101",
               "(207) 555-0128", "N", "Andr\x82 Rousseau", "Cash or check", 58.90, 285.40, 0, 410.75, 210.00,
               60.00, "02/05/88", "554", 0.015),
      Customer("HARBOR INN", "Harbor Inn", "88 Shore Road", "", "Cape Ellis", "ME", "04107", "(207) 555-0102",
               "N", "Mae Collins", "Net 15", 402.65, 815.30, 125.00, 3300.00, 640.00, 320.00, "02/18/88",
               "20931", 0.015),
      Customer("M\x9aLLER", "M\x81ller Bau", "140 Industrial Way", "Unit 7", "Westbrook", "ME", "04092",
               "(207) 555-0171", "N", "J\x81rgen M\x81ller", "Net 30", 1320.80, 940.00, 0, 5210.40, 1800.00,
               900.00, "02/24/88", "6610", 0.015),
      Customer("O'NEIL 3", "O'Neil Roofing", "9 Birch Hill Road", "", "Gorham", "ME", "04038",
               "(207) 555-0139", "N", "Sean O'Neil", "", 680.00, 455.45, 212.60, 2980.00, 700.00, 350.00,
               "02/02/88", "1187", 0.018),
      Customer("PENA",
               "Pe\xA4"
               "a Landscaping",
               "55 Meadow Drive", "", "Scarborough", "ME", "04074", "(207) 555-0184", "N",
               "Luis Pe\xA4"
               "a",
               "Seasonal terms", 240.00, 610.00, 95.00, 1450.30, 300.00, 150.00, "01/19/88", "402", 0.015),
      Customer("RIDGEWAY", "Ridgeway Builders", "220 Quarry Road", "", "Port Ellis", "ME", "04102",
               "(207) 555-0187", "N", "Dana Whitcomb", "Net 30", 1575.25, 2230.00, 410.00, 7604.15, 2000.00,
               1000.00, "02/27/88", "4411", 0.015),
      Customer("ST MARYS", "St. Mary's Parish Hall", "1 Church Street", "", "Port Ellis", "ME", "04101",
               "(207) 555-0100", "Y", "Fr. Thomas Reid", "Tax exempt #E-2231", 75.00, 0, 0, 325.00, 125.00,
               125.00, "02/08/88", "3005", 0),
      Customer("WHITCOMB", "Whitcomb Electric", "31 Depot Street", "", "Biddeford", "ME", "04005",
               "(207) 555-0158", "N", "Al Whitcomb", "Net 30", 930.70, 725.00, 150.50, 4022.10, 1100.00,
               550.00, "02/22/88", "8129", 0.015),
  };
}

// Names with a hex escape before an "a" are split in two literals, because the "a" would be read
// as another hex digit. An entry may have at most 15 characters, leaving one for the terminator.
// Adding or moving entries changes which names the generator's draws select.
constexpr char kNameParts[][16] = {
    "Garc\xA1"
    "a",
    "M\x81ller",
    "Bj\x94rk",
    "Pe\xA4"
    "a",
    "Fran\x87ois",
    "Harlow",
    "Thibodeau",
    "Lindqvist",
    "Mart\xA1n",
    "Sch\x94n",
    "Nadeau",
    "Kowalski",
    "O'Brien",
    "Desjardins",
    "Caron",
    "Whitaker"};
constexpr char kTrades[][16] = {"Builders",  "Hardware", "Electric", "Plumbing", "Landscaping", "Roofing",
                                "& Sons",    "Marine",   "Painting", "Masonry",  "Carpentry",   "Design"};
constexpr char kStreets[][16] = {"Main Street", "Elm Street", "Shore Road",   "Mill Road",
                                 "Route 1",     "Oak Avenue", "Depot Street", "Pine Lane"};
constexpr char kTowns[][16] = {"Port Ellis", "Portland",  "Saco",     "Biddeford",
                               "Gorham",     "Westbrook", "Falmouth", "Scarborough"};

}  // namespace

SampleCompany SmallCompany() {
  Books books = OpenBooks(SmallCustomers());
  // Every class in each of the eight states, spread over three months and all customers;
  // each month's file in the order of its dates.
  const char* const kFiles[] = {"JAN", "FEB", "MAR"};
  std::vector<TransactionRecord> months[3];
  int j = 0;
  for (int state = 0; state < 8; ++state) {
    for (Class cls : kClasses) {
      // Spreads j, which runs from 0 to 39, over the customers: j = 10 gives 73 % 12, the customer
      // at position 1.
      const auto& customer = books.customers[static_cast<std::size_t>((j * 7 + j / 3) % 12)];
      // 41 is prime and j stays below it, so each transaction gets a different u, from 0 to 1
      // inclusive. For j = 10, 370 % 41 is 1 and u is 0.025.
      const double u = (j * 37 % 41) / 40.0;
      const int month = j % 3;
      // The day stays within 1 to 28, so it exists in each month. For j = 10 the state is 2, the
      // variant 5, the month February and the day 27: a billed payment of 32.50 in category 3.
      months[month].push_back(
          MakeTransaction(cls, state, state + j / 3, customer, month + 1, 1 + j * 11 % 28, u));
      ++j;
    }
  }
  for (auto& m : months) {
    // Done before numbering and posting, which both follow this order. Transactions of the same
    // day stay in the order they were made.
    std::stable_sort(m.begin(), m.end(),
                     [](const TransactionRecord& x, const TransactionRecord& y) { return x.Date < y.Date; });
  }
  SampleCompany company;
  for (int m = 0; m < 3; ++m) {
    // Posting starts once all transactions exist, so the finance charges above were worked out
    // from the customers' opening past-due amounts.
    for (const auto& t : months[m]) {
      if (!IsNotPosted(t)) Post(books, t);
    }
    company.push_back(TransactionFile(kFiles[m], months[m]));
    company.push_back(TransactionSummaryFile(kFiles[m], months[m]));
  }
  CloseBooks(books, company);
  return company;
}

SampleCompany LargeCompany(int count) {
  // A count of 0 is allowed: the loops below don't run, and the company has no customers and an
  // empty transaction file.
  count = std::clamp(count, 0, static_cast<int>(kMostRecords));
  std::mt19937 gen(1988);  // raw output only: the same numbers with every standard library
  // n must not be 0, as it is the divisor. Each call uses up one output of the generator, so a
  // draw added or removed shifts everything drawn after it.
  const auto pick = [&gen](std::uint32_t n) { return static_cast<std::size_t>(gen() % n); };
  const auto money = [&gen](std::uint32_t most_cents) {
    return static_cast<double>(gen() % most_cents) / 100.0;
  };

  std::vector<CustomerRecord> customers;
  customers.reserve(static_cast<std::size_t>(count));
  for (int i = 1; i <= count; ++i) {
    // Every seventh Id is typed with a space inside; the key stays in the same order.
    std::string id = std::to_string(i);
    // Pads the number to five digits: 8 becomes "C00008" and 7 becomes "C 00007". The padding
    // length is unsigned, so the number may not have more than five digits.
    id = (i % 7 == 0 ? "C " : "C") + std::string(5 - id.size(), '0') + id;
    const std::string surname = kNameParts[pick(std::size(kNameParts))];
    CustomerRecord r;
    r.Id = id;
    r.Name = surname + " " + kTrades[pick(std::size(kTrades))];
    r.Address1 = std::to_string(1 + pick(400)) + " " + kStreets[pick(std::size(kStreets))];
    r.City = kTowns[pick(std::size(kTowns))];
    r.State = "ME";
    // Starting at 100 keeps the drawn part at three digits, so the zip always has five.
    r.Zip = "04" + std::to_string(100 + pick(900));
    r.Telephone = "(207) 555-" + std::to_string(1000 + pick(9000));
    r.TaxExempt = pick(20) == 0 ? "Y" : "N";
    r.Charges = money(300000);
    r.PresentBalance = money(500000);
    // About one customer in three has something past due. The second draw is made only for those,
    // so customers don't all use the same number of draws.
    r.PastDue = pick(3) == 0 ? money(100000) : 0;
    r.Payments = money(400000);
    // Built on top of Payments, so the year's figure is never below what was paid.
    r.Ytd = Cents(r.Payments + money(800000));
    r.LastPayment = Cents(r.Payments / 2);
    r.PaymentDate = Two(1 + static_cast<int>(pick(3))) + "/" + Two(1 + static_cast<int>(pick(28))) + "/88";
    r.CheckNo = std::to_string(100 + pick(99000));
    r.MonthlyFinanceCharge = r.TaxExempt == "Y" ? 0 : 0.015;
    r.Spare = " ";
    r.Contact = surname;
    r.Reference = "Net 30";
    customers.push_back(std::move(r));
  }
  Books books = OpenBooks(std::move(customers));

  std::vector<TransactionRecord> bulk;
  bulk.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // Reached only when count is above 0, so the pick has something to choose from. Positions are
    // those after sorting by key.
    const auto& customer = books.customers[pick(static_cast<std::uint32_t>(count))];
    const Class cls = kClasses[i % 5];
    // The class changes with each transaction and the state after every five, so 40 in a row cover
    // each class in each state. For i = 42 the class is sales tax and the state is 0 again.
    const int state = i / 5 % 8;
    const double u = static_cast<double>(gen() % 10001) / 10000.0;
    // The months come in three equal runs: with 100 transactions, i = 33 is still in month 1 and i
    // = 34 is the first of month 2. Days are drawn freely, and the file keeps the order of making.
    bulk.push_back(MakeTransaction(cls, state, static_cast<int>(pick(20)), customer,
                                   1 + i * 3 / std::max(count, 1), 1 + static_cast<int>(pick(28)), u));
    // Posted at once, unlike in SmallCompany(), so a later finance charge for the same customer
    // sees the past-due amount this one left.
    if (!IsNotPosted(bulk.back())) Post(books, bulk.back());
  }
  SampleCompany company;
  company.push_back(TransactionFile("BULK", bulk));
  company.push_back(TransactionSummaryFile("BULK", bulk));
  CloseBooks(books, company);
  return company;
}

// Totals one transaction file by itself, without the books. Unlike Post(), it takes nothing off
// category 1 for an applied credit.
YtdSummaryRecord TransactionsSummary(const std::vector<TransactionRecord>& records, int categories) {
  YtdSummaryRecord s;
  for (const auto& t : records) {
    if (IsNotPosted(t)) continue;
    const auto c = CategoryIndex(t.SummaryCategory);
    // Amounts in categories above the limit are left out, which lets the old sample ask for 22
    // totals in the same record.
    if (c && *c >= 1 && *c <= categories) s.YtdTotal[static_cast<std::size_t>(*c - 1)] += t.Amount;
    // Tax is added whatever the category of the amount, even when that category was left out
    // above.
    s.YtdTotal[kSalesTaxCategory - 1] += t.SalesTax;
  }
  // Rounded once at the end, to clear what adding many doubles leaves behind the cents.
  for (double& v : s.YtdTotal) v = Cents(v);
  return s;
}

std::optional<int> ParseCustomerCount(std::string_view text) {
  // Five characters at most keep n at 99999 or below, so the sum can't overflow an int. Leading
  // zeros count as characters: "00012" gives 12, but "000012" is refused.
  if (text.empty() || text.size() > 5) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n > kMostRecords) return std::nullopt;
  return n;
}

// Stops at the first failure with the reason in error; files written before it stay on disk. On
// success error is not touched.
bool WriteCompany(const std::string& dir, const SampleCompany& company, std::string& error) {
  namespace fs = std::filesystem;
  for (const auto& f : company) {
    const fs::path path = fs::path(dir) / f.path;
    std::error_code ec;
    // A directory that already exists is not an error here, so a company can be written over an
    // earlier one.
    fs::create_directories(path.parent_path(), ec);
    if (ec) {
      error = "cannot make " + path.parent_path().string() + ": " + ec.message();
      return false;
    }
    // Binary mode keeps the bytes as they are; in text mode Windows would put a carriage return
    // before each byte of value 10 and shift the records.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(f.bytes.data(), static_cast<std::streamsize>(f.bytes.size()));
    // Closing before the test brings out errors that appear only when the buffer is flushed. A
    // file that could not be opened fails the same test.
    out.close();
    if (!out) {
      error = "cannot write " + path.string();
      return false;
    }
  }
  return true;
}

}  // namespace velm::sample
