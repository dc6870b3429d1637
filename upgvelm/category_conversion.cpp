// The category files: SUMMARY.CAT's 22 old categories get IEEE totals and a 23rd, "APPLIED
// CREDITS", built whole in a work file that then replaces the old file at once (it keeps no
// backup); TRANS.CAT's 77-byte records become 201-byte ones, the old file kept as TRANSCAT.OLD.
#include "console/texts_at.h"
#include "datafiles/category_files.h"
#include "datafiles/old_layouts.h"
#include "datafiles/record_count.h"
#include "upgvelm/conversion.h"
#include "upgvelm/line_input.h"

namespace velm {

// Whether the operator wants the file converted all the same: the question under `first`.
bool AskToConvert(Kit& kit, const std::string& first) {
  kit.screen.Clear();
  PrintAt(kit.screen, {{1, 10, first},
                       {2, 10, "If you havn't converted it, answer 'Y'"},
                       {3, 10, "Do You Want To Convert (Y or N): "}});
  ReadLine(kit);
  kit.CaseText = kit.InputText.substr(0, 1);
  kit.UpperCaseText();
  if (kit.CaseText == "Y") return true;
  kit.screen.Clear();
  return false;
}

// Whether the operator wants a TRANS.CAT converted whose size is (nearly) a whole number of
// 3.00 records.
bool ScreenTeller::ConvertProbablyConverted(Upgvelm&, const FileNames&) {
  return AskToConvert(kit_, "Transaction Category File Probably Converted");
}

// Whether the operator wants a transaction file converted whose records do not show their layout.
bool ScreenTeller::ConvertUnclearTransactions(Upgvelm&, const FileNames& names, const RefusalMore&) {
  return AskToConvert(kit_, names.file + " May Already Be Converted");
}

void ConvertSummaryCategories(Upgvelm& u) {
  const FileNames names = NamesOf(Rebuilt::SummaryCategories, u.DataPathPrefix);
  if (!ThereToConvert(u, names) || !Measured(u, names)) return;
  switch (TakeOf(u, FileKind::SummaryCategories, names.file)) {
    case LayoutUpgvelmTakes::Converted:
      u.tell.AlreadyConverted(names.file, "Summary Categories Already Converted.");
      return;
    case LayoutUpgvelmTakes::CurrentWithPartialRecord:
      RefusePartialRecord(u, names, kSummaryCategoryRecordLength);
      return;
    case LayoutUpgvelmTakes::Unreadable: u.tell.Refused(Refusal::NotRead, names, {u.kit.ErrReason()}); return;
    default: break;  // old: converted
  }
  const SummaryCategoryBytes applied_credits = EncodeSummaryCategory(AppliedCreditsCategory());
  // Records the file lacks read blank.
  Rebuild rebuild = RecordsRebuild(names, BlankOldSummaryCategoryBytes(), kOldSummaryCategoryCount,
                                   ConvertOldSummaryCategory);
  rebuild.rule = BackupRule::NoBackup;
  rebuild.tail = {{applied_credits.begin(), applied_credits.end()}};
  RebuildFile(u, rebuild);  // nothing is shown when it converts
}

void ConvertTransCategories(Upgvelm& u) {
  Kit& kit = u.kit;
  const FileNames names = NamesOf(Rebuilt::TransCategories, u.DataPathPrefix);
  if (!ThereToConvert(u, names) || !Measured(u, names)) return;
  const LayoutUpgvelmTakes take = TakeOf(u, FileKind::TransCategories, names.file);
  if (take == LayoutUpgvelmTakes::CurrentWithPartialRecord) {
    RefusePartialRecord(u, names, kTransCategoryRecordLength);
    return;
  }
  if (take == LayoutUpgvelmTakes::Unreadable) {
    u.tell.Refused(Refusal::NotRead, names, {kit.ErrReason()});
    return;
  }
  if (take == LayoutUpgvelmTakes::AskOperator) {
    if (!u.tell.ConvertProbablyConverted(u, names)) return;
    // Y for records that are plainly 3.00 ones would garble them: read as 77-byte records they
    // convert into nothing meaningful.
    switch (JudgeFile(u, names.file, *ContentViews(FileKind::TransCategories))) {
      case LayoutVerdict::Current: u.tell.Refused(Refusal::AlreadyCurrent, names); return;
      case LayoutVerdict::Unreadable: u.tell.Refused(Refusal::NotRead, names, {kit.ErrReason()}); return;
      case LayoutVerdict::Old:
      case LayoutVerdict::Unclear: break;
    }
  }
  const long count = RecordCount(u.FileSize, kOldTransCategoryRecordLength);
  // A count of 0 gives an empty TRANS.CAT and an empty backup.
  if (!RebuildFile(u, RecordsRebuild(names, BlankOldTransCategoryBytes(), count, ConvertOldTransCategory)))
    return;
  kit.screen.Clear();
  kit.screen.Locate(2, 1);
  kit.screen.Print("Converted Transaction Category File");
}

}  // namespace velm
