// UNPOST's main line: an interrupted unposting completed, the start-up checks of the files it
// needs, the choice of the transaction data file and the record loop in which the operator
// picks a record, sees it and confirms.
#include "unpost/unpost.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "console/books_gate.h"
#include "console/chooser.h"
#include "console/layout_gate.h"
#include "console/notice.h"
#include "console/system_gate.h"
#include "console/texts_at.h"
#include "console/trail_gate.h"
#include "datafiles/audit_trail.h"
#include "datafiles/customer_file.h"
#include "datafiles/partial_record.h"
#include "datafiles/record_count.h"
#include "platform/dos_names.h"
#include "unpost/journal.h"
#include "unpost/record_screen.h"
#include "unpost/recovery.h"
#include "unpost/start_texts.h"
#include "unpost/unpost_run.h"
#include "unpost/unposting.h"

namespace velm {
namespace {

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;
constexpr char kNothingChanged[] = "Nothing Has Been Changed.";

constexpr Notice kTooManyCustomers{"The Customer File Holds More Than 32,767 Records!!!", kNothingChanged};
constexpr Notice kTooManyTransactions{"The Transaction File Holds More Than 32,767 Records!!!",
                                      kNothingChanged};

[[noreturn]] void EndRun(Kit& kit, int exit_code) {
  kit.SetNormalColours();
  kit.screen.Clear();
  kit.EndProgram(exit_code);
}

// A start-up screen of lines from a column, with the bell, then one key and the end.
[[noreturn]] void MissingFile(Kit& kit, int first_row, int col,
                              std::initializer_list<std::string_view> lines) {
  kit.screen.Print("\a");
  PrintAt(kit.screen, LinesFrom(first_row, col, lines));
  kit.WaitKey();
  EndRun(kit, kExitRefused);
}

// The reason of the latest run-time error since `before`, when `reason` gives none.
std::string ReasonSince(Kit& kit, long before, const std::string& reason) {
  if (!reason.empty() || kit.machine.errors.Count() == before) return reason;
  return kit.machine.errors.Last().reason;
}

// The length of a file from a short opening of its own, once the layout rule has found it in
// the 3.00 layout; when it cannot be taken, the file is told as not read and the program ends.
std::int64_t FileLength(Kit& kit, FileKind kind, const std::string& name) {
  kit.ErrFlag = kFalse;
  const long before = kit.machine.errors.Count();
  std::int64_t length = -1;
  LayoutProgramsFind layout = LayoutProgramsFind::Unreadable;
  if (auto file = kit.files.Open(name, OpenMode::Input)) {
    length = file->Length();
    if (length >= 0) layout = LayoutOfFile(kind, *file, length);
    file->Close();
  }
  if (kit.ErrFlag || length < 0) EndNotRead(kit, name, ReasonSince(kit, before, ""), kExitRefused);
  // Each file is read as a 3.00 one only when the rule UPGVELM converts by says it is.
  RequireCurrentLayout(kit, name, layout, ReasonSince(kit, before, ""));
  return length;
}

// The existence test of a file UNPOST needs: a missing one is told by the package's own
// screen, one that is there but could not be read by its name and the host's reason.
bool Missing(Kit& kit, const std::string& name) {
  const Existence found = kit.ExistenceTest(name);
  if (found.Unreadable()) EndNotRead(kit, name, found.reason, kExitRefused);
  return found.Missing();
}

// What the start did with a journal, in the audit trail: the unposting it completed closes the
// opening entry the unposting wrote (or, where there is none, is an entry of its own), and a
// journal set aside is an entry of its own. What cannot be written here is settled by the
// digests when the trail is looked at next.
void RecordRecovery(DosFiles& files, const std::string& prefix, const Recovery& r) {
  const TrailWriter writer = TrailWriter::For("UNPOST");
  const auto in_folder = [&](const std::string& name) {
    return VisibleDos(name.compare(0, prefix.size(), prefix) == 0 ? name.substr(prefix.size()) : name);
  };
  TrailJson what = TrailJson::Object();
  what.Put("file", TrailJson::Text(in_folder(r.transaction_file)));
  what.Put("record", TrailJson::Number(std::int64_t{r.record}));
  switch (r.found) {
    case JournalFound::Completed:
    case JournalFound::AlreadyComplete:
    case JournalFound::CompleteJournalStays: {
      const TrailRead trail = ReadTrail(files, TrailFileName(prefix));
      const TrailLine* open = OpenChange(trail);
      if (open != nullptr && (*open)["change"].Str() == "unpost") {
        const OpenJudged judged = JudgeOpenChange(files, prefix, *open->json);
        CloseOpenChange(files, prefix, writer, *open, judged.outcome, "journal", judged.now);
      } else {
        TrailJson members = TrailJson::Object();
        members.Put("what", std::move(what));
        members.Put("by", TrailJson::Text("journal"));
        AppendTrailEntry(files, prefix, writer, "event", "unpost", members);
      }
      break;
    }
    case JournalFound::NotItsJournal:
    case JournalFound::FilesChanged:
    case JournalFound::Planted: {
      what.Put("aside", TrailJson::Text(in_folder(r.file)));
      what.Put("why", TrailJson::Text(r.found == JournalFound::Planted ? "it names files outside the books"
                                      : r.found == JournalFound::FilesChanged
                                          ? "the files had changed since"
                                          : "it is not what that unposting writes"));
      TrailJson members = TrailJson::Object();
      members.Put("what", std::move(what));
      AppendTrailEntry(files, prefix, writer, "event", "journal-set-aside", members);
      break;
    }
    default: break;
  }
}

// An unposting that a stop interrupted is completed before anything else, and the operator
// is told what was found and done. A journal that must stay ends the program: nothing is
// unposted over a change that may be half done.
void CompleteInterruptedUnposting(Kit& kit, const std::string& prefix) {
  Recovery recovery;
  bool marked = false;
  {
    const BooksChange change(kit.books_claim);
    marked = change.Marked();
    if (marked) {
      recovery = RecoverJournal(kit.files, kit.machine.errors, prefix);
      RecordRecovery(kit.files, prefix, recovery);
    }
  }
  // Without the mark a journal is left as it is, and nothing is unposted over it.
  if (!marked && !kit.files.Exists(JournalFileName(prefix)).Missing()) {
    EndWithNotice(kit,
                  {"The Books Could Not Be Locked To Complete An Unposting!!!",
                   "Nothing Was Written: UNPOST Will Try Again When It Starts Again."},
                  kExitRefused);
  }
  if (recovery.work_file_found) {
    ShowSentences(kit, {"Unfinished Journal " + JournalWorkName(prefix) +
                        (recovery.work_file_removed ? " Removed" : " Could Not Be Removed") +
                        ": No Change Had Begun."});
  } else if (!recovery.work_file_reason.empty()) {
    ShowSentences(kit, {JournalWorkName(prefix) + " Could Not Be Read: " + recovery.work_file_reason + ".",
                        "It Is Left As It Is."});
  }
  ShowWhatTheStartFound(kit, recovery, prefix);
  if (EndsTheStart(recovery.found)) EndRun(kit, kExitRefused);
}

void StartUp(Kit& kit, UnpostRun& run) {
  const std::string& prefix = run.sys.DataPathPrefix;
  kit.screen.TextMode();
  kit.SetNormalColours();
  kit.screen.Clear();

  const long before = kit.machine.errors.Count();
  const ReadSummaryTableResult summary = ReadSummaryTable(kit.files, prefix);
  if (summary.found.Unreadable()) {
    const std::string reason = ReasonSince(kit, before, summary.found.reason);
    EndNotRead(kit, SummaryCategoryFileName(prefix), reason, kExitRefused);
  }
  if (summary.found.Missing()) {
    kit.screen.Locate(7, 1);
    MissingFile(kit, 7, 20,
                {"A SUMMARY file has not been found!", "Transactions cannot be unposted.", "",
                 "Key to CONTINUE ..."});
  }
  RequireCurrentLayout(kit, FileKind::SummaryCategories, SummaryCategoryFileName(prefix));
  run.summary = summary.table;

  const std::string master_name = CustomerFileName(prefix);
  if (Missing(kit, master_name)) {
    MissingFile(kit, kit.screen.CursorRow(), 15,
                {"A Customer File Has Not Been Found!!  There must",
                 "be customers on file before transactions can be", "unposted.  Key to CONTINUE ..."});
  }
  const std::int64_t master_length = FileLength(kit, FileKind::Customers, master_name);
  run.CustomerCount = RecordCount(master_length, kCustomerRecordLength);
  // Record numbers are signed 16-bit integers: the search could not reach the rest.
  if (run.CustomerCount > kMostRecords) EndWithNotice(kit, kTooManyCustomers, kExitRefused);

  const std::string category_name = TransCategoryFileName(prefix);
  if (Missing(kit, category_name)) {
    kit.screen.Clear();
    MissingFile(kit, 7, 15,
                {"A Transaction Category File Has Not Been Found!!",
                 "This file must be present before transactions can", "be unposted.  Key to CONTINUE ..."});
  }
  const std::int64_t category_length = FileLength(kit, FileKind::TransCategories, category_name);
  // Only whole records are categories a transaction can be taken out of.
  run.trans_category_records =
      static_cast<long>(category_length / static_cast<std::int64_t>(kTransCategoryRecordLength));

  const ChosenTransactionFile chosen = ChooseTransactionFile(kit, prefix, kUnpostChooser);
  if (chosen.escaped) EndRun(kit, kExitDone);
  run.TransactionBaseName = chosen.TransactionBaseName;
  run.TransactionFileName = chosen.TransactionFileName;

  const std::int64_t length = FileLength(kit, FileKind::Transactions, run.TransactionFileName);
  const long count = RecordCount(length, kTransactionRecordLength);
  if (count > kMostRecords) EndWithNotice(kit, kTooManyTransactions, kExitRefused);
  run.LastRecord = static_cast<std::int16_t>(count);
  run.CurrentRecord = run.LastRecord;

  kit.screen.TextMode();
  kit.SetNormalColours();
  kit.screen.Clear();
}

// The refusal of the shown transaction, or nothing when it may be unposted.
const char* Refusal(const UnpostRun& run) {
  const TransactionRecord& t = run.current;
  if (!run.current_whole && PartialRecordUseOf(Program::Unpost) == PartialRecordUse::Refused) {
    return "CANNOT UNPOST A RECORD THAT CANNOT BE READ ... Key to CONTINUE";
  }
  if (IsBilled(t)) return "CANNOT UNPOST A BILLED RECORD ... Key to CONTINUE";
  if (IsNotPosted(t)) return "CANNOT UNPOST A RECORD NOT POSTED ... Key to CONTINUE";
  if (IsDeleted(t)) return "CANNOT UNPOST A DELETED RECORD ... Key to CONTINUE";
  switch (CanTake(t, run.trans_category_records)) {
    case Takeable::NoSummaryCategory:
      return "CANNOT UNPOST: SUMMARY CATEGORY NOT 1 TO 23 ... Key to CONTINUE";
    case Takeable::NoTransCategory:
      return "CANNOT UNPOST: TRANSACTION CATEGORY NOT ON FILE ... Key to CONTINUE";
    case Takeable::AmountNotANumber:
      return "CANNOT UNPOST: AN AMOUNT IS NOT A NUMBER ... Key to CONTINUE";
    case Takeable::Yes: break;
  }
  return nullptr;
}

// A record that a journal set aside at a start names may be half unposted: it is not unposted
// again while that journal is there (nor when the folder cannot be listed to tell).
const char* SetAsideRefusal(Kit& kit, const UnpostRun& run) {
  const SetAsideNaming naming = SetAsideJournalNaming(kit.files, kit.machine.errors, run.sys.DataPathPrefix,
                                                      run.TransactionFileName, run.CurrentRecord);
  if (!naming.listed) return "CANNOT UNPOST: THE DATA FOLDER COULD NOT BE LISTED ... Key to CONTINUE";
  if (!naming.name.empty()) return "CANNOT UNPOST: A JOURNAL SET ASIDE NAMES THIS RECORD ... Key to CONTINUE";
  return nullptr;
}

void RecordLoop(Kit& kit, UnpostRun& run) {
  for (;;) {
    DrawUnpostScreen(kit, run);
    kit.SetNormalColours();
    kit.screen.Locate(17, 19);
    kit.screen.Print("ESC to EXIT");

    RecordNumberField(kit, run);
    if (kit.EscFlag) EndRun(kit, kExitDone);
    if (run.CurrentRecord == 0) continue;
    if (run.CurrentRecord > run.LastRecord) {
      kit.MessageText = "RECORD NOT FOUND ... Key to CONTINUE";
      kit.ShowMessage();
      run.CurrentRecord = run.LastRecord;
      continue;
    }

    ShowTransaction(kit, run);
    const char* refusal = Refusal(run);
    if (refusal == nullptr) refusal = SetAsideRefusal(kit, run);
    if (refusal != nullptr) {
      kit.MessageText = refusal;
      kit.ShowMessage();
      run.CurrentRecord = run.LastRecord;
      continue;
    }

    kit.screen.Locate(17, 19);
    kit.screen.SetCursorVisible(true);
    kit.screen.Print("Unpost This Transaction (Y or N): ");
    kit.AnswerDefault = "N";
    kit.AnswerWidth = 1;
    kit.AskAnswer();
    if (kit.EscFlag) continue;
    if (kit.LastKey == 'y') kit.LastKey = 'Y';
    if (kit.LastKey == 'Y') UnpostTransaction(kit, run);

    if (run.CurrentRecord < run.LastRecord) ++run.CurrentRecord;
  }
}

}  // namespace

void RunUnpost(Kit& kit) {
  kit.ErrorTrap();
  UnpostRun run;
  run.sys = LoadSystemFile(kit);
  // The books are UNPOST's for the whole run, before a journal left behind is completed.
  ClaimBooksForRun(kit, run.sys.DataPathPrefix, "UNPOST");
  CompleteInterruptedUnposting(kit, run.sys.DataPathPrefix);
  SettleTheTrail(kit, run.sys.DataPathPrefix, "UNPOST");
  StartUp(kit, run);
  RecordLoop(kit, run);
}

}  // namespace velm
