// The transaction data files, one at a time as the operator names them: the five numbers of each
// record from MBF to IEEE (the record keeps its 117 bytes), the old file kept as base.TRO; then
// the summary file beside it, base.BSM, as VELM.SUM is converted, the old one kept as base.BSO.
// Both use the work file base.NEW, emptied before each use.
#include "console/chooser.h"
#include "datafiles/old_layouts.h"
#include "datafiles/record_count.h"
#include "datafiles/transaction_file.h"
#include "datafiles/ytd_summary.h"
#include "upgvelm/conversion.h"

namespace velm {
namespace {

void ConvertTransactionRecords(Upgvelm& u, const FileNames& names, UpgvelmTake take) {
  const long count = RecordCount(u.FileSize, kOldTransactionRecordLength);
  // Told before the layout: a file this long is refused as too long, whichever layout it is in.
  if (count > kMostRecords) {
    u.tell.Refused(Refusal::TooManyRecords, names);
    return;
  }
  // Both layouts are 117 bytes: a file converted before (its backup gone, say) would be garbled
  // if converted again.
  switch (take) {
    case UpgvelmTake::Converted: u.tell.Refused(Refusal::AlreadyCurrent, names); return;
    case UpgvelmTake::Unreadable: u.tell.Refused(Refusal::NotRead, names); return;
    default: break;  // old: converted
  }
  Rebuild rebuild;
  rebuild.names = names;
  rebuild.old_length = kOldTransactionRecordLength;
  rebuild.new_length = kTransactionRecordLength;
  rebuild.blank_old = BlankOldTransactionBytes();
  rebuild.count = count;
  rebuild.convert = Converting(ConvertOldTransaction);
  RebuildFile(u, rebuild);
}

}  // namespace

void ConvertTransactionFile(Upgvelm& u, const std::string& base_name) {
  Kit& kit = u.kit;
  const std::string base = u.DataPathPrefix + base_name;
  const FileNames transactions{TransactionFileName(u.DataPathPrefix, base_name), base + ".NEW", base + ".TRO"};
  if (!kit.FileExists(transactions.file)) {
    u.tell.TransactionFileNotFound(transactions);
    return;
  }
  if (MeasureFile(u, transactions.file) < 0) {
    u.tell.Refused(Refusal::NotRead, transactions);
  } else {
    const UpgvelmTake take = TakeOf(u, FileKind::Transactions, transactions.file);
    if (take == UpgvelmTake::TooShort) return;  // no record: its summary file is not looked at
    ConvertTransactionRecords(u, transactions, take);
  }
  // The summary file has its own size test and backup: it is converted even when the records
  // were refused.
  const FileNames summary{TransactionSummaryFileName(u.DataPathPrefix, base_name), base + ".NEW", base + ".BSO"};
  ConvertSummaryRecord(u, FileKind::TransactionSummary, summary);
}

void ConvertEveryTransactionFile(Upgvelm& u) {
  for (const std::string& base_name : TransactionFileNames(u.kit.Files, u.DataPathPrefix)) {
    ConvertTransactionFile(u, base_name);
  }
}

void ConvertTransactionFiles(Upgvelm& u) {
  for (;;) {
    const ChosenTransactionFile chosen = ChooseTransactionFile(u.kit, u.DataPathPrefix, kUpgvelmChooser);
    if (chosen.escaped) {
      u.kit.Screen.Clear();
      return;
    }
    ConvertTransactionFile(u, chosen.TransactionBaseName);
  }
}

}  // namespace velm
