// The derived values of the books, from the rules the programs themselves decide by.
#include "tools/books/meaning.h"

#include <charconv>
#include <cmath>

#include "datafiles/category_files.h"
#include "tools/books/text_out.h"

namespace velm::books {

namespace {
// Beyond this the screens write an amount in an exponent form, without cents.
constexpr double kShownLimit = 1e15;
}  // namespace

std::string AmountAsShown(double amount) {
  if (!std::isfinite(amount) || std::fabs(amount) >= kShownLimit) return {};
  char buf[40];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, amount, std::chars_format::fixed, 2);
  if (ec != std::errc()) return {};
  std::string text(buf, end);
  // A value that rounds to zero shows no sign, as on the screens.
  if (text == "-0.00") text.erase(0, 1);
  return text;
}

std::optional<std::int64_t> CentsAsShown(double amount) {
  const std::string text = AmountAsShown(amount);
  if (text.empty()) return std::nullopt;
  std::int64_t cents = 0;
  bool negative = false;
  for (char c : text) {
    if (c == '-') {
      negative = true;
    } else if (c != '.') {
      cents = cents * 10 + (c - '0');
    }
  }
  return negative ? -cents : cents;
}

double TotalAccountOf(const CustomerRecord& customer) { return TotalAccount(customer); }

bool IsPosted(const TransactionRecord& t) { return !IsNotPosted(t); }
bool IsBilledAsRead(const TransactionRecord& t) { return IsBilled(t); }
bool IsDeletedAsRead(const TransactionRecord& t) { return IsDeleted(t); }

std::optional<bool> IsTaxExempt(std::string_view stored) {
  if (stored == "Y" || stored == "y") return true;
  if (stored == "N" || stored == "n") return false;
  return std::nullopt;
}

bool FlagStateHolds(const TransactionRecord& t, std::string_view field) {
  if (field == "Posted") return IsPosted(t);
  if (field == "Billed") return IsBilledAsRead(t);
  return IsDeletedAsRead(t);
}

std::string IsoDate(Meaning how, std::string_view stored, bool month_first) {
  switch (how) {
    case Meaning::Yymmdd: return IsoDateOfYymmdd(stored);
    case Meaning::TypedDate: return IsoDateOfTyped(stored, month_first);
    case Meaning::Plain: break;
  }
  return {};
}

bool MonthFirst(const SystemRecord& sys) { return sys.DateOrder == "A"; }

std::string TransactionDateIso(const TransactionRecord& t) { return IsoDate(Meaning::Yymmdd, t.Date, false); }

std::string PaymentDateIso(const CustomerRecord& c, bool month_first) {
  return IsoDate(Meaning::TypedDate, c.PaymentDate, month_first);
}

std::optional<int> CategoryNumber(float stored) { return CategoryIndex(stored); }

std::string_view SummaryCategoryRole(int category) {
  if (category >= 1 && category <= 6) return "payment";
  if (category == kSalesTaxCategory) return "sales tax";
  if (category == kAppliedCreditsCategory) return "applied credit";
  if (category >= 7 && category <= 22) return "charge";
  return {};
}

}  // namespace velm::books
