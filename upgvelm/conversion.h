// What UPGVELM's conversion steps share: the run's state, the file measure and record count,
// what a step takes its file for, the notices, and the one way every step builds a new file: the old one only
// read, a work file emptied first and written whole, then put in the file's place by the durable replace with
// the old file kept under its backup name. A step that cannot convert its file changes no file, leaves no
// work file and says so on the screen.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "console/kit.h"
#include "datafiles/layout_check.h"
#include "datafiles/layout_rules.h"
#include "datafiles/record_codec.h"
#include "datafiles/work_names.h"
#include "platform/durable_replace.h"
#include "platform/pending_work_file.h"

namespace velm {

class StepTeller;

struct Upgvelm {
  Kit& kit;
  StepTeller& tell;            // how the steps meet the operator (the screen) or a batch's report
  std::string DataPathPrefix;  // set by ConvertSystemFile
  std::int64_t FileSize = 0;   // the size of the file last measured, in bytes
  // What the latest swap of each file told beyond its result, by the file's DOS name.
  std::map<std::string, ReplaceNote> swap_notes;
  // The summary files the start found half converted with their transaction file and left so:
  // the batch leaves them as they are.
  std::vector<std::string> pairs_left = {};
};

// Opens the file without changing it and takes its length into FileSize; -1 (and FileSize -1)
// when it cannot be measured.
std::int64_t MeasureFile(Upgvelm& u, const std::string& dos_name);

// Clears the screen, shows the text at row 1, column 10 and "ENTER to CONTINUE ..." below it,
// reads a line (echoed, then ignored) and clears the screen.
void AlreadyConvertedNotice(Kit& kit, const std::string& text);

// Why a step left its file as it was (or, for NamesNotSaved, converted it without the disk's
// word that the new names are on it: a power loss may still undo it).
enum class Refusal {
  BackupInTheWay,
  BackupNotRead,  // what stands under the backup's name could not be looked at
  WorkNotEmptied,
  NotRead,
  WorkNotWritten,
  BackupNotMade,
  NotReplaced,
  NamesNotSaved,
  TooManyRecords,
  AlreadyCurrent,
  PartialRecord,  // its size says old, but its whole records are plainly 3.00 ones
  PartnerConverted,  // a summary file left old while its transaction file was converted (the
                     // records could not be put back): the reason names the transaction file
  NotRecorded,    // the audit trail could not be written: nothing was changed
};

// The DOS names as the program forms them (work_names.h); backup empty: none.
using FileNames = WorkNames;

// What a refusal says beyond its file: the host's reason for NotRead, what was found for
// PartialRecord, and a last line on what else is left as it was (a transaction file's .BSM).
struct RefusalMore {
  std::string reason = "";
  std::string also = "";
  std::string also_file = "";  // the DOS name of the file `also` says is left as well
};

// Tells the operator in the kit's notice, with a bell, what happened to the file and why, waits
// for a key and clears the screen (the normal colours stay in force).
void ShowRefusal(Kit& kit, Refusal why, const FileNames& names, const RefusalMore& more = {});

// What the start tells of a pair stopped between its two swaps (StepTeller::StoppedPair).
std::vector<std::string> StoppedPairText(const FileNames& records, const FileNames& summary,
                                         const std::string& why);

// The refusal's lines, as the notice shows them.
std::vector<std::string> RefusalText(Refusal why, const FileNames& names, const RefusalMore& more = {});

// Why the system file stops the run before anything is converted.
enum class SystemStop {
  NotFound,   // "A SYSTEM file has not been found!!"
  NotRead,    // it could not be measured or read
  TooShort,   // shorter than the old record: no version of the package wrote it
};

// Every place where a step meets the operator: where the menu shows a notice, waits for a key or
// asks a question, and where a file has been converted. Under the menu these are the screens
// (ScreenTeller); a batch run keeps them in the company's report instead, so that the menu and
// the batch go through the very same steps.
class StepTeller {
 public:
  virtual ~StepTeller() = default;
  // The file is in the 3.00 layout already; `text` is the notice's ("Customer File Already
  // Converted.").
  virtual void AlreadyConverted(const std::string& dos_name, const std::string& text) = 0;
  // The step left the file as it was (or, NamesNotSaved, converted it without being sure of it).
  virtual void Refused(Refusal why, const FileNames& names, const RefusalMore& more) = 0;
  void Refused(Refusal why, const FileNames& names) { Refused(why, names, RefusalMore{}); }
  // The file was converted and stands in its place, the old one under its backup name.
  virtual void Converted(const FileNames& names) = 0;
  // The claim on the books was tried: `held` when it holds them. The batch lists each folder
  // once from a claim held on (no one works in the company's folders while it runs, and its
  // listing cache follows its own changes); the menu lists afresh, as the operator may move a
  // file away while it waits. The batch, which only reads before the claim, keeps its listings
  // from its start; the claim forgets them.
  virtual void BooksClaimed(bool /*held*/) {}
  // TRANS.CAT's size says "probably converted": whether its records are to be converted all the
  // same.
  virtual bool ConvertProbablyConverted(Upgvelm& u, const FileNames& names) = 0;
  // A transaction file whose records fit neither layout plainly: whether to convert it all the
  // same. `more` names its summary file, which is left with it when it is not.
  virtual bool ConvertUnclearTransactions(Upgvelm& u, const FileNames& names, const RefusalMore& more) = 0;
  // The transaction file to convert is not (or no longer) there.
  virtual void TransactionFileNotFound(const FileNames& names) = 0;
  // A conversion of a transaction file and its summary file that was stopped between the two
  // swaps, found at the start: with `why` empty the summary file's swap has been completed;
  // otherwise the pair is left in two layouts, and `why` says what kept it so.
  virtual void StoppedPair(const FileNames& records, const FileNames& summary, const std::string& why) = 0;
  // The run cannot go on; does not return (it ends the program). `reason`: the host's, for NotRead.
  [[noreturn]] virtual void SystemFileStops(SystemStop why, const std::string& reason) = 0;
};

// The operator at the screen: the notices, the question and the system file's screens of the
// menu's steps.
class ScreenTeller : public StepTeller {
 public:
  explicit ScreenTeller(Kit& kit) : kit_(kit) {}
  void AlreadyConverted(const std::string& dos_name, const std::string& text) override;
  using StepTeller::Refused;
  void Refused(Refusal why, const FileNames& names, const RefusalMore& more) override;
  void Converted(const FileNames&) override {}  // the steps' own lines say it, where they do
  bool ConvertProbablyConverted(Upgvelm& u, const FileNames& names) override;
  bool ConvertUnclearTransactions(Upgvelm& u, const FileNames& names, const RefusalMore& more) override;
  void TransactionFileNotFound(const FileNames& names) override;
  void StoppedPair(const FileNames& records, const FileNames& summary, const std::string& why) override;
  [[noreturn]] void SystemFileStops(SystemStop why, const std::string& reason) override;

