// The derived values of the books, from the rules the programs themselves decide by.
#include "tools/books/meaning.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "datafiles/category_files.h"
#include "tools/books/text_out.h"

namespace velm::books {

namespace {
// Beyond this the screens write an amount in an exponent form, without cents.
constexpr double kShownLimit = 1e15;

// The cents without going through text, where the product by 100 is plainly not near a half
// cent: its nearest whole number is then the one the exact product rounds to. Near a half (an
// exact half among them), or beyond a double's whole numbers, the decimal text decides.
std::optional<std::int64_t> QuickCents(double amount) {
  const double x = amount * 100.0;
  if (!(std::fabs(x) < 0x1p52)) return std::nullopt;
  // The nearest whole number, halves to even, by the adding that pushes the fraction out of a
  // double (exact below 2^52, in the default rounding mode).
  const double whole = x >= 0 ? (x + 0x1p52) - 0x1p52 : -((0x1p52 - x) - 0x1p52);
  if (std::fabs(std::fabs(x - whole) - 0.5) <= (std::fabs(x) + 1.0) * 0x1p-48) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

std::optional<std::int64_t> CentsOfText(std::string_view text) {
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
}  // namespace

std::size_t CentsText(std::int64_t cents, char* out) {
  const std::uint64_t a =
      cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  std::size_t digits = 3;  // the whole part's one digit at least, and the cents
  for (std::uint64_t rest = a / 1000; rest != 0; rest /= 10) ++digits;
  const std::size_t n = digits + 1 + (cents < 0 ? 1 : 0);
  char* d = out + n;
  std::uint64_t rest = a;
  *--d = static_cast<char>('0' + rest % 10);
  rest /= 10;
  *--d = static_cast<char>('0' + rest % 10);
  rest /= 10;
  *--d = '.';
  do {
    *--d = static_cast<char>('0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (cents < 0) *--d = '-';
  return n;
}

std::size_t AmountAsShownTo(double amount, char* out) {
  if (!std::isfinite(amount) || std::fabs(amount) >= kShownLimit) return 0;
  if (const std::optional<std::int64_t> cents = QuickCents(amount)) return CentsText(*cents, out);
  const auto [end, ec] = std::to_chars(out, out + kAmountTextSize, amount, std::chars_format::fixed, 2);
  if (ec != std::errc()) return 0;
  auto n = static_cast<std::size_t>(end - out);
  // A value that rounds to zero shows no sign, as on the screens.
  if (std::string_view(out, n) == "-0.00") {
    std::memmove(out, out + 1, 4);
    n = 4;
  }
  return n;
}

std::string AmountAsShown(double amount) {
  char buf[kAmountTextSize];
  return std::string(buf, AmountAsShownTo(amount, buf));
}

std::optional<std::int64_t> CentsAsShown(double amount) {
  if (!std::isfinite(amount) || std::fabs(amount) >= kShownLimit) return std::nullopt;
  if (const std::optional<std::int64_t> cents = QuickCents(amount)) return cents;
  return CentsOfText(AmountAsShown(amount));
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
