// The layout rule of UPGVELM's steps, file kind by file kind.
#include "datafiles/layout_rules.h"

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/old_layouts.h"
#include "datafiles/record_count.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"
#include "datafiles/ytd_summary.h"

namespace velm {
namespace {

constexpr auto Bytes(std::size_t n) { return static_cast<std::int64_t>(n); }

// What the records tell; `unclear` where as many fit either layout.
LayoutUpgvelmTakes ByRecords(LayoutVerdict records, LayoutUpgvelmTakes unclear) {
  switch (records) {
    case LayoutVerdict::Current: return LayoutUpgvelmTakes::Converted;
    case LayoutVerdict::Old: return LayoutUpgvelmTakes::Old;
    case LayoutVerdict::Unreadable: return LayoutUpgvelmTakes::Unreadable;
    case LayoutVerdict::Unclear: break;
  }
  return unclear;
}

// A size that says "old": the records have the last word where they are plainly 3.00 ones.
LayoutUpgvelmTakes OldBySize(FileKind kind, const RecordJudge& judge) {
  switch (judge(*ContentViews(kind))) {
    case LayoutVerdict::Current: return LayoutUpgvelmTakes::CurrentWithPartialRecord;
    case LayoutVerdict::Unreadable: return LayoutUpgvelmTakes::Unreadable;
    case LayoutVerdict::Old:
    case LayoutVerdict::Unclear: break;
  }
  return LayoutUpgvelmTakes::Old;
}

LayoutUpgvelmTakes SystemTake(std::int64_t length, const RecordJudge& judge) {
  // 386 bytes, or longer with a plain 3.00 record in front (the other programs take that as it
  // is, and converting it as an old one would garble its data path); 168 bytes up to any other
  // size are an old file.
  if (length < Bytes(kOldSystemRecordLength)) return LayoutUpgvelmTakes::TooShort;
  if (length == Bytes(kSystemRecordLength)) return LayoutUpgvelmTakes::Converted;
  if (length > Bytes(kSystemRecordLength)) {
    switch (judge(*ContentViews(FileKind::System))) {
      case LayoutVerdict::Current: return LayoutUpgvelmTakes::Converted;
      case LayoutVerdict::Unreadable: return LayoutUpgvelmTakes::Unreadable;
      case LayoutVerdict::Old:
      case LayoutVerdict::Unclear: break;
    }
  }
  // Shorter than a 3.00 record: no whole one to judge.
  return LayoutUpgvelmTakes::Old;
}

LayoutUpgvelmTakes CustomersTake(std::int64_t length, const RecordJudge& judge) {
  // A whole number of 3.00 records is a converted master, except where it is a whole number of
  // old records too (62,514 bytes: 302 old customers or 207 new ones): there the records tell.
  if (length % Bytes(kCustomerRecordLength) != 0) return OldBySize(FileKind::Customers, judge);
  if (length == 0 || length % Bytes(kOldCustomerRecordLength) != 0) return LayoutUpgvelmTakes::Converted;
  return ByRecords(judge(*ContentViews(FileKind::Customers)), LayoutUpgvelmTakes::Converted);
}

LayoutUpgvelmTakes TransactionsTake(std::int64_t length, const RecordJudge& judge) {
  // 117-byte records either way: only the numbers tell a file converted before (its backup
  // gone, say). Whole records that fit neither layout plainly (a 3.00 date holding bytes 0) are
  // the operator's to decide: converted by mistake, their IEEE numbers would become garbage. Less
  // than one whole record has nothing to judge, and is old as before.
  if (RecordCount(length, kOldTransactionRecordLength) == 0) return LayoutUpgvelmTakes::TooShort;
  const bool whole_record = length >= Bytes(kOldTransactionRecordLength);
  return ByRecords(judge(*ContentViews(FileKind::Transactions)),
                   whole_record ? LayoutUpgvelmTakes::AskOperator : LayoutUpgvelmTakes::Old);
}

}  // namespace

std::optional<LayoutViews> ContentViews(FileKind kind) {
  switch (kind) {
    case FileKind::System:
      return LayoutViews{kOldSystemRecordLength, kSystemRecordLength, FitsOldSystemRecord, FitsSystemRecord};
    case FileKind::Customers:
      return LayoutViews{kOldCustomerRecordLength, kCustomerRecordLength, FitsOldCustomer, FitsCustomer};
    case FileKind::TransCategories:
      return LayoutViews{kOldTransCategoryRecordLength, kTransCategoryRecordLength, FitsOldTransCategory,
                         FitsTransCategory};
    case FileKind::Transactions:
      return LayoutViews{kOldTransactionRecordLength, kTransactionRecordLength, FitsOldTransaction,
                         FitsTransaction};
    case FileKind::SummaryCategories:
      return LayoutViews{kOldSummaryCategoryRecordLength, kSummaryCategoryRecordLength,
                         FitsOldSummaryCategory, FitsSummaryCategory};
    case FileKind::YtdSummary:
    case FileKind::TransactionSummary: break;
  }
  return std::nullopt;
}

LayoutUpgvelmTakes UpgvelmTakes(FileKind kind, std::int64_t length, const RecordJudge& judge) {
  const auto converted_from = [length](std::int64_t bytes) {
    return length >= bytes ? LayoutUpgvelmTakes::Converted : LayoutUpgvelmTakes::Old;
  };
  switch (kind) {
    case FileKind::System: return SystemTake(length, judge);
    case FileKind::Customers: return CustomersTake(length, judge);
    case FileKind::TransCategories:
      // Up to 5 bytes past a whole number of 3.00 records is "probably converted"; any other
      // size is an old file.
      if (length % Bytes(kTransCategoryRecordLength) < 6) return LayoutUpgvelmTakes::AskOperator;
      return OldBySize(FileKind::TransCategories, judge);
    case FileKind::SummaryCategories:
      // 22 old categories become 23; the records keep their size. Fewer than 23 is an old file,
      // unless the totals are plainly IEEE ones (a 3.00 file cut short in its last record).
      if (length >= Bytes(kSummaryCategoryCount * kSummaryCategoryRecordLength))
        return LayoutUpgvelmTakes::Converted;
      return OldBySize(FileKind::SummaryCategories, judge);
    case FileKind::YtdSummary:
      return converted_from(177);  // one record: 176 bytes before 3.00, 205 in it
    case FileKind::TransactionSummary:
      return converted_from(178);  // a ".BSM" of 177 bytes is still converted
    case FileKind::Transactions: return TransactionsTake(length, judge);
  }
  return LayoutUpgvelmTakes::Old;
}

LayoutProgramsFind LayoutTheProgramsFind(FileKind kind, std::int64_t length, const RecordJudge& judge) {
  switch (UpgvelmTakes(kind, length, judge)) {
    case LayoutUpgvelmTakes::Converted:
    case LayoutUpgvelmTakes::CurrentWithPartialRecord:  // the programs' own rule for a partial record
    case LayoutUpgvelmTakes::TooShort: return LayoutProgramsFind::Current;
    case LayoutUpgvelmTakes::Old: return LayoutProgramsFind::Old;
    case LayoutUpgvelmTakes::Unreadable: return LayoutProgramsFind::Unreadable;
    case LayoutUpgvelmTakes::AskOperator: break;
  }
  // Whole records of the 3.00 length that are no whole number of old ones cannot be an old file.
  const LayoutViews views = *ContentViews(kind);
  const auto whole = [length](std::size_t record_length) { return length % Bytes(record_length) == 0; };
  if (length == 0 || (whole(views.new_length) && !whole(views.old_length)))
    return LayoutProgramsFind::Current;
  switch (judge(views)) {
    case LayoutVerdict::Current: return LayoutProgramsFind::Current;
    case LayoutVerdict::Old: return LayoutProgramsFind::Old;
    case LayoutVerdict::Unreadable: return LayoutProgramsFind::Unreadable;
    case LayoutVerdict::Unclear: break;
  }
  return LayoutProgramsFind::CannotTell;
}

}  // namespace velm
