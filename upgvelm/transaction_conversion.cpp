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

enum class RecordsOutcome {
  Converted,       // the records are now in the 3.00 layout
  AlreadyCurrent,  // they were in it before: refused as such, the summary file goes on
  Refused,         // left in the old layout: so is the summary file
  NoRecord,        // nothing to convert: the summary file is not looked at
};

RecordsOutcome ConvertTransactionRecords(Upgvelm& u, const FileNames& names, const std::string& summary_left,
                                         const std::string& summary_file) {
  Kit& kit = u.kit;
  if (!Measured(u, names, summary_left)) return RecordsOutcome::Refused;
  const LayoutUpgvelmTakes take = TakeOf(u, FileKind::Transactions, names.file);
  if (take == LayoutUpgvelmTakes::TooShort) return RecordsOutcome::NoRecord;
  const long count = RecordCount(u.FileSize, kOldTransactionRecordLength);
  // Told before the layout: a file this long is refused as too long, whichever layout it is in.
  if (count > kMostRecords) {
    u.tell.Refused(Refusal::TooManyRecords, names, {"", summary_left});
    return RecordsOutcome::Refused;
  }
  // Both layouts are 117 bytes: a file converted before (its backup gone, say) would be garbled
  // if converted again.
  switch (take) {
    case LayoutUpgvelmTakes::Converted:
      u.tell.Refused(Refusal::AlreadyCurrent, names);
      return RecordsOutcome::AlreadyCurrent;
    case LayoutUpgvelmTakes::Unreadable:
      u.tell.Refused(Refusal::NotRead, names, {kit.ErrReason(), summary_left});
      return RecordsOutcome::Refused;
    case LayoutUpgvelmTakes::AskOperator:
      // Records that fit neither layout plainly are converted only on the operator's word.
      if (!u.tell.ConvertUnclearTransactions(u, names, {"", summary_left, summary_file})) {
        return RecordsOutcome::Refused;
      }
      break;
    default: break;  // old: converted
  }
  Rebuild rebuild;
  rebuild.names = names;
  rebuild.old_length = kOldTransactionRecordLength;
  rebuild.new_length = kTransactionRecordLength;
  rebuild.blank_old = BlankOldTransactionBytes();
  rebuild.count = count;
  rebuild.convert = Converting(ConvertOldTransaction);
  rebuild.also = summary_left;
  return RebuildFile(u, rebuild) ? RecordsOutcome::Converted : RecordsOutcome::Refused;
}

}  // namespace

void ConvertTransactionFile(Upgvelm& u, const std::string& base_name) {
  Kit& kit = u.kit;
  const FileNames transactions = NamesOf(Rebuilt::Transactions, u.DataPathPrefix, base_name);
  const FileNames summary = NamesOf(Rebuilt::TransactionSummary, u.DataPathPrefix, base_name);
  // The two are converted both or neither: when the records stay old, so does their summary
  // file, and the refusal says so.
  const Existence summary_found = kit.Files.Exists(summary.file);
  const std::string summary_left =
      summary_found.Missing() ? "" : summary.file + " Has Not Been Converted Either.";
  if (summary_found.Unreadable() && kit.Files.Exists(transactions.file).There()) {
    // A summary file that cannot be read could not follow its records: neither is converted.
    u.tell.Refused(Refusal::NotRead, summary,
                   {summary_found.reason, transactions.file + " Has Not Been Converted Either."});
    return;
  }
  const Existence found = kit.ExistenceTest(transactions.file);
  if (found.Missing()) {
    u.tell.TransactionFileNotFound(transactions);
    return;
  }
  if (found.Unreadable()) {
    u.tell.Refused(Refusal::NotRead, transactions, {found.reason, summary_left});
    return;
  }
  const std::string summary_file = summary_found.Missing() ? "" : summary.file;
  switch (ConvertTransactionRecords(u, transactions, summary_left, summary_file)) {
    case RecordsOutcome::Converted:
    case RecordsOutcome::AlreadyCurrent:
      ConvertSummaryRecord(u, FileKind::TransactionSummary, summary);
      return;
    case RecordsOutcome::Refused:
    case RecordsOutcome::NoRecord: return;
  }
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
