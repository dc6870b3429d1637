// The records of the versions before 3.00 as the old package wrote them, from the values of the
// 3.00 records: for laying out an old company and for the tests' fixtures. Texts are cut to the
// old widths; numbers go into MBF through a chosen rule: the double exactly, or (as the old
// package's own decimal arithmetic held it) the decimal value rounded to MBF's 55 bits.
#pragma once

#include <cstdint>
#include <string_view>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/old_layouts.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"
#include "datafiles/ytd_summary.h"
#include "tools/mbf_encoder.h"

namespace velm::sample {

using MbfRule = MbfDouble (*)(double);

// The double's own value (every double fits MBF's longer fraction).
MbfDouble ExactMbf(double value);
// The decimal number of at most six places the double stands for (812.40, 0.015), rounded to a
// 55-bit fraction.
MbfDouble DecimalMbf(double value);
// What a 3.00 file holds after the conversion of DecimalMbf(value): the double nearest to the MBF
// value, an exact half to even (worked out by the hardware's long double arithmetic).
double ConvertedDecimal(double value);

OldSystemBytes EncodeOldSystemRecord(const SystemRecord& rec, MbfRule mbf = ExactMbf);
OldCustomerBytes EncodeOldCustomer(const CustomerRecord& rec, MbfRule mbf = ExactMbf);
OldSummaryCategoryBytes EncodeOldSummaryCategory(const SummaryCategoryRecord& rec, MbfRule mbf = ExactMbf);
// The number text goes in as its three characters.
OldTransCategoryBytes EncodeOldTransCategory(const TransCategoryRecord& rec, std::string_view number_text,
                                             MbfRule mbf = ExactMbf);
OldTransactionBytes EncodeOldTransaction(const TransactionRecord& rec, std::int16_t record_number,
                                         MbfRule mbf = ExactMbf);
// Totals 1 to 22; the 23rd has no place in the old record.
OldYtdSummaryBytes EncodeOldYtdSummary(const YtdSummaryRecord& rec, MbfRule mbf = ExactMbf);

}  // namespace velm::sample