 private:
  Kit& kit_;
};

// One old record into its 3.00 bytes.
using RecordConverter = std::function<void(codec::Bytes old, std::span<unsigned char> out)>;

template <std::size_t N>
RecordConverter Converting(std::array<unsigned char, N> (*convert)(codec::Bytes)) {
  return [convert](codec::Bytes old, std::span<unsigned char> out) {
    const auto bytes = convert(old);
    std::copy(bytes.begin(), bytes.end(), out.begin());
  };
}

// How much of an old file a conversion reads, and converts, at a time.
inline constexpr std::size_t kConversionChunkBytes = 64 * 1024;

struct Rebuild {
  FileNames names;
  BackupRule rule = BackupRule::MustBeFree;
  std::size_t old_length = 0, new_length = 0;
  codec::Bytes blank_old;  // what an old record reads as where the file has no bytes
  long count = 0;          // old records 1 to count become new records 1 to count
  RecordConverter convert;
  std::vector<std::vector<unsigned char>> tail = {};  // new records written after them
  std::string also = "";       // the last line of a refusal (what else is left as it was)
  std::string also_file = "";  // the DOS name of the file `also` speaks of
};

// A new file built whole in its work file, not yet in its file's place. Dropped unswapped, its
// work file is removed.
struct BuiltFile {
  std::unique_ptr<PendingWorkFile> pending;  // stands before the open work file, which goes first
  std::unique_ptr<DosFile> work;
  ReplacePlan plan;
};

// The rebuild of old records of `blank_old`'s length into the 3.00 records `convert` makes: the
// two lengths come from the layouts themselves, so they cannot drift from the converter.
template <std::size_t OldLength, std::size_t NewLength>
Rebuild RecordsRebuild(const FileNames& names, const std::array<unsigned char, OldLength>& blank_old,
                       long count, std::array<unsigned char, NewLength> (*convert)(codec::Bytes)) {
  Rebuild rebuild;
  rebuild.names = names;
  rebuild.old_length = OldLength;
  rebuild.new_length = NewLength;
  rebuild.blank_old = blank_old;
  rebuild.count = count;
  rebuild.convert = Converting(convert);
  return rebuild;
}

// Whether the rebuild's names let it be made: its count within a record number, its backup name
// free and no work file in the way (one left by an earlier pass is removed). Told when not.
bool ReadyToBuild(Upgvelm& u, const Rebuild& rebuild);
// Reads the first record of the old file and converts it into `out` (the new record's length) as
// the rebuild converts it, a partial record taken as its rule says; false when it cannot be read.
bool ConvertFirstRecord(Kit& kit, const Rebuild& rebuild, DosFile& old, std::span<unsigned char> out);
// How the built file is to be swapped in: its names, its backup rule and the length it has
// when written whole.
ReplacePlan PlanOf(const Rebuild& rebuild);
// Builds the new file in its work file; nothing is swapped. Nothing when refused (told, no work
// file left: neither its own nor that of `other`, a file built before it, which is dropped
// before the refusal is told).
std::optional<BuiltFile> BuildWorkFile(Upgvelm& u, const Rebuild& rebuild,
                                       std::optional<BuiltFile>* other = nullptr);
// Puts the built file in its place by the marked swap; nothing is told.
ReplaceResult SwapBuiltFile(Upgvelm& u, BuiltFile built);
// Whether the swap's result leaves the file converted (its names perhaps not yet on disk).
bool Swapped(ReplaceResult result);
// Tells what the swap did; true when the file is converted.
bool TellSwap(Upgvelm& u, const Rebuild& rebuild, ReplaceResult result);

// Builds the new file and puts it in place; true when the file is converted (told when the disk
// did not confirm its names). A count beyond what a record number holds is refused before
// anything is touched. Otherwise the refusal has been told, the file and its backup are as they
// were, and no work file is left.
bool RebuildFile(Upgvelm& u, const Rebuild& rebuild);

// The existence test of a step's file: true when it is there to convert. A missing file ends
// the step without a word, as the package's steps do; one that is there but could not be read
// is told (its name and the host's reason) as not converted, with `also`.
bool ThereToConvert(Upgvelm& u, const FileNames& names, const std::string& also = "");
// Measures the step's file into FileSize; false (and told as not read) when it cannot be.
bool Measured(Upgvelm& u, const FileNames& names, const std::string& also = "",
              const std::string& also_file = "");
// A file whose size says old but whose whole records are plainly 3.00 ones: told with what was
// found (its 3.00 records of `record_length` and the bytes after them), and not converted.
void RefusePartialRecord(Upgvelm& u, const FileNames& names, std::size_t record_length);

// The layout of an existing file judged by content (layout_check.h), its size measured before.
LayoutVerdict JudgeFile(Upgvelm& u, const std::string& dos_name, const LayoutViews& views);

// What the step takes an existing file for (layout_rules.h), its size measured before; its
// records are read only where the size leaves it to them.
LayoutUpgvelmTakes TakeOf(Upgvelm& u, FileKind kind, const std::string& dos_name);

// The steps, in the order of the menu's first option.
void ConvertSystemFile(Upgvelm& u);
void ConvertCustomerFile(Upgvelm& u);
void ConvertSummaryCategories(Upgvelm& u);
void ConvertYtdSummary(Upgvelm& u);
// The one record of VELM.SUM or of a ".BSM" file into its 3.00 layout, unless it is there
// already (then its notice); true when the file was converted.
bool ConvertSummaryRecord(Upgvelm& u, FileKind kind, const FileNames& names);
// How that record is rebuilt.
Rebuild SummaryRecordRebuild(const FileNames& names);
void ConvertTransCategories(Upgvelm& u);
void ConvertTransactionFiles(Upgvelm& u);
void ConvertTransactionFile(Upgvelm& u, const std::string& base_name);
// At the start, under the claim: every transaction file whose conversion was stopped between its
// swap and its summary file's (the records converted, base.TRO beside them, base.BSM still old
// with its work file base.BSN) has the summary file's swap completed with that work file, where
// it holds exactly what the conversion writes; otherwise the pair is told and left.
void CompleteStoppedPairs(Upgvelm& u);

// What the menu's first option converts before it asks for the transaction files: the customer
// master, the summary categories, VELM.SUM and the transaction categories, in that order.
void ConvertFilesBeforeTransactions(Upgvelm& u);
// Every transaction file of the data directory that the operator could name at the chooser, in
// the chooser's order, each with its .BSM, as if named one after the other.
void ConvertEveryTransactionFile(Upgvelm& u);

}  // namespace velm
