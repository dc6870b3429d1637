// The content tests of the layouts. The two layouts of one file tell each other apart by the
// numbers: an IEEE number read as MBF (or the other way round) lands on an exponent far outside
// what money, rates and category numbers use, and a record of one length read at the other's
// offsets puts number bytes into texts.
#include "datafiles/layout_check.h"

#include <algorithm>
#include <cmath>
#include <span>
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

// Zero, or an amount or rate of the books: from a hundred-millionth of a cent to ten thousand
// billion.
bool PlausibleAmount(double x) {
  if (x == 0) return true;
  const double a = std::fabs(x);
  return std::isfinite(a) && a >= 1e-10 && a <= 1e13;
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

// A field of whole numbers and the range its values lie in.
template <class Record>
struct Whole {
  float Record::*member;
  double lowest, highest;
};

// Every field of the layout as the books hold it: texts without control characters (the number
// text too), amounts zero or of the books' size, the whole numbers in their ranges, a Filler all
// spaces (3.00 writes it so, always).
template <class Layout>
bool Fits(const Layout& layout, codec::Bytes rec,
          std::span<const Whole<typename Layout::RecordType>> wholes = {}) {
  using R = typename Layout::RecordType;
  const R r = layout.Decode(rec);
  const auto whole = [&](float R::*member) {
    return std::any_of(wholes.begin(), wholes.end(), [&](const Whole<R>& w) {
      return w.member == member && WholeIn(r.*member, w.lowest, w.highest);
    });
  };
  bool fits = true;
  layout.ForEach(codec::Overloaded{
      [&](const codec::Text<R>& f) { fits = fits && PlausibleText(r.*f.member); },
      [&](const codec::NumberText<R>& f) {
        fits = fits && PlausibleText(codec::GetText(rec, f.offset, f.width));
      },
      [&](const codec::Float64<R>& f) { fits = fits && PlausibleAmount(r.*f.member); },
      [&](const codec::MbfDouble<R>& f) { fits = fits && PlausibleAmount(r.*f.member); },
      [&](const codec::Float32<R>& f) { fits = fits && whole(f.member); },
      [&](const codec::MbfSingle<R>& f) { fits = fits && whole(f.member); },
      [&](const codec::Spaces& f) { fits = fits && AllSpaces(rec, f.offset, f.width); },
      [](const codec::RecordNumber&) {},
  });
  return fits;
}

using K = TransCategoryRecord;
using T = TransactionRecord;
constexpr Whole<K> kCategoryWholes[] = {{&K::CategoryCount, 0, 1e7}};
constexpr Whole<T> kTransactionWholes[] = {{&T::SummaryCategory, 1, kSummaryCategoryCount},
                                           {&T::TransCategory, 0, static_cast<double>(kMostRecords)}};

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

bool FitsSystemRecord(codec::Bytes rec) { return Fits(kSystemLayout, rec); }
bool FitsOldSystemRecord(codec::Bytes rec) { return Fits(kOldSystemLayout, rec); }
bool FitsCustomer(codec::Bytes rec) { return Fits(kCustomerLayout, rec); }
bool FitsOldCustomer(codec::Bytes rec) { return Fits(kOldCustomerLayout, rec); }
bool FitsTransCategory(codec::Bytes rec) { return Fits(kTransCategoryLayout, rec, kCategoryWholes); }
bool FitsOldTransCategory(codec::Bytes rec) { return Fits(kOldTransCategoryLayout, rec, kCategoryWholes); }
// The same bytes either way: only the total tells, an IEEE number read as MBF (or the other way
// round) landing far outside what money uses; a total of zero fits both.
bool FitsSummaryCategory(codec::Bytes rec) { return Fits(kSummaryCategoryLayout, rec); }
bool FitsOldSummaryCategory(codec::Bytes rec) { return Fits(kOldSummaryCategoryLayout, rec); }
bool FitsTransaction(codec::Bytes rec) { return Fits(kTransactionLayout, rec, kTransactionWholes); }
bool FitsOldTransaction(codec::Bytes rec) { return Fits(kOldTransactionLayout, rec, kTransactionWholes); }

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
