// The layout decisions: what the first records tell, beside what UPGVELM takes the file for.
#include "tools/books/layouts.h"

#include <optional>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/layout_check.h"
#include "datafiles/layout_rules.h"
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

// What UPGVELM's step takes the file for. Records that cannot be read tell nothing here, as
// when none fits either layout.
LayoutUpgvelmTakes TakeOf(FileKind kind, DosFile& file, std::int64_t length) {
  const auto judge = [&file, length](const LayoutViews& views) {
    const LayoutVerdict v = JudgeLayout(file, length, views);
    return v == LayoutVerdict::Unreadable ? LayoutVerdict::Unclear : v;
  };
  return UpgvelmTakes(kind, length, judge);
}

// The layout UPGVELM's step leaves the file in, or converts it from.
Layout UpgvelmLayout(LayoutUpgvelmTakes take, std::int64_t length) {
  switch (take) {
    case LayoutUpgvelmTakes::Converted:
    case LayoutUpgvelmTakes::CurrentWithPartialRecord: return Layout::Current;  // left as it is
    case LayoutUpgvelmTakes::Old: return Layout::Old;
    // The operator's answer decides; an empty TRANS.CAT has no records to be in the wrong one.
    case LayoutUpgvelmTakes::AskOperator: return length == 0 ? Layout::Current : Layout::Unclear;
    case LayoutUpgvelmTakes::TooShort:
    case LayoutUpgvelmTakes::Unreadable: break;
  }
  return Layout::Unclear;
}

// What the first records tell, for the files whose layouts a content test tells apart.
Layout ContentLayout(FileKind kind, DosFile& file, std::int64_t length) {
  const std::optional<LayoutViews> views = ContentViews(kind);
  return views ? FromVerdict(JudgeLayout(file, length, *views)) : Layout::Unclear;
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

LayoutDecision DecideLayout(FileKind kind, DosFile& file, std::int64_t length) {
  const LayoutUpgvelmTakes take = TakeOf(kind, file, length);
  const bool refuses = take == LayoutUpgvelmTakes::CurrentWithPartialRecord;
  const Layout upgvelm = UpgvelmLayout(take, length);
  const Layout content = length > 0 ? ContentLayout(kind, file, length) : Layout::Unclear;
  if (content == Layout::Unclear) {
    // A transaction file the records do not tell is read as the other programs read it.
    return {kind == FileKind::Transactions ? Layout::Unclear : upgvelm, upgvelm, false, refuses};
  }
  return {content, upgvelm, upgvelm != Layout::Unclear && upgvelm != content, refuses};
}

std::string LayoutName(Layout layout) {
  switch (layout) {
    case Layout::Current: return "the 3.00 layout";
    case Layout::Old: return "the layout before 3.00";
    case Layout::Unclear: return "a layout that cannot be told";
  }
  return "";
}

const char* ExportedLayoutText(Layout layout) {
  switch (layout) {
    case Layout::Current: return "3.00";
    case Layout::Old: return "before 3.00";
    case Layout::Unclear: return "unclear, read as 3.00";
  }
  return "unclear, read as 3.00";
}

}  // namespace velm::books
