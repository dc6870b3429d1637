// The layout decisions, file kind by file kind.
#include "tools/books/layouts.h"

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

Layout Judged(DosFile& file, std::int64_t length, const LayoutViews& views) {
  return FromVerdict(JudgeLayout(file, length, views));
}

// The rules of UPGVELM's steps, each deciding whether its file needs converting.
Layout UpgvelmLayout(FileKind kind, DosFile& file, std::int64_t length) {
  switch (kind) {
    case FileKind::System: {
      // 386 bytes, or longer with a plain 3.00 record in front (the other programs take that as
      // it is); 168 bytes up to any other size are an old file.
      if (length < static_cast<std::int64_t>(kOldSystemRecordLength)) return Layout::Unclear;
      if (length == static_cast<std::int64_t>(kSystemRecordLength)) return Layout::Current;
      if (length > static_cast<std::int64_t>(kSystemRecordLength) &&
          Judged(file, length, {kOldSystemRecordLength, kSystemRecordLength, FitsOldSystemRecord, FitsSystemRecord}) ==
              Layout::Current) {
        return Layout::Current;
      }
      return Layout::Old;
    }
    case FileKind::Customers: {
      // A whole number of 3.00 records is converted, but where it is a whole number of old
      // records too (62,514 bytes) the records tell; anything else is old.
      constexpr auto kNew = static_cast<std::int64_t>(kCustomerRecordLength);
      constexpr auto kOld = static_cast<std::int64_t>(kOldCustomerRecordLength);
      if (length % kNew != 0) return Layout::Old;
      if (length == 0 || length % kOld != 0) return Layout::Current;
      return Judged(file, length, {kOldCustomerRecordLength, kCustomerRecordLength, FitsOldCustomer, FitsCustomer}) ==
                     Layout::Old
                 ? Layout::Old
                 : Layout::Current;
    }
    case FileKind::TransCategories: {
      // Up to 5 bytes past a whole number of 3.00 records is "probably converted": UPGVELM asks,
      // and refuses records that are plainly 3.00 ones; any other size is old.
      if (length % static_cast<std::int64_t>(kTransCategoryRecordLength) >= 6) return Layout::Old;
      if (length == 0) return Layout::Current;
      return Judged(file, length, {kOldTransCategoryRecordLength, kTransCategoryRecordLength, FitsOldTransCategory,
                                   FitsTransCategory});
    }
    case FileKind::SummaryCategories:
      // 22 old categories become 23; the records keep their size.
      return length >= static_cast<std::int64_t>(kSummaryCategoryCount * kSummaryCategoryRecordLength) ? Layout::Current
                                                                                                      : Layout::Old;
    case FileKind::YtdSummary:
      return length >= 177 ? Layout::Current : Layout::Old;  // one record: 176 bytes before 3.00, 205 in it
    case FileKind::TransactionSummary:
      return length >= 178 ? Layout::Current : Layout::Old;  // a ".BSM" of 177 bytes is still converted
    case FileKind::Transactions:
      // 117-byte records either way: only the numbers tell, and what is not plainly 3.00 is
      // converted.
      if (length < static_cast<std::int64_t>(kTransactionRecordLength)) return Layout::Unclear;
      return Judged(file, length, {kOldTransactionRecordLength, kTransactionRecordLength, FitsOldTransaction,
                                   FitsTransaction}) == Layout::Current
                 ? Layout::Current
                 : Layout::Old;
  }
  return Layout::Unclear;
}

// What the first records tell, for the files whose layouts a content test tells apart.
Layout ContentLayout(FileKind kind, DosFile& file, std::int64_t length) {
  switch (kind) {
    case FileKind::System:
      return Judged(file, length, {kOldSystemRecordLength, kSystemRecordLength, FitsOldSystemRecord, FitsSystemRecord});
    case FileKind::Customers:
      return Judged(file, length, {kOldCustomerRecordLength, kCustomerRecordLength, FitsOldCustomer, FitsCustomer});
    case FileKind::TransCategories:
      return Judged(file, length, {kOldTransCategoryRecordLength, kTransCategoryRecordLength, FitsOldTransCategory,
                                   FitsTransCategory});
    case FileKind::Transactions:
      return Judged(file, length, {kOldTransactionRecordLength, kTransactionRecordLength, FitsOldTransaction,
                                   FitsTransaction});
    default:
      return Layout::Unclear;  // no test tells MBF totals from IEEE ones
  }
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
  const Layout upgvelm = UpgvelmLayout(kind, file, length);
  const Layout content = length > 0 ? ContentLayout(kind, file, length) : Layout::Unclear;
  if (content == Layout::Unclear) {
    // A transaction file the records do not tell is read as the other programs read it.
    return {kind == FileKind::Transactions ? Layout::Unclear : upgvelm, upgvelm, false};
  }
  return {content, upgvelm, upgvelm != Layout::Unclear && upgvelm != content};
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
