// What the books' values mean, computed in one place for every tool that shows them (the
// export's CSV, JSON and SQLite, the report): an amount as the screens show it and in cents,
// the Total Account the customer screen adds up, the transaction flags in the sense a person
// reads them, dates in ISO 8601 and category numbers as the programs round them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "datafiles/customer_file.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"
#include "tools/books/fields.h"

namespace velm::books {

// The amount with two decimals and a decimal point, as the screens' masks round it (the
// nearest of the two-decimal values, an exact half to the even one): "1437.42", "-5.00".
// Empty for a value the screens show no cents of: not a number, infinite, or 1e15 and beyond.
std::string AmountAsShown(double amount);
// The same amount in whole cents (143742); empty where AmountAsShown is.
std::optional<std::int64_t> CentsAsShown(double amount);
// The same two, written into `out` (room for kAmountTextSize characters) for a writer that
// makes many: the length written, 0 where AmountAsShown is empty.
inline constexpr std::size_t kAmountTextSize = 40;
std::size_t AmountAsShownTo(double amount, char* out);
// Whole cents as an amount with two decimals ("-5.00", "1437.42"), written into `out` (room for
// kAmountTextSize characters); the length written.
std::size_t CentsText(std::int64_t cents, char* out);

// "15. Total Account": Charges + PresentBalance + PastDue, added in that order.
double TotalAccountOf(const CustomerRecord& customer);

// The flags as a person reads them. A transaction is posted unless Posted is "1", billed
// exactly when Billed is "0", deleted exactly when Deleted is "0" (as UNPOST decides).
bool IsPosted(const TransactionRecord& t);
bool IsBilledAsRead(const TransactionRecord& t);
bool IsDeletedAsRead(const TransactionRecord& t);
// TaxExempt: "Y" (or "y") exempt, "N" (or "n") not; nothing for any other character, which
// these programs carry without a meaning.
std::optional<bool> IsTaxExempt(std::string_view stored);
// The state of a transaction's flag, by the field's name ("Posted", "Billed", "Deleted").
bool FlagStateHolds(const TransactionRecord& t, std::string_view field);

// Whether VELM.SYS has dates typed month first (DateOrder "A").
bool MonthFirst(const SystemRecord& sys);
// A date field as YYYY-MM-DD, read as its Meaning says (a transaction's Date, or a date typed
// in the company's date order); empty when it is no date of the calendar.
std::string IsoDate(Meaning how, std::string_view stored, bool month_first);
// A transaction's Date as YYYY-MM-DD; empty when its first six characters are no date.
std::string TransactionDateIso(const TransactionRecord& t);
// A customer's PaymentDate as YYYY-MM-DD, read in the company's date order; empty when it is
// no date.
std::string PaymentDateIso(const CustomerRecord& c, bool month_first);

// A category number as the programs use it: rounded to the nearest whole number, halves to
// even; empty when the stored value is no number or beyond a 16-bit integer.
std::optional<int> CategoryNumber(float stored);

// What a summary category number stands for in UNPOST's rules: "payment" (1 to 6), "charge"
// (7 to 20, 22), "sales tax" (21), "applied credit" (23); empty outside 1 to 23.
std::string_view SummaryCategoryRole(int category);

}  // namespace velm::books
