// The table of the programs' work and backup names.
#include "datafiles/work_names.h"

#include <algorithm>

#include "platform/dos_names.h"
#include "platform/durable_replace.h"

namespace velm {
namespace {

// Keeps the file, work and backup names of each rebuild in one constant table and forms DOS names
// from its rows. NamesOf joins folder, base and row for a single rebuild, while EveryNameOf leaves
// the folder out and adds the swap's own names. MendInterruptedSwaps walks the same rows, finds
// the base names where a row needs them, and passes each file and backup pair to
// MendInterruptedReplace.
constexpr BackupRule kFree = BackupRule::MustBeFree;
constexpr BackupRule kNone = BackupRule::NoBackup;
constexpr char kConversion[] = "a conversion was interrupted";

constexpr RebuiltFile kRows[] = {
    {Rebuilt::SystemFile, "UPGVELM", "VELM.SYS", "VELMNEW.SYS", "VELMSYS.OLD", false, false, kFree,
     "the system file", kConversion},
    {Rebuilt::ConvertedMaster, "UPGVELM", "CUSTOMER.MAS", "CUSTOMER.NEW", "CUSTOMER.OLD", true, false, kFree,
     "the customer master", kConversion},
    {Rebuilt::PurgedMaster, "ACCTPURG", "CUSTOMER.MAS", "CUSTOMER.ZZZ", "CUSTOMER.OLD", true, false,
     BackupRule::ReplaceOld, "", "a run was interrupted before its swap"},
    {Rebuilt::UndonePurge, "ACCTPURG", "CUSTOMER.MAS", "CUSTOMER.ZZZ", "CUSTOMER.UND", true, false,
     BackupRule::ReplaceOld, "", "an undo of a purge was interrupted before its swap"},
    {Rebuilt::SummaryCategories, "UPGVELM", "SUMMARY.CAT", "SUMMARY.NEW", "", true, false, kNone,
     "SUMMARY.CAT", kConversion},
    {Rebuilt::TransCategories, "UPGVELM", "TRANS.CAT", "TRANSCAT.NEW", "TRANSCAT.OLD", true, false, kFree,
     "TRANS.CAT", kConversion},
    {Rebuilt::YtdSummary, "UPGVELM", "VELM.SUM", "SUMFILE.NEW", "SUMFILE.OLD", true, false, kFree,
     "VELM.SUM", kConversion},
    {Rebuilt::Transactions, "UPGVELM", ".TRN", ".NEW", ".TRO", true, true, kFree, "", kConversion},
    {Rebuilt::TransactionSummary, "UPGVELM", ".BSM", ".BSN", ".BSO", true, true, kFree, "", kConversion},
    {Rebuilt::Journal, "UNPOST", "UNPOST.JNL", "UNPOST.JNW", "", true, false, kNone, "its journal",
     "a run was interrupted before the unposting began"},
};

}  // namespace

std::span<const RebuiltFile> RebuiltFiles() { return kRows; }

const RebuiltFile& RebuiltFileOf(Rebuilt which) {
  for (const RebuiltFile& row : kRows) {
    if (row.which == which) return row;
  }
  // Reached only by a value without a row: a new Rebuilt value left out of the table would
  // silently get the names of VELM.SYS.
  return kRows[0];
}

WorkNames NamesOf(Rebuilt which, const std::string& data_path_prefix, const std::string& base) {
  const RebuiltFile& row = RebuiltFileOf(which);
  // The base is ignored unless the row goes by one. Transactions with prefix "DATA\" and base
  // "JAN" gives DATA\JAN.TRN, DATA\JAN.NEW and DATA\JAN.TRO.
  const std::string front = (row.in_data ? data_path_prefix : std::string()) + (row.per_base ? base : "");
  const std::string backup = row.backup;
  // An empty backup stays empty; with the front added it would read as the bare folder.
  return {front + row.file, front + row.work, backup.empty() ? "" : front + backup};
}

std::vector<std::string> EveryNameOf(const RebuiltFile& row, const std::string& base) {
  const std::string front = row.per_base ? base : "";
  std::vector<std::string> names = {front + row.work};
  if (*row.backup != '\0') {
    const std::string backup = front + row.backup;
    names.push_back(backup);
    for (const std::string& own : SwapNamesOf(backup)) names.push_back(own);
  }
  return names;
}

std::vector<std::string> MendInterruptedSwaps(DosFiles& files, const std::string& data_path_prefix) {
  std::vector<std::string> left;
  const bool data_maps = !files.CheckName(data_path_prefix);
  for (const RebuiltFile& row : RebuiltFiles()) {
    // A data path that does not map drops only the rows in the data folder; the system file is
    // still mended.
    if (*row.backup == '\0' || (row.in_data && !data_maps)) continue;
    const std::string prefix = row.in_data ? data_path_prefix : std::string();
    // The single empty base lets a row with a fixed name go through the loop below once.
    std::vector<std::string> bases = {""};
    if (row.per_base) {
      if (files.Exists(DataFolderName(prefix)).Missing()) continue;  // no data folder: nothing left in it
      // The base names that a backup, or a name the swap gives a file beside it, stands under.
      bases.clear();
      // All three endings are searched, since a base may be left with only one of these names.
      const std::vector<std::string> endings = {row.backup, AsideBackupName(row.backup),
                                                CopyBackupName(row.backup)};
      for (const std::string& ending : endings) {
        for (const std::string& name : files.List(prefix, ending)) {
          // A data path without its last backslash ("DATA") leads every name of the folder.
          const std::string_view lead = DataNameLead(prefix);
          // The length test comes first, so the subtraction below cannot wrap around.
          if (name.size() < lead.size() + ending.size() || !SameDosName(name.substr(0, lead.size()), lead)) {
            continue;
          }
          // With a lead of 5 characters and the ending ".TRO", a name of 12 leaves a base of 12 -
          // 4 - 5 = 3.
          const std::string base = name.substr(lead.size(), name.size() - ending.size() - lead.size());
          // One base can turn up under several endings but is mended once.
          if (!base.empty() && std::find(bases.begin(), bases.end(), base) == bases.end()) {
            bases.push_back(base);
          }
        }
      }
    }
    for (const std::string& base : bases) {
      const WorkNames names = NamesOf(row.which, data_path_prefix, base);
      for (std::string& name : MendInterruptedReplace(files, names.file, names.backup, row.rule)) {
        // The converted and the purged master share CUSTOMER.MAS and CUSTOMER.OLD, so two rows can
        // return the same name.
        if (std::find(left.begin(), left.end(), name) == left.end()) left.push_back(std::move(name));
      }
    }
  }
  return left;
}

}  // namespace velm
