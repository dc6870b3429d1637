// Which transactions the category tables let UNPOST take back: the rule its record loop and
// its unposting decide by, kept beside the records so that velm-check says it from the same
// functions.
#pragma once

#include "datafiles/transaction_file.h"

namespace velm {

// Whether the category tables can take the transaction: the summary category rounds to 1 to
// 23, a transaction that counts in a transaction category (summary category below 21 or 23)
// names a whole record of TRANS.CAT, and its Amount, SalesTax and AuxAmount are numbers (a NaN
// or an infinity taken out of a total would leave the total no number either).
enum class Takeable { Yes, NoSummaryCategory, NoTransCategory, AmountNotANumber };
Takeable CanTake(const TransactionRecord& t, long trans_category_records);
// Whether the transaction counts in a transaction category.
bool UsesTransCategory(const TransactionRecord& t);

}  // namespace velm
