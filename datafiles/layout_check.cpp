// The content tests of the layouts. The two layouts of one file tell each other apart by the
// numbers: an IEEE number read as MBF (or the other way round) lands on an exponent far outside
// what money, rates and category numbers use, and a record of one length read at the other's
// offsets puts number bytes into texts.
#include "datafiles/layout_check.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <vector>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/old_layouts.h"
#include "datafiles/record_count.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"

namespace velm {
namespace {

bool PlausibleText(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 32; });
}

bool PlausibleTexts(std::initializer_list<const std::string*> texts) {
  return std::all_of(texts.begin(), texts.end(), [](const std::string* t) { return PlausibleText(*t); });
}

// Zero, or an amount or rate of the books: from a hundred-millionth of a cent to ten thousand
// billion.
bool PlausibleAmounts(std::initializer_list<double> amounts) {
  return std::all_of(amounts.begin(), amounts.end(), [](double x) {
    if (x == 0) return true;
    const double a = std::fabs(x);
    return std::isfinite(a) && a >= 1e-10 && a <= 1e13;
  });
}

bool WholeIn(float value, double lowest, double highest) {
  if (!std::isfinite(value)) return false;
  const double v = static_cast<double>(value);
  return v == std::nearbyint(v) && v >= lowest && v <= highest;
}

bool AllSpaces(codec::Bytes rec, std::size_t offset, std::size_t width) {
  return std::all_of(rec.begin() + static_cast<std::ptrdiff_t>(offset),
                     rec.begin() + static_cast<std::ptrdiff_t>(offset + width),
                     [](unsigned char b) { return b == ' '; });
}

bool Plausible(const SystemRecord& r) {
  return PlausibleTexts({&r.CompanyName,     &r.CompanyAddress1,   &r.CompanyAddress2,   &r.CompanyCity,
                         &r.CompanyState,    &r.CompanyZip,        &r.CompanyTelephone,  &r.DataPath,
                         &r.DisplayType,     &r.Option1,           &r.Option2,           &r.DateOrder,
                         &r.CurrencySymbol,  &r.StatementMessage1, &r.StatementMessage2, &r.StatementTitle,
                         &r.PastDueMessage1, &r.PastDueMessage2,   &r.CustomerWord,      &r.CustomerAbbrev,
                         &r.Option3,         &r.SpareText}) &&
         PlausibleAmounts({r.Setting1, r.Setting2, r.Setting3, r.Setting4, r.Setting5});
}

bool Plausible(const CustomerRecord& r) {
  return PlausibleTexts({&r.Id, &r.Name, &r.Address1, &r.Address2, &r.City, &r.State, &r.Zip, &r.Telephone,
                         &r.TaxExempt, &r.PaymentDate, &r.CheckNo, &r.Spare, &r.Contact, &r.Reference}) &&
         PlausibleAmounts({r.Charges, r.PresentBalance, r.PastDue, r.Ytd, r.LastPayment,
                           r.MonthlyFinanceCharge, r.Payments});
}

bool Plausible(const TransCategoryRecord& r, codec::Bytes rec) {
  return PlausibleTexts({&r.CategoryName, &r.CategoryFlag1, &r.CategoryFlag2, &r.CategoryCode,
                         &r.CategoryFlag3, &r.CategoryFlag4}) &&
         PlausibleText(codec::GetText(rec, 52, 3)) &&
         PlausibleAmounts({r.CategoryValue, r.CategoryTotal, r.CategoryAuxTotal}) &&
         WholeIn(r.CategoryCount, 0, 1e7);
}

bool Plausible(const TransactionRecord& r) {
  return PlausibleTexts(
             {&r.CustomerId, &r.Date, &r.Description, &r.Comment, &r.Posted, &r.Billed, &r.Deleted}) &&
         PlausibleAmounts({r.Amount, r.SalesTax, r.AuxAmount}) &&
         WholeIn(r.SummaryCategory, 1, kSummaryCategoryCount) &&
         WholeIn(r.TransCategory, 0, static_cast<double>(kMostRecords));
}

// The fits among the view's first whole records; -1 when a record could not be read.
long CountFits(DosFile& file, long records, std::size_t length, bool (*fits)(codec::Bytes)) {
  std::vector<unsigned char> rec(length);
  long n_fit = 0;
  for (long n = 1; n <= records; ++n) {
    if (file.ReadRecord(n, rec) != length) return -1;
    if (fits(rec)) ++n_fit;
  }
  return n_fit;
}

}  // namespace

bool FitsSystemRecord(codec::Bytes rec) { return Plausible(DecodeSystemRecord(rec)); }
bool FitsOldSystemRecord(codec::Bytes rec) { return Plausible(DecodeOldSystemRecord(rec)); }
// 3.00 writes its Filler as spaces, always.
bool FitsCustomer(codec::Bytes rec) { return Plausible(DecodeCustomer(rec)) && AllSpaces(rec, 278, 24); }
bool FitsOldCustomer(codec::Bytes rec) { return Plausible(DecodeOldCustomer(rec)); }
bool FitsTransCategory(codec::Bytes rec) {
  return Plausible(DecodeTransCategory(rec), rec) && AllSpaces(rec, 77, 124);
}
bool FitsOldTransCategory(codec::Bytes rec) { return Plausible(DecodeOldTransCategory(rec), rec); }
// The same bytes either way: only the total tells, an IEEE number read as MBF (or the other way
// round) landing far outside what money uses; a total of zero fits both.
bool FitsSummaryCategory(codec::Bytes rec) {
  const SummaryCategoryRecord r = DecodeSummaryCategory(rec);
  return PlausibleTexts({&r.SummaryName, &r.SummaryFlag}) && PlausibleAmounts({r.SummaryTotal});
}
bool FitsOldSummaryCategory(codec::Bytes rec) {
  const SummaryCategoryRecord r = DecodeOldSummaryCategory(rec);
  return PlausibleTexts({&r.SummaryName, &r.SummaryFlag}) && PlausibleAmounts({r.SummaryTotal});
}
bool FitsTransaction(codec::Bytes rec) { return Plausible(DecodeTransaction(rec)); }
bool FitsOldTransaction(codec::Bytes rec) { return Plausible(DecodeOldTransaction(rec)); }

LayoutVerdict JudgeLayout(DosFile& file, std::int64_t length, const LayoutViews& views) {
  const auto whole = [length](std::size_t record_length) {
    return static_cast<long>(std::min<std::int64_t>(
        std::max<std::int64_t>(length, 0) / static_cast<std::int64_t>(record_length), kLayoutSampleRecords));
  };
  const long old_records = whole(views.old_length);
  const long new_records = whole(views.new_length);
  const long old_fits = CountFits(file, old_records, views.old_length, views.fits_old);
  const long new_fits = CountFits(file, new_records, views.new_length, views.fits_new);
  if (old_fits < 0 || new_fits < 0) return LayoutVerdict::Unreadable;
  const auto share = [](long fits, long records) {
    return records > 0 ? static_cast<double>(fits) / static_cast<double>(records) : 0.0;
  };
  const double old_share = share(old_fits, old_records);
  const double new_share = share(new_fits, new_records);
  if (new_fits > 0 && new_share > old_share) return LayoutVerdict::Current;
  if (old_fits > 0 && old_share > new_share) return LayoutVerdict::Old;
  return LayoutVerdict::Unclear;
}

}  // namespace velm
