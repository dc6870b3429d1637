// The layout decisions, file kind by file kind.
#include "tools/books/layouts.h"

#include <array>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/layout_check.h"
#include "datafiles/old_layouts.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"
#include "datafiles/ytd_summary.h"

namespace velm::books {
namespace {

Layout FromVerdict(LayoutVerdict v) {
  switch (v) {
    case LayoutVerdict::Current: return Layout::Current;
    case LayoutVerdict::Old: return Layout::Old;
    default: return Layout::Unclear;
  }
}

// A file of records of either length: a whole number of one length and not of the other
// tells; anything else is judged by the content.
Layout BySizeThenContent(DosFile& file, std::int64_t length, const LayoutViews& views) {
  if (length == 0) return Layout::Current;  // nothing to convert
  const bool whole_new = length % static_cast<std::int64_t>(views.new_length) == 0;
  const bool whole_old = length % static_cast<std::int64_t>(views.old_length) == 0;
  if (whole_new && !whole_old) return Layout::Current;
  if (whole_old && !whole_new) return Layout::Old;
  return FromVerdict(JudgeLayout(file, length, views));
}

}  // namespace

std::size_t RecordLength(FileKind kind, Layout layout) {
  const bool old = layout == Layout::Old;
  switch (kind) {
    case FileKind::System: return old ? kOldSystemRecordLength : kSystemRecordLength;
    case FileKind::Customers: return old ? kOldCustomerRecordLength : kCustomerRecordLength;
    case FileKind::SummaryCategories: return kSummaryCategoryRecordLength;
    case FileKind::TransCategories: return old ? kOldTransCategoryRecordLength : kTransCategoryRecordLength;
    case FileKind::YtdSummary:
    case FileKind::TransactionSummary: return old ? kOldYtdSummaryRecordLength : kYtdSummaryRecordLength;
    case FileKind::Transactions: return kTransactionRecordLength;
  }
  return 1;
}

Layout DecideLayout(FileKind kind, DosFile& file, std::int64_t length) {
  switch (kind) {
    case FileKind::System: {
      if (length < static_cast<std::int64_t>(kOldSystemRecordLength)) return Layout::Unclear;
      if (length < static_cast<std::int64_t>(kSystemRecordLength)) return Layout::Old;
      if (length == static_cast<std::int64_t>(kSystemRecordLength)) return Layout::Current;
      // Longer than a 3.00 record: the programs take it as one, UPGVELM by its size for an old
      // file; its first bytes tell.
      std::array<unsigned char, kSystemRecordLength> rec{};
      if (file.ReadRecord(1, rec) != rec.size()) return Layout::Unclear;
      if (FitsSystemRecord(rec)) return Layout::Current;
      return FitsOldSystemRecord(codec::Bytes(rec).first(kOldSystemRecordLength)) ? Layout::Old : Layout::Unclear;
    }
    case FileKind::Customers:
      return BySizeThenContent(file, length, {kOldCustomerRecordLength, kCustomerRecordLength, FitsOldCustomer, FitsCustomer});
    case FileKind::TransCategories:
      return BySizeThenContent(file, length,
                               {kOldTransCategoryRecordLength, kTransCategoryRecordLength, FitsOldTransCategory, FitsTransCategory});
    case FileKind::SummaryCategories:
      // 22 old categories become 23; the records keep their size.
      return length >= static_cast<std::int64_t>(kSummaryCategoryCount * kSummaryCategoryRecordLength) ? Layout::Current
                                                                                                      : Layout::Old;
    case FileKind::YtdSummary:
    case FileKind::TransactionSummary:
      // One record: 176 bytes before 3.00, 205 bytes in it.
      return length > static_cast<std::int64_t>(kOldYtdSummaryRecordLength) ? Layout::Current : Layout::Old;
    case FileKind::Transactions:
      if (length < static_cast<std::int64_t>(kTransactionRecordLength)) return Layout::Unclear;
      return FromVerdict(JudgeLayout(file, length, {kOldTransactionRecordLength, kTransactionRecordLength,
                                                    FitsOldTransaction, FitsTransaction}));
  }
  return Layout::Unclear;
}

std::string LayoutName(Layout layout) {
  switch (layout) {
    case Layout::Current: return "the 3.00 layout";
    case Layout::Old: return "the layout before 3.00";
    case Layout::Unclear: return "a layout that cannot be told";
  }
  return "";
}

}  // namespace velm::books
