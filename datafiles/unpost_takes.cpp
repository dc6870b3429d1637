// The rule of the transactions UNPOST can take back.
#include "datafiles/unpost_takes.h"

#include <cmath>
#include <optional>

#include "datafiles/category_files.h"

namespace velm {

// Decides whether one transaction can be taken out of the category totals: the checks run in a
// fixed order and the first to fail gives the answer.
bool UsesTransCategory(const TransactionRecord& t) {
  return t.SummaryCategory < 21.0f || t.SummaryCategory == 23.0f;
}

Takeable CanTake(const TransactionRecord& t, long trans_category_records) {
  const std::optional<int> i = CategoryIndex(t.SummaryCategory);
  if (!i || !SummaryTable::Holds(*i)) return Takeable::NoSummaryCategory;
  // Summary categories 21 and 22 skip this check, so whatever TransCategory holds there cannot
  // refuse them.
  if (UsesTransCategory(t)) {
    const std::optional<int> m = CategoryIndex(t.TransCategory);
    if (!m || *m < 1 || *m > trans_category_records) return Takeable::NoTransCategory;
  }
  if (!std::isfinite(t.Amount) || !std::isfinite(t.SalesTax) || !std::isfinite(t.AuxAmount))
    return Takeable::AmountNotANumber;
  return Takeable::Yes;
}

}  // namespace velm
