// What UPGVELM's conversion steps share: the run's state, the file measure and record count,
// what a step takes its file for, the notices, and the one way every step builds a new file: the old one only read, a work file
// emptied first and written whole, then put in the file's place by the durable replace with the
// old file kept under its backup name. A step that cannot convert its file changes no file,
// leaves no work file and says so on the screen.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "console/kit.h"
#include "datafiles/layout_check.h"
#include "datafiles/layout_rules.h"
#include "datafiles/record_codec.h"
#include "platform/durable_replace.h"

namespace velm {

struct Upgvelm {
  Kit& kit;
  std::string DataPathPrefix;  // set by ConvertSystemFile
  std::int64_t FileSize = 0;   // the size of the file last measured, in bytes
};

// Opens the file without changing it and takes its length into FileSize; -1 (and FileSize -1)
// when it cannot be measured.
std::int64_t MeasureFile(Upgvelm& u, const std::string& dos_name);

// Clears the screen, shows the text at row 1, column 10 and "ENTER to CONTINUE ..." below it,
// reads a line (echoed, then ignored) and clears the screen.
void AlreadyConvertedNotice(Kit& kit, const std::string& text);

// Why a step left its file as it was (or, for NamesNotSaved, converted it without being sure
// the disk holds the new names).
enum class Refusal {
  BackupInTheWay,
  WorkNotEmptied,
  NotRead,
  WorkNotWritten,
  BackupNotMade,
  NotReplaced,
  NamesNotSaved,
  TooManyRecords,
  AlreadyCurrent,
};

struct FileNames {
  std::string file, work, backup;  // the DOS names as the program forms them; backup empty: none
};

// Tells the operator in the kit's notice, with a bell, what happened to the file and why (for
// NotRead the host's reason), and `also` as its last line when there is one; waits for a key and
// clears the screen (the normal colours stay in force).
void ShowRefusal(Kit& kit, Refusal why, const FileNames& names, const std::string& reason = "",
                 const std::string& also = "");

// A file whose size says old but whose whole records are plainly 3.00 ones: told with what was
// found (its 3.00 records and the bytes after them), and not converted.
void RefusePartialRecord(Upgvelm& u, const FileNames& names, std::size_t record_length);

// The existence test of a step's file: true when it is there to convert. A missing file ends
// the step without a word, as the package's steps do; one that is there but could not be read
// is told (its name and the host's reason) as not converted, with `also`.
bool ThereToConvert(Upgvelm& u, const FileNames& names, const std::string& also = "");
// Measures the step's file into FileSize; false (and told as not read) when it cannot be.
bool Measured(Upgvelm& u, const FileNames& names, const std::string& also = "");

// One old record into its 3.00 bytes.
using RecordConverter = std::function<void(codec::Bytes old, std::span<unsigned char> out)>;

template <std::size_t N>
RecordConverter Converting(std::array<unsigned char, N> (*convert)(codec::Bytes)) {
  return [convert](codec::Bytes old, std::span<unsigned char> out) {
    const auto bytes = convert(old);
    std::copy(bytes.begin(), bytes.end(), out.begin());
  };
}

struct Rebuild {
  FileNames names;
  BackupRule rule = BackupRule::MustBeFree;
  std::size_t old_length = 0, new_length = 0;
  codec::Bytes blank_old;  // what an old record reads as where the file has no bytes
  long count = 0;          // old records 1 to count become new records 1 to count
  RecordConverter convert;
  std::vector<std::vector<unsigned char>> tail = {};  // new records written after them
  std::string also = "";  // the last line of a refusal (what else is left as it was)
};

// Builds the new file and puts it in place; true when the file is converted (told when the disk
// did not confirm its names). A count beyond what a record number holds is refused before
// anything is touched. Otherwise the refusal has been shown, the file and its backup are as
// they were, and no work file is left.
bool RebuildFile(Upgvelm& u, const Rebuild& rebuild);

// The layout of an existing file judged by content (layout_check.h), its size measured before.
LayoutVerdict JudgeFile(Upgvelm& u, const std::string& dos_name, const LayoutViews& views);

// What the step takes an existing file for (layout_rules.h), its size measured before; its
// records are read only where the size leaves it to them.
UpgvelmTake TakeOf(Upgvelm& u, FileKind kind, const std::string& dos_name);

// The steps, in the order of the menu's first option.
void ConvertSystemFile(Upgvelm& u);
void ConvertCustomerFile(Upgvelm& u);
void ConvertSummaryCategories(Upgvelm& u);
void ConvertYtdSummary(Upgvelm& u);
// The one record of VELM.SUM or of a ".BSM" file into its 3.00 layout, unless it is there
// already (then its notice); true when the file was converted.
bool ConvertSummaryRecord(Upgvelm& u, FileKind kind, const FileNames& names);
void ConvertTransCategories(Upgvelm& u);
void ConvertTransactionFiles(Upgvelm& u);
void ConvertTransactionFile(Upgvelm& u, const std::string& base_name);

}  // namespace velm
