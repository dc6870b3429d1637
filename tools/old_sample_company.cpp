// The old sample company, made from the small 3.00 one: its values taken back into the old
// layouts, and the 3.00 files worked out from the same values (each number as the double nearest
// to its MBF value, the fields 3.00 adds at the conversion's values).
#include "tools/old_sample_company.h"

#include <optional>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/old_layouts.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"
#include "datafiles/work_names.h"
#include "datafiles/ytd_summary.h"
#include "tools/old_records.h"

namespace velm::sample {
namespace {

// Makes two companies from one set of books: the files of the old package, and the 3.00 files
// expected once those have been converted. OldBooks() decodes the bytes of SmallCompany() and
// drops what the old layouts have no place for. OldCompany() encodes the result in the old
// layouts, and OldCompanyConverted() encodes the same values in the 3.00 ones. The expected
// numbers come from ConvertedDecimal() and not from decoding the old bytes, so both builders have
// to start from the same books and follow the same number rule.
template <std::size_t N>
std::string Str(const std::array<unsigned char, N>& bytes) {
  return std::string(reinterpret_cast<const char*>(bytes.data()), N);
}
codec::Bytes View(const std::string& s) {
  return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// Hands back a reference into the company, so the company must outlive it; OldBooks() keeps the
// result of SmallCompany() in a local for that reason. A path that isn't there gives a static
// empty string, which the loops stepping by record length read as no records.
const std::string& FileOf(const SampleCompany& company, const std::string& path) {
  for (const auto& f : company) {
    if (f.path == path) return f.bytes;
  }
  static const std::string none;
  return none;
}

std::string Data(const std::string& name) { return std::string(kSampleDataDir) + "/" + name; }

// A text as the old layout keeps it: cut to its old width.
std::string Cut(const std::string& s, std::size_t width) { return s.substr(0, std::min(width, s.size())); }

// The month files the old company keeps, and the number text each transaction category had
// (one of them left-justified, as an older version wrote it, to show it is carried as it is).
constexpr const char* kMonths[] = {"JAN", "FEB"};
constexpr int kOldTransCategories = 7;  // the 3.00 sample's eighth is for applied credits
constexpr const char* kLeftJustified = "5  ";

// The vectors run in parallel: number_texts[k] belongs to categories[k], and months[m] and
// month_summaries[m] to kMonths[m]. Both builders index them that way, so an entry added to one
// needs its partner in the other.
struct Books {
  SystemRecord system;
  std::vector<CustomerRecord> customers;
  std::vector<SummaryCategoryRecord> summary;  // 22
  std::vector<TransCategoryRecord> categories;
  std::vector<std::string> number_texts;
  YtdSummaryRecord ytd;
  std::vector<std::vector<TransactionRecord>> months;
  std::vector<YtdSummaryRecord> month_summaries;
};

Books OldBooks() {
  const SampleCompany current = SmallCompany();
  Books b;
  b.system = DecodeSystemRecord(View(FileOf(current, "VELM.SYS")));
  const std::string& master = FileOf(current, Data("CUSTOMER.MAS"));
  // Reads until less than a whole record is left, so the number of customers follows the small
  // company.
  for (std::size_t at = 0; at + kCustomerRecordLength <= master.size(); at += kCustomerRecordLength) {
    b.customers.push_back(DecodeCustomer(View(master).subspan(at, kCustomerRecordLength)));
  }
  const std::string& summary = FileOf(current, Data("SUMMARY.CAT"));
  // Categories count from 1 and records from 0: category 22 is read at 21 record lengths, and the
  // 23rd record is left behind.
  for (int c = 1; c <= kOldSummaryCategoryCount; ++c) {
    b.summary.push_back(DecodeSummaryCategory(View(summary).subspan(
        static_cast<std::size_t>(c - 1) * kSummaryCategoryRecordLength, kSummaryCategoryRecordLength)));
  }
  const std::string& categories = FileOf(current, Data("TRANS.CAT"));
  for (int k = 0; k < kOldTransCategories; ++k) {
    const TransCategoryRecord r = DecodeTransCategory(
        View(categories)
            .subspan(static_cast<std::size_t>(k) * kTransCategoryRecordLength, kTransCategoryRecordLength));
    // The number is a small whole float, so an exact comparison holds. Summary category 5 belongs
    // to the seventh and last category taken here, which is the one that gets the left-justified
    // text.
    b.number_texts.push_back(r.CategoryNumberText == 5.0f ? kLeftJustified
                                                          : CategoryNumberToText(r.CategoryNumberText));
    b.categories.push_back(r);
  }
  // The year's totals as the 3.00 sample has them, but for applied credits.
  b.ytd = DecodeYtdSummary(View(FileOf(current, Data("VELM.SUM"))));
  b.ytd.YtdTotal[kYtdTotalCount - 1] = 0;
  for (const char* month : kMonths) {
    const std::string& file = FileOf(current, Data(std::string(month) + ".TRN"));
    // CategoryIndex() may give no value; that compares as different from a category number, so
    // such a transaction is kept.
    std::vector<TransactionRecord> records;
    for (std::size_t at = 0; at + kTransactionRecordLength <= file.size(); at += kTransactionRecordLength) {
      TransactionRecord t = DecodeTransaction(View(file).subspan(at, kTransactionRecordLength));
      // No applied credits before 3.00.
      if (CategoryIndex(t.SummaryCategory) != kAppliedCreditsCategory) records.push_back(t);
    }
    // Worked out afresh from the kept records, since the month's own .BSM in the 3.00 sample
    // counts applied credits too. It has to come before the move below, which gives the records
    // away.
    b.month_summaries.push_back(TransactionsSummary(records, kOldYtdTotalCount));
    b.months.push_back(std::move(records));
  }
  return b;
}

// Every number of a record as the conversion leaves it: the double nearest to its MBF value.
void AsConverted(CustomerRecord& r) {
  // Payments is not listed because OldCompanyConverted() sets it to 0 afterwards. The detour
  // through MBF matters: a decimal rounded to 55 bits and then to a double's 53 can end on the
  // neighbour of the double nearest to the decimal itself.
  for (double* v :
       {&r.Charges, &r.PresentBalance, &r.PastDue, &r.Ytd, &r.LastPayment, &r.MonthlyFinanceCharge}) {
    *v = ConvertedDecimal(*v);
  }
}
void AsConverted(TransactionRecord& t) {
  for (double* v : {&t.Amount, &t.SalesTax, &t.AuxAmount}) *v = ConvertedDecimal(*v);
}
void AsConverted(TransCategoryRecord& k) {
  // CategoryCount stays out: it is a small whole number, which neither rounding can alter.
  for (double* v : {&k.CategoryValue, &k.CategoryTotal, &k.CategoryAuxTotal}) *v = ConvertedDecimal(*v);
}
void AsConverted(YtdSummaryRecord& s) {
  for (int i = 0; i < kOldYtdTotalCount; ++i)
    s.YtdTotal[static_cast<std::size_t>(i)] = ConvertedDecimal(s.YtdTotal[static_cast<std::size_t>(i)]);
  // The old record has no place for this total, so there is no MBF value to round and it starts at
  // 0.
  s.YtdTotal[kYtdTotalCount - 1] = 0;
}

}  // namespace

SampleCompany OldCompany() {
  const Books b = OldBooks();
  SampleCompany company;
  // DecimalMbf is named at each encoder call here because the default, ExactMbf, keeps the
  // double's own value and would leave the conversion nothing to round.
  company.push_back({"VELM.SYS", Str(EncodeOldSystemRecord(b.system, DecimalMbf))});
  SampleFile customers{Data("CUSTOMER.MAS"), {}};
  for (const auto& c : b.customers) customers.bytes += Str(EncodeOldCustomer(c, DecimalMbf));
  company.push_back(std::move(customers));
  SampleFile summary{Data("SUMMARY.CAT"), {}};
  for (const auto& s : b.summary) summary.bytes += Str(EncodeOldSummaryCategory(s, DecimalMbf));
  company.push_back(std::move(summary));
  SampleFile categories{Data("TRANS.CAT"), {}};
  for (std::size_t k = 0; k < b.categories.size(); ++k) {
    categories.bytes += Str(EncodeOldTransCategory(b.categories[k], b.number_texts[k], DecimalMbf));
  }
  company.push_back(std::move(categories));
  company.push_back({Data("VELM.SUM"), Str(EncodeOldYtdSummary(b.ytd, DecimalMbf))});
  for (std::size_t m = 0; m < b.months.size(); ++m) {
    SampleFile trn{Data(std::string(kMonths[m]) + ".TRN"), {}};
    // Record numbers start again in each month's file; the increment comes before the call, so the
    // first record gets 1.
    std::int16_t n = 0;
    for (const auto& t : b.months[m]) trn.bytes += Str(EncodeOldTransaction(t, ++n, DecimalMbf));
    company.push_back(std::move(trn));
    company.push_back(
        {Data(std::string(kMonths[m]) + ".BSM"), Str(EncodeOldYtdSummary(b.month_summaries[m], DecimalMbf))});
  }
  return company;
}

namespace {

// The host path UPGVELM keeps a sample file's old bytes under (work_names.h); nothing for
// SUMMARY.CAT, which keeps none.
std::optional<std::string> BackupPathOf(const std::string& path) {
  const std::string data = std::string(kSampleDataDir) + "/";
  const bool in_data = path.rfind(data, 0) == 0;
  const std::string name = in_data ? path.substr(data.size()) : path;
  const std::size_t dot = name.rfind('.');
  for (const RebuiltFile& row : RebuiltFiles()) {
    if (row.in_data != in_data || *row.backup == '\0' || row.which == Rebuilt::PurgedMaster) continue;
    const bool named = row.per_base ? dot != std::string::npos && name.substr(dot) == row.file
                                    : name == row.file;
    if (!named) continue;
    const std::string base = row.per_base ? name.substr(0, dot) : "";
    return (in_data ? data : std::string()) + base + row.backup;
  }
  return std::nullopt;
}

// VELM.SYS as UPGVELM converts it: the texts cut to their new widths, the new settings at
// their first values.
SampleFile ConvertedSystem(const Books& b) {
  SystemRecord sys = b.system;
  sys.CompanyName = Cut(sys.CompanyName, 25);
  sys.CompanyState = Cut(sys.CompanyState, 2);
  sys.CompanyZip = Cut(sys.CompanyZip, 5);
  sys.Setting1 = ConvertedDecimal(sys.Setting1);
  sys.Setting2 = ConvertedDecimal(sys.Setting2);
  sys.DateOrder = "A";
  sys.CurrencySymbol = "$ ";
  sys.StatementMessage1 = "Thank You For Your Business";
  sys.StatementMessage2 = "%";
  sys.StatementTitle = "STATEMENT";
  sys.PastDueMessage1 = "Your Account Is Past Due";
  sys.PastDueMessage2 = "Please Give It Your Attention";
  sys.Setting3 = sys.Setting4 = sys.Setting5 = 0;
  sys.CustomerWord = "CUSTOMER";
  sys.CustomerAbbrev = "CUS";
  sys.Option3 = " ";
  sys.SpareText = "";
  return {"VELM.SYS", Str(EncodeSystemRecord(sys))};
}

SampleFile ConvertedCustomers(const Books& b) {
  SampleFile customers{Data("CUSTOMER.MAS"), {}};
  for (CustomerRecord c : b.customers) {
    c.State = Cut(c.State, 2);
    c.Zip = Cut(c.Zip, 5);
    AsConverted(c);
    c.Contact = "";
    c.Payments = 0;
    c.Reference = "";
    customers.bytes += Str(EncodeCustomer(c));
  }
  return customers;
}

// SUMMARY.CAT with the category the conversion adds after the old ones.
SampleFile ConvertedSummary(const Books& b) {
  SampleFile summary{Data("SUMMARY.CAT"), {}};
  for (SummaryCategoryRecord s : b.summary) {
    s.SummaryTotal = ConvertedDecimal(s.SummaryTotal);
    summary.bytes += Str(EncodeSummaryCategory(s));
  }
  summary.bytes += std::string("APPLIED CREDITS     ") + std::string(8, '\0') + "N";
  return summary;
}

SampleFile ConvertedCategories(const Books& b) {
  SampleFile categories{Data("TRANS.CAT"), {}};
  for (std::size_t k = 0; k < b.categories.size(); ++k) {
    TransCategoryRecord r = b.categories[k];
    AsConverted(r);
    std::string bytes = Str(EncodeTransCategory(r));
    bytes.replace(52, 3, b.number_texts[k]);
    categories.bytes += bytes;
  }
  return categories;
}

// Each month's transaction file and its summary.
void AddConvertedMonths(const Books& b, SampleCompany& company) {
  for (std::size_t m = 0; m < b.months.size(); ++m) {
    SampleFile trn{Data(std::string(kMonths[m]) + ".TRN"), {}};
    std::int16_t n = 0;
    for (TransactionRecord t : b.months[m]) {
      AsConverted(t);
      trn.bytes += Str(EncodeTransaction(t, ++n));
    }
    company.push_back(std::move(trn));
    YtdSummaryRecord s = b.month_summaries[m];
    AsConverted(s);
    company.push_back({Data(std::string(kMonths[m]) + ".BSM"), Str(EncodeYtdSummary(s))});
  }
}

}  // namespace

SampleCompany OldCompanyConverted() {
  const Books b = OldBooks();
  SampleCompany company;
  // The backups: every old file as it was, but SUMMARY.CAT, which keeps none.
  for (const SampleFile& f : OldCompany()) {
    if (const std::optional<std::string> backup = BackupPathOf(f.path)) company.push_back({*backup, f.bytes});
  }
  company.push_back(ConvertedSystem(b));
  company.push_back(ConvertedCustomers(b));
  company.push_back(ConvertedSummary(b));
  company.push_back(ConvertedCategories(b));
  YtdSummaryRecord ytd = b.ytd;
  AsConverted(ytd);
  company.push_back({Data("VELM.SUM"), Str(EncodeYtdSummary(ytd))});
  AddConvertedMonths(b, company);
  return company;
}

}  // namespace velm::sample
