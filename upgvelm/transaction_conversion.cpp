// The transaction data files, one at a time as the operator names them: the five numbers of each
// record from MBF to IEEE (the record keeps its 117 bytes), the old file kept as base.TRO; and
// the summary file beside it, base.BSM, as VELM.SUM is converted, the old one kept as base.BSO.
// The two are converted both or neither: every name the pair needs is checked before either is
// built, both are built (in base.NEW and base.BSN, the latter on the disk) before either is
// swapped, and the two swaps are made with the termination signals held back; a summary file
// that cannot follow its records puts the records back. A kill between the two swaps leaves the
// summary file's work file whole, and the next start completes its swap.
#include <algorithm>
#include <memory>

#include "console/chooser.h"
#include "datafiles/old_layouts.h"
#include "datafiles/record_count.h"
#include "datafiles/transaction_file.h"
#include "datafiles/ytd_summary.h"
#include "platform/dos_names.h"
#include "platform/signal_deferral.h"
#include "upgvelm/conversion.h"
#include "upgvelm/upgvelm.h"

namespace velm {
namespace {

// What the other file of the pair is told as when one is left: its name and the line that says so.
struct Partner {
  std::string file, left;
};

Partner LeftWith(const std::string& file) {
  return file.empty() ? Partner{} : Partner{file, file + " Has Not Been Converted Either."};
}

enum class RecordsOutcome {
  Convert,         // the records are to be converted: the rebuild is set
  AlreadyCurrent,  // they were in the 3.00 layout before: refused as such, the summary file goes on
  Refused,         // left in the old layout: so is the summary file
  NoRecord,        // nothing to convert: the summary file is not looked at
};

// Whether the step takes `file`, measured first, as `take`; a file that cannot be measured is not.
bool TakenAs(Upgvelm& u, FileKind kind, const std::string& file, LayoutUpgvelmTakes take) {
  u.kit.ErrFlag = kFalse;
  return MeasureFile(u, file) >= 0 && TakeOf(u, kind, file) == take;
}

// The line a transaction file in the 3.00 layout already is refused with where its summary file
// is still an old one, which the step goes on to convert; "" otherwise.
std::string SummaryFollows(Upgvelm& u, const std::string& summary) {
  if (summary.empty()) return "";
  const bool old = TakenAs(u, FileKind::TransactionSummary, summary, LayoutUpgvelmTakes::Old);
  u.kit.ErrFlag = kFalse;
  return old ? summary + " Beside It Is Still Old: It Is Converted Now." : "";
}

RecordsOutcome PlanTransactionRecords(Upgvelm& u, const FileNames& names, const Partner& summary,
                                      Rebuild& rebuild) {
  Kit& kit = u.kit;
  const RefusalMore left{"", summary.left, summary.file};
  if (!Measured(u, names, summary.left, summary.file)) return RecordsOutcome::Refused;
  const LayoutUpgvelmTakes take = TakeOf(u, FileKind::Transactions, names.file);
  if (take == LayoutUpgvelmTakes::TooShort) return RecordsOutcome::NoRecord;
  const long count = RecordCount(u.FileSize, kOldTransactionRecordLength);
  // Told before the layout: a file this long is refused as too long, whichever layout it is in.
  if (count > kMostRecords) {
    u.tell.Refused(Refusal::TooManyRecords, names, left);
    return RecordsOutcome::Refused;
  }
  // Both layouts are 117 bytes: a file converted before (its backup gone, say) would be garbled
  // if converted again.
  switch (take) {
    case LayoutUpgvelmTakes::Converted:
      u.tell.Refused(Refusal::AlreadyCurrent, names, {"", SummaryFollows(u, summary.file), ""});
      return RecordsOutcome::AlreadyCurrent;
    case LayoutUpgvelmTakes::Unreadable:
      u.tell.Refused(Refusal::NotRead, names, {kit.ErrReason(), summary.left, summary.file});
      return RecordsOutcome::Refused;
    case LayoutUpgvelmTakes::AskOperator:
      // Records that fit neither layout plainly are converted only on the operator's word.
      if (!u.tell.ConvertUnclearTransactions(u, names, left)) return RecordsOutcome::Refused;
      break;
    default: break;  // old: converted
  }
  rebuild = RecordsRebuild(names, BlankOldTransactionBytes(), count, ConvertOldTransaction);
  rebuild.also = summary.left;
  rebuild.also_file = summary.file;
  return RecordsOutcome::Convert;
}

// Puts the old records back in the file's place after their conversion was swapped in: the
// backup renamed over the converted file, under the mark of a change.
bool PutRecordsBack(Upgvelm& u, const FileNames& names) {
  Kit& kit = u.kit;
  const BooksChange change(kit.books_claim);
  if (!change.Marked() || !kit.files.Replace(names.backup, names.file)) return false;
  kit.files.SyncDirectory(names.file);
  return true;
}

// Converts the records and, where `summary` is given, their summary file: both or neither.
void ConvertPair(Upgvelm& u, const Rebuild& records, const std::optional<Rebuild>& summary) {
  // Every name either needs, before anything is built.
  if (!ReadyToBuild(u, records) || (summary && !ReadyToBuild(u, *summary))) return;
  std::optional<BuiltFile> records_built = BuildWorkFile(u, records);
  if (!records_built) return;
  std::optional<BuiltFile> summary_built;
  if (summary) {
    summary_built = BuildWorkFile(u, *summary, &records_built);
    if (!summary_built) return;
    // Its bytes on the disk before the records' swap: a stop between the two swaps leaves the
    // next start a whole work file to complete the pair with.
    if (!summary_built->work->Flush()) {
      summary_built.reset();
      records_built.reset();
      u.tell.Refused(Refusal::WorkNotWritten, summary->names, {"", summary->also, summary->also_file});
      return;
    }
  }
  ReplaceResult records_result = ReplaceResult::NotReplaced;
  ReplaceResult summary_result = ReplaceResult::NotReplaced;
  bool put_back = false;
  {
    // A termination signal waits until the pair stands in one layout; nothing here waits for
    // the operator.
    const SignalDeferral hold;
    records_result = SwapBuiltFile(u, std::move(*records_built));
    if (Swapped(records_result) && summary_built) {
      summary_result = SwapBuiltFile(u, std::move(*summary_built));
      if (!Swapped(summary_result)) put_back = PutRecordsBack(u, records.names);
    }
    summary_built.reset();  // unswapped, its work file goes
  }
  if (!Swapped(records_result) || !summary) {
    TellSwap(u, records, records_result);
    return;
  }
  if (Swapped(summary_result)) {
    TellSwap(u, records, records_result);
    TellSwap(u, *summary, summary_result);
  } else if (put_back) {
    TellSwap(u, *summary, summary_result);  // its last line says the records stay old too
  } else {
    // The records are converted and stay so; their summary file is the next run's.
    TellSwap(u, records, records_result);
    u.tell.Refused(Refusal::PartnerConverted, summary->names, {records.names.file, "", ""});
  }
}

// The base names of the data folder that a summary file's work file stands under.
std::vector<std::string> BasesWithSummaryWork(Upgvelm& u) {
  DosFiles& files = u.kit.files;
  const std::string& prefix = u.DataPathPrefix;
  std::vector<std::string> bases;
  if (files.CheckName(prefix) || files.Exists(DataFolderName(prefix)).Missing()) return bases;
  const std::string ending = RebuiltFileOf(Rebuilt::TransactionSummary).work;
  // A data path without its last backslash ("DATA") leads every name of the folder.
  const std::string_view lead = DataNameLead(prefix);
  for (const std::string& name : files.List(prefix, ending)) {
    if (name.size() <= lead.size() + ending.size() || !SameDosName(name.substr(0, lead.size()), lead)) {
      continue;
    }
    bases.push_back(FoldDosCase(name.substr(lead.size(), name.size() - ending.size() - lead.size())));
  }
  return bases;
}

// Whether the pair stands as a stop between its two swaps leaves it: the records in the 3.00
// layout with their old file kept, the summary file still in the old layout.
bool StoppedBetweenSwaps(Upgvelm& u, const FileNames& records, const FileNames& summary) {
  DosFiles& files = u.kit.files;
  if (!files.Exists(records.file).There() || !files.Exists(records.backup).There() ||
      !files.Exists(summary.file).There()) {
    return false;
  }
  return TakenAs(u, FileKind::Transactions, records.file, LayoutUpgvelmTakes::Converted) &&
         TakenAs(u, FileKind::TransactionSummary, summary.file, LayoutUpgvelmTakes::Old);
}

// The summary file's work file, open, when it holds exactly what the conversion of the summary
// file as it stands writes; nothing when it cannot be known to.
std::unique_ptr<DosFile> WholeWorkFile(Upgvelm& u, const Rebuild& r) {
  Kit& kit = u.kit;
  std::vector<unsigned char> expected(r.new_length), held(r.new_length);
  kit.ErrFlag = kFalse;
  auto summary = kit.files.Open(r.names.file, OpenMode::RandomReadOnly);
  if (!summary) return nullptr;
  const bool converted = ConvertFirstRecord(kit, r, *summary, expected);
  summary->Close();
  if (!converted || kit.ErrFlag) return nullptr;
  auto work = kit.files.Open(r.names.work, OpenMode::Existing);
  if (!work) return nullptr;
  const bool whole = work->Length() == static_cast<std::int64_t>(held.size()) &&
                     work->ReadRecord(1, held) == held.size() && !kit.ErrFlag && held == expected;
  if (whole) return work;
  work->Close();
  return nullptr;
}

// Completes the swap of the summary file of `base` where a stop between the pair's swaps left it,
// with the work file the conversion built; tells what was done, or why the pair is left.
void CompleteStoppedPair(Upgvelm& u, const std::string& base) {
  const FileNames records = NamesOf(Rebuilt::Transactions, u.DataPathPrefix, base);
  const FileNames summary = NamesOf(Rebuilt::TransactionSummary, u.DataPathPrefix, base);
  if (!StoppedBetweenSwaps(u, records, summary)) return;  // any other work file is the next step's
  const auto leave = [&](const std::string& why) {
    u.pairs_left.push_back(summary.file);
    u.tell.StoppedPair(records, summary, why);
  };
  if (BackupIsFree(u.kit.files, summary.file, summary.backup) != BackupState::Free) {
    return leave(summary.backup + " Already Exists: Move It Away First.");
  }
  Rebuild r = SummaryRecordRebuild(summary);
  std::unique_ptr<DosFile> work = WholeWorkFile(u, r);
  u.kit.ErrFlag = kFalse;
  if (!work) return leave("Its Work File " + summary.work + " Cannot Be Known To Be Whole.");
  ReplaceResult result = ReplaceResult::NotReplaced;
  {
    const SignalDeferral hold;  // as the conversion's own swap
    auto pending = std::make_unique<PendingWorkFile>(u.kit.files, summary.work);
    result = SwapBuiltFile(u, {std::move(pending), std::move(work), PlanOf(r)});
  }
  r.also = records.file + " Is Converted: Option 5 Converts " + summary.file + ".";
  if (!TellSwap(u, r, result)) {
    u.pairs_left.push_back(summary.file);
    return;
  }
  u.tell.StoppedPair(records, summary, "");
}

}  // namespace

void CompleteStoppedPairs(Upgvelm& u) {
  for (const std::string& base : BasesWithSummaryWork(u)) CompleteStoppedPair(u, base);
}

void ConvertTransactionFile(Upgvelm& u, const std::string& base_name) {
  Kit& kit = u.kit;
  const FileNames transactions = NamesOf(Rebuilt::Transactions, u.DataPathPrefix, base_name);
  const FileNames summary = NamesOf(Rebuilt::TransactionSummary, u.DataPathPrefix, base_name);
  const Existence summary_found = kit.files.Exists(summary.file);
  const Partner summary_left = LeftWith(summary_found.Missing() ? "" : summary.file);
  const Partner records_left = LeftWith(transactions.file);
  if (summary_found.Unreadable() && kit.files.Exists(transactions.file).There()) {
    // A summary file that cannot be read could not follow its records: neither is converted.
    u.tell.Refused(Refusal::NotRead, summary, {summary_found.reason, records_left.left, records_left.file});
    return;
  }
  const Existence found = kit.ExistenceTest(transactions.file);
  if (found.Missing()) {
    u.tell.TransactionFileNotFound(transactions);
    return;
  }
  if (found.Unreadable()) {
    u.tell.Refused(Refusal::NotRead, transactions, {found.reason, summary_left.left, summary_left.file});
    return;
  }
  Rebuild records;
  switch (PlanTransactionRecords(u, transactions, summary_left, records)) {
    case RecordsOutcome::AlreadyCurrent:
      ConvertSummaryRecord(u, FileKind::TransactionSummary, summary);
      return;
    case RecordsOutcome::Refused:
    case RecordsOutcome::NoRecord: return;
    case RecordsOutcome::Convert: break;
  }
  if (summary_found.Missing()) {
    ConvertPair(u, records, std::nullopt);
    return;
  }
  // The summary file is measured before either is touched; one in 3.00 already is told after the
  // records are converted.
  if (!Measured(u, summary, records_left.left, records_left.file)) return;
  if (TakeOf(u, FileKind::TransactionSummary, summary.file) == LayoutUpgvelmTakes::Converted) {
    records.also = records.also_file = "";  // a refusal of the records leaves nothing else old
    ConvertPair(u, records, std::nullopt);
    u.tell.AlreadyConverted(summary.file, summary.file + " Already Converted.");
    return;
  }
  Rebuild summary_rebuild = SummaryRecordRebuild(summary);
  summary_rebuild.also = records_left.left;
  summary_rebuild.also_file = records_left.file;
  ConvertPair(u, records, summary_rebuild);
}

void ConvertEveryTransactionFile(Upgvelm& u) {
  // A listing that fails is no folder without transaction files: none is converted, and that
  // is told.
  u.kit.ErrFlag = kFalse;
  const std::vector<std::string> bases = TransactionFileNames(u.kit.files, u.DataPathPrefix);
  if (u.kit.ErrFlag) {
    FileNames listing;
    listing.file = u.DataPathPrefix + "*.TRN";
    u.tell.Refused(Refusal::NotRead, listing, {u.kit.ErrReason()});
    return;
  }
  for (const std::string& base_name : bases) {
    // A pair the start left half converted stays as it is: the operator's option 5 converts it.
    const std::string summary = NamesOf(Rebuilt::TransactionSummary, u.DataPathPrefix, base_name).file;
    const auto left = [&summary](const std::string& file) { return SameDosName(file, summary); };
    if (std::any_of(u.pairs_left.begin(), u.pairs_left.end(), left)) continue;
    ConvertTransactionFile(u, base_name);
  }
}

void ConvertTransactionFiles(Upgvelm& u) {
  for (;;) {
    const ChosenTransactionFile chosen = ChooseTransactionFile(u.kit, u.DataPathPrefix, kUpgvelmChooser);
    if (chosen.escaped) {
      u.kit.screen.Clear();
      return;
    }
    ConvertTransactionFile(u, chosen.TransactionBaseName);
  }
}

}  // namespace velm
