// ACCTPURG's main line: the warning, the review of every customer into the work file, and the
// swap that puts the work file in the master's place and keeps the previous master as the
// backup. The master is only read until the swap, and the swap never leaves a moment without a
// CUSTOMER.MAS that holds either the old or the new list.
#include "acctpurg/acctpurg.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "acctpurg/review_screen.h"
#include "console/books_gate.h"
#include "console/layout_gate.h"
#include "console/marked_swap.h"
#include "console/trail_gate.h"
#include "datafiles/audit_trail.h"
#include "console/notice.h"
#include "console/system_gate.h"
#include "console/texts_at.h"
#include "console/unposting_gate.h"
#include "datafiles/customer_file.h"
#include "datafiles/digest.h"
#include "datafiles/partial_record.h"
#include "datafiles/record_count.h"
#include "datafiles/work_names.h"
#include "platform/durable_replace.h"
#include "platform/pending_work_file.h"

namespace velm {
namespace {

constexpr char kTitle[] = "DELETE CUSTOMER RECORD";

constexpr int kExitDone = 0;
constexpr int kExitRefused = 1;

constexpr Notice kMasterMissing{"A Customer File Has Not Been Found!!!"};
constexpr Notice kTooManyCustomers{"The Customer File Holds More Than 32,767 Records!!!",
                                   "Nothing Has Been Changed."};
constexpr Notice kMasterNotRead{"The Customer File Could Not Be Read!!!", "Nothing Has Been Changed."};
constexpr Notice kWorkNotWritten{"The New Customer File Could Not Be Written!!!",
                                 "Nothing Has Been Changed."};
constexpr char kBackupNotMadeSecond[] = "The Customer File Has Been Left As It Was.";
constexpr Notice kMasterNotReplaced{"The Customer File Could Not Be Replaced!!!",
                                    "It Has Been Left As It Was."};
constexpr Notice kNotRecorded{"The Change Could Not Be Written To The Audit Trail!!!",
                              "The Customer File Has Been Left As It Was."};
// The purge took effect: only the disk's word on the new names is missing.
constexpr Notice kNamesNotSaved{"The Customers Were Removed, But The Disk Did Not Confirm It!!!",
                                "A Power Loss Now Could Undo It: Check The Disk."};

// Clears the screen in the colours in force and ends the program.
[[noreturn]] void EndRun(Kit& kit, int exit_code) {
  kit.screen.Clear();
  kit.EndProgram(exit_code);
}

[[noreturn]] void Refuse(Kit& kit, const Notice& notice) { EndWithNotice(kit, notice, kExitRefused); }

// The master's record count from a short opening of its own; -1 when it cannot be taken.
long CountCustomers(Kit& kit, const std::string& master_name, LayoutProgramsFind& layout) {
  kit.ErrFlag = kFalse;
  long count = 0;
  layout = LayoutProgramsFind::Unreadable;
  if (auto master = kit.files.Open(master_name, OpenMode::Input)) {
    count = CustomerCount(*master);
    if (!kit.ErrFlag) layout = LayoutOfFile(FileKind::Customers, *master, master->Length());
    master->Close();
  }
  return kit.ErrFlag ? -1 : count;
}

// Asks whether the operator really wants to go on; only Y or y does.
bool WarningConfirmed(Kit& kit) {
  kit.screen.TextMode();
  kit.SetNormalColours();
  kit.screen.Clear();
  PrintAt(kit.screen, {{8, 14, "This program will allow you to drop a customer from"},
                       {9, 14, "your master customer file.  Are you sure you really"},
                       {10, 14, "want to do this (Y or N): "}});
  kit.screen.Locate(10, 41);
  kit.screen.SetCursorVisible(true);
  kit.AnswerDefault = "N";
  kit.AnswerWidth = 1;
  kit.AskAnswer();
  if (kit.LastKey == 'y') kit.LastKey = 'Y';
  return kit.LastKey == 'Y' && !kit.EscFlag;
}

using CustomerSpan = std::span<const unsigned char, kCustomerRecordLength>;

// Kept customers that follow one another in the master and that the work file takes as they
// stand (whole, their Filler spaces already) go to it as one run: a long run is copied from the
// master as a whole, in the kernel where the host can (see DosFile::CopyRecords), and a short
// one is written from the bytes that were read, as every other kept customer is.
struct Run {
  static constexpr long kHeldRecords = 64 * 1024 / static_cast<long>(kCustomerRecordLength);
  long from = 0;   // the run's first customer in the master
  long to = 0;     // its record in the work file
  long count = 0;  // 0: no run
  std::vector<CustomerBytes> held;  // the run's customers while it is no longer than kHeldRecords
};

// The review pass: the master, only read, and the work file that receives the kept customers.
// The work file is pending until the swap: whichever way the program ends before it (ESC,
// Ctrl-C, a hang-up, a termination signal, an error), the work file goes and the master and
// CUSTOMER.OLD stay as they were.
struct Pass {
  std::string master_name;
  std::string work_name;
  std::unique_ptr<DosFile> master;
  std::optional<PendingWorkFile> pending;  // before `work`: the file is closed before it goes
  std::unique_ptr<DosFile> work;
  long whole = 0;  // the master's whole records; a partial last one is never copied as it stands
  long kept = 0;   // the customers kept so far; the next output record is kept + 1
  Run run;
  TrailJson removed = TrailJson::Array();  // each customer dropped, as the audit trail tells it
  // The digests the swap's trail entry takes, from the bytes the pass reads and writes: the
  // master's whole records in order (its short last one added at the swap, as the file holds
  // it) and every kept customer as the work file receives it. While the kept customers are the
  // master's first ones byte for byte, the master's digest stands for both.
  Sha256 read_digest;
  long digested = 0;  // the master's records 1..digested are in read_digest
  bool kept_as_read = true;
  bool kept_known = true;  // kept_digest holds every kept customer (once they are not as read)
  Sha256 kept_digest;
  FileStamp master_stamp, work_stamp;
};

// "The Work File DATA\CUSTOMER.ZZZ Could Not Be Removed." where it stays behind.
void TellWorkLeft(Kit& kit, const std::string& work_name) {
  ShowNotice(kit, "The Work File " + work_name + " Could Not Be Removed!!!",
             "The Next Run Of ACCTPURG Removes It.");
}

// Closes both files and removes the work file: the master and CUSTOMER.OLD stay as they were.
// A work file that cannot be removed is told.
void DropWorkFile(Kit& kit, Pass& pass) {
  if (pass.master) pass.master->Close();
  if (pass.work) pass.work->Close();
  pass.master.reset();
  pass.work.reset();
  const bool removed = kit.files.Exists(pass.work_name).Missing() ||
                       (kit.files.Delete(pass.work_name) && kit.files.Exists(pass.work_name).Missing());
  if (pass.pending) pass.pending->Settle();
  if (!removed) TellWorkLeft(kit, pass.work_name);
}

[[noreturn]] void AbandonPass(Kit& kit, Pass& pass, const Notice& notice) {
  DropWorkFile(kit, pass);
  Refuse(kit, notice);
}

// Removes what a run that did not finish left behind, so that no stale record survives behind
// the kept ones, and opens both files.
void OpenPass(Kit& kit, Pass& pass) {
  if (!kit.ExistenceTest(pass.work_name).Missing() && !kit.files.Delete(pass.work_name)) {
    Refuse(kit, kWorkNotWritten);
  }
  pass.pending.emplace(kit.files, pass.work_name);
  pass.master = kit.files.Open(pass.master_name, OpenMode::RandomReadOnly);
  if (!pass.master) AbandonPass(kit, pass, kMasterNotRead);
  pass.master_stamp = StampOf(kit.files, pass.master_name);
  pass.work = kit.files.Open(pass.work_name, OpenMode::New);
  if (!pass.work) AbandonPass(kit, pass, kWorkNotWritten);
  pass.work_stamp = StampOf(kit.files, pass.work_name);
  kit.ErrFlag = kFalse;
  const std::int64_t length = pass.master->Length();
  if (kit.ErrFlag) AbandonPass(kit, pass, kMasterNotRead);
  pass.whole = static_cast<long>(
      std::min<std::int64_t>(length / static_cast<std::int64_t>(kCustomerRecordLength), kMostRecords));
  pass.run.held.reserve(Run::kHeldRecords);
}

// Master record n, whole as the file holds it, was read (and kept or dropped): it goes into the
// master's digest when it is the next one. A record met out of order leaves the digest short, and
// the swap reads the master instead.
void Digested(Pass& pass, long n, CustomerSpan rec) {
  if (n != pass.digested + 1 || n > pass.whole) return;
  pass.read_digest.Update(rec);
  ++pass.digested;
}

// The kept customers stop being the master's first records as read: their digest goes on from
// the master's, when that holds exactly them.
void Split(Pass& pass) {
  if (!pass.kept_as_read) return;
  pass.kept_as_read = false;
  if (pass.digested == pass.kept) {
    pass.kept_digest = pass.read_digest;
  } else {
    pass.kept_known = false;
  }
}

// Puts the run that ends here into the work file.
void PutRun(Kit& kit, Pass& pass) {
  Run& run = pass.run;
  if (run.count == 0) return;
  bool written = true;
  if (run.count > Run::kHeldRecords) {
    written = pass.work->CopyRecords(*pass.master, run.from, run.to, run.count, kCustomerRecordLength);
  } else {
    for (long i = 0; written && i < run.count; ++i) {
      written = pass.work->WriteRecord(run.to + i, run.held[static_cast<std::size_t>(i)]);
    }
  }
  run.count = 0;
  run.held.clear();
  if (!written || kit.ErrFlag) AbandonPass(kit, pass, kWorkNotWritten);
}

// Customer n, read as `rec`, goes to the work file as its next record.
void Keep(Kit& kit, Pass& pass, long n, CustomerSpan rec) {
  if (pass.kept_as_read &&
      !(n == pass.kept + 1 && n == pass.digested + 1 && n <= pass.whole && WrittenUnchanged(rec))) {
    Split(pass);
  }
  const long to = ++pass.kept;
  Run& run = pass.run;
  if (n <= pass.whole && WrittenUnchanged(rec)) {
    if (run.count == 0) {
      run.from = n;
      run.to = to;
    }
    if (!pass.kept_as_read) pass.kept_digest.Update(rec);
    if (++run.count <= Run::kHeldRecords) {
      std::copy(rec.begin(), rec.end(), run.held.emplace_back().begin());
    } else {
      run.held.clear();  // it is copied from the master
    }
    return;
  }
  PutRun(kit, pass);
  CustomerBytes bytes;
  std::copy(rec.begin(), rec.end(), bytes.begin());
  BlankFiller(bytes);
  if (!pass.kept_as_read) pass.kept_digest.Update(bytes);
  if (!WriteCustomerBytes(*pass.work, to, bytes) || kit.ErrFlag) AbandonPass(kit, pass, kWorkNotWritten);
}

// After X: customers `first` to `count` are kept without being shown or asked, read many at a
// time (one call of the file layer for 64 KiB of records, straight into `chunk`) once a
// record number is reached from which such reads line up; what a record lacks at the end of
// the file reads as blanks, as ReadCustomerBytes reads it.
void KeepTheRest(Kit& kit, Pass& pass, long first, long count) {
  constexpr long kChunk = Run::kHeldRecords;
  long n = first;
  for (; n <= count && (n - 1) % kChunk != 0; ++n) {
    const CustomerBytes rec = ReadCustomerBytes(*pass.master, n);
    if (kit.ErrFlag) AbandonPass(kit, pass, kMasterNotRead);
    Keep(kit, pass, n, rec);
    Digested(pass, n, rec);
  }
  std::vector<unsigned char> chunk(static_cast<std::size_t>(kChunk) * kCustomerRecordLength);
  const CustomerBytes& blank = BlankCustomerBytes();
  for (; n <= count; n += kChunk) {
    const std::size_t got = pass.master->ReadRecord((n - 1) / kChunk + 1, chunk);
    if (kit.ErrFlag) AbandonPass(kit, pass, kMasterNotRead);
    for (long i = 0; i < kChunk && n + i <= count; ++i) {
      const std::size_t at = static_cast<std::size_t>(i) * kCustomerRecordLength;
      const bool whole = at + kCustomerRecordLength <= got;
      if (!whole) {
        const std::size_t have = got > at ? got - at : 0;
        const std::span<unsigned char> record = std::span(chunk).subspan(at, kCustomerRecordLength);
        TakePartialRecord(Program::Acctpurg, record, have, blank);
      }
      const CustomerSpan rec(chunk.data() + at, kCustomerRecordLength);
      Keep(kit, pass, n + i, rec);
      if (whole) Digested(pass, n + i, rec);
    }
  }
}

// Every customer in record order: Y drops it, X keeps it and every one after it without
// asking, anything else keeps it, ESC abandons the run.
void ReviewCustomers(Kit& kit, const SystemFile& sys, Pass& pass, long count) {
  kit.ErrFlag = kFalse;
  for (long n = 1; n <= count; ++n) {
    // Customers are carried as their bytes; only one that is shown is decoded.
    const CustomerBytes rec = ReadCustomerBytes(*pass.master, n);
    if (kit.ErrFlag) AbandonPass(kit, pass, kMasterNotRead);
    AskAboutCustomer(kit, sys, DecodeCustomer(rec));
    if (kit.EscFlag) {
      DropWorkFile(kit, pass);
      EndRun(kit, kExitDone);
    }
    if (kit.LastKey == 'X') {  // KeepRest: this customer and all after it are kept unasked
      Keep(kit, pass, n, rec);
      Digested(pass, n, rec);
      KeepTheRest(kit, pass, n + 1, count);
      break;
    }
    if (kit.LastKey != 'Y') {
      Keep(kit, pass, n, rec);
    } else {
      Split(pass);
      PutRun(kit, pass);
      pass.removed.Push(RemovedCustomerJson(n, DecodeCustomer(rec)));
    }
    Digested(pass, n, rec);
  }
  PutRun(kit, pass);
}

// The digests the pass took, for the swap to check against the files: the master's only where
// the pass digested every whole record and the master is still as long as it was when opened.
void PassDigests(Kit& kit, Pass& pass, SwapRecord& record) {
  FileDigest kept;
  kept.state = FileDigest::State::Read;
  kept.size = static_cast<std::int64_t>(pass.kept) * static_cast<std::int64_t>(kCustomerRecordLength);
  if (!pass.kept_as_read && pass.kept_known) {
    kept.sha256 = pass.kept_digest.Hex();
    record.after_known = KnownDigest{kept, pass.work_stamp};
  }
  if (pass.digested != pass.whole) return;
  kit.ErrFlag = kFalse;
  const std::int64_t length = pass.master->Length();
  std::array<unsigned char, kCustomerRecordLength> tail{};
  const std::size_t got = pass.master->ReadRecord(pass.whole + 1, tail);
  const bool read = !kit.ErrFlag;
  kit.ErrFlag = kFalse;
  const std::int64_t digested =
      static_cast<std::int64_t>(pass.whole) * static_cast<std::int64_t>(kCustomerRecordLength);
  if (!read || got >= tail.size() || length != digested + static_cast<std::int64_t>(got) ||
      length != pass.master_stamp.size) {
    return;
  }
  pass.read_digest.Update(std::span<const unsigned char>(tail.data(), got));
  FileDigest before;
  before.state = FileDigest::State::Read;
  before.size = length;
  before.sha256 = pass.read_digest.Hex();
  record.before_known = KnownDigest{before, pass.master_stamp};
  // Every record kept as it was read, and nothing after them: the new master is the old one.
  if (pass.kept_as_read && got == 0 && pass.kept == pass.whole) {
    kept.sha256 = before.sha256;
    record.after_known = KnownDigest{kept, pass.work_stamp};
  }
}

// The swap of the work file into the master's place, the master kept under `backup_name`.
ReplacePlan SwapPlan(const Pass& pass, const std::string& backup_name) {
  ReplacePlan plan;
  plan.file = pass.master_name;
  plan.work = pass.work_name;
  plan.backup = backup_name;
  plan.rule = BackupRule::ReplaceOld;
  return plan;
}

// "DATA\CUSTOMER.$OL Cannot Be Given Up!!!": a name the swap needs is taken by something it may
// not give up (a folder, a link, a file it cannot look at or move). Nothing has been changed.
[[noreturn]] void RefuseNameInTheWay(Kit& kit, const ReplaceNote& note) {
  ShowNotice(kit, {note.name + " Cannot Be Given Up!!!", ReasonLine(note.reason),
                   "Nothing Has Been Changed: Move It Away, Then Try Again."});
  EndRun(kit, kExitRefused);
}

// The names the swap will need are looked at before the operator is asked anything, so that one
// in the way refuses before the review and not after every customer has been answered. The
// swap looks again: the folder may change while the operator answers.
void RequireSwapNamesFree(Kit& kit, const Pass& pass, const std::string& backup_name) {
  ReplaceNote note;
  if (ReplaceNamesInTheWay(kit.files, SwapPlan(pass, backup_name), &note)) RefuseNameInTheWay(kit, note);
}

// The work file, on disk and holding exactly the kept customers, takes the name CUSTOMER.MAS in
// one step, and the master it replaces becomes CUSTOMER.OLD: at every moment CUSTOMER.MAS is
// either the old or the new master, and the previous CUSTOMER.OLD goes only once the new master
// is in place.
void SwapIn(Kit& kit, Pass& pass, const std::string& prefix, const std::string& backup_name) {
  SwapRecord record{prefix, "ACCTPURG", "purge", TrailJson::Object()};
  PassDigests(kit, pass, record);
  pass.master->Close();
  pass.master.reset();
  ReplacePlan plan = SwapPlan(pass, backup_name);
  plan.expected_length =
      static_cast<std::int64_t>(pass.kept) * static_cast<std::int64_t>(kCustomerRecordLength);
  record.what.Put("removed", std::move(pass.removed));
  record.what.Put("kept", TrailJson::Number(std::int64_t{pass.kept}));
  record.what.Put("backup", TrailJson::Text(VisibleDos(backup_name.substr(prefix.size()))));
  // The swap is a change in progress: a tool reads the master before it or after it.
  ReplaceNote note;
  const ReplaceResult result = MarkedSwap(kit, *pass.pending, std::move(pass.work), plan, record, &note);
  if (note.work_left) TellWorkLeft(kit, pass.work_name);
  // Every name below is named with its data path, as every message names a data file.
  switch (result) {
    case ReplaceResult::Done: return;
    case ReplaceResult::NotRecorded: Refuse(kit, kNotRecorded);
    case ReplaceResult::WorkNotWritten: Refuse(kit, kWorkNotWritten);
    case ReplaceResult::BackupInTheWay:
    case ReplaceResult::BackupNotFree: RefuseNameInTheWay(kit, note);
    case ReplaceResult::BackupUnreadable:
      ShowNotice(kit, {note.name + " Could Not Be Read!!!", ReasonLine(note.reason), kBackupNotMadeSecond});
      EndRun(kit, kExitRefused);
    case ReplaceResult::BackupNotMade:
      ShowNotice(kit, "The Backup " + backup_name + " Could Not Be Made!!!", kBackupNotMadeSecond);
      EndRun(kit, kExitRefused);
    case ReplaceResult::NotMarked:
    case ReplaceResult::NotReplaced: Refuse(kit, kMasterNotReplaced);
    case ReplaceResult::NamesNotSaved:
      // Taken effect: told, and the run ends as a run that removed its customers.
      EndWithNotice(kit, kNamesNotSaved, kExitDone);
    case ReplaceResult::EarlierBackupLeft:
      ShowNotice(kit, {"The Customers Were Removed, But The Earlier Backup", "Stays Under " + note.name + ".",
                       "The Next Run Of ACCTPURG Removes It."});
      EndRun(kit, kExitDone);
  }
}

}  // namespace

void RunAcctpurg(Kit& kit) {
  kit.ErrorTrap();
  const SystemFile sys = LoadSystemFile(kit);
  kit.files.FlushAll(sys.DataPathPrefix);
  // The books are ACCTPURG's for the whole run: no other program changes the master between
  // the pass that reads it and the swap that replaces it.
  ClaimBooksForRun(kit, sys.DataPathPrefix, "ACCTPURG");
  // A master rebuilt under a half-done unposting could never have that unposting completed.
  RefuseOverInterruptedUnposting(kit, sys.DataPathPrefix);
  SettleTheTrail(kit, sys.DataPathPrefix, "ACCTPURG");

  Pass pass;
  pass.master_name = CustomerFileName(sys.DataPathPrefix);
  const Existence master = kit.ExistenceTest(pass.master_name);
  if (master.Missing()) Refuse(kit, kMasterMissing);
  if (master.Unreadable()) EndNotRead(kit, pass.master_name, master.reason, kExitRefused);
  const long before = kit.machine.errors.Count();
  LayoutProgramsFind layout;
  const long count = CountCustomers(kit, pass.master_name, layout);
  const bool raised = kit.machine.errors.Count() != before;
  const std::string reason = raised ? kit.machine.errors.Last().reason : "";
  if (count < 0) EndNotRead(kit, pass.master_name, reason, kExitRefused);
  // Old 207-byte records read as 302-byte ones would be written back as garbage.
  RequireCurrentLayout(kit, pass.master_name, layout, reason);
  // Record numbers are signed 16-bit integers: a longer master cannot be gone through.
  if (count > kMostRecords) Refuse(kit, kTooManyCustomers);
  const WorkNames names = NamesOf(Rebuilt::PurgedMaster, sys.DataPathPrefix);
  pass.work_name = names.work;
  RequireSwapNamesFree(kit, pass, names.backup);

  if (!WarningConfirmed(kit)) EndRun(kit, kExitDone);

  OpenPass(kit, pass);
  DrawReviewScreen(kit, sys, kTitle);
  ReviewCustomers(kit, sys, pass, count);
  SwapIn(kit, pass, sys.DataPathPrefix, names.backup);
  kit.screen.Clear();
}

}  // namespace velm
