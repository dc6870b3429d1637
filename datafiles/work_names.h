// The names of the files the programs write beside a data file while they rebuild it, and of the
// old files they keep: one table that the programs, velm-check, the sample companies and the fuzz
// targets read, so that no such name is spelt in two places. The swap's own names (the earlier
// backup set aside, a backup copied where the host has no hard links) come from the durable
// replace, which makes them; EveryNameOf lists them with the rest.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "platform/durable_replace.h"

namespace velm {

// Each file a program rebuilds whole, by the program that rebuilds it.
enum class Rebuilt {
  SystemFile,          // UPGVELM: VELM.SYS
  ConvertedMaster,     // UPGVELM: CUSTOMER.MAS
  PurgedMaster,        // ACCTPURG: CUSTOMER.MAS
  UndonePurge,         // ACCTPURG --undo: CUSTOMER.MAS from CUSTOMER.OLD, the undone one kept
  SummaryCategories,   // UPGVELM: SUMMARY.CAT (no backup)
  TransCategories,     // UPGVELM: TRANS.CAT
  YtdSummary,          // UPGVELM: VELM.SUM
  Transactions,        // UPGVELM: base.TRN
  TransactionSummary,  // UPGVELM: base.BSM
  Journal,             // UNPOST: UNPOST.JNL (no backup)
};

struct RebuiltFile {
  Rebuilt which;
  const char* program;  // as the programs name themselves: "UPGVELM"
  // The names without their folder. For a transaction file and its summary file they are the
  // extensions that follow the base name (".TRN", ".NEW", ".TRO").
  const char* file;
  const char* work;
  const char* backup;  // "": none is kept
  bool in_data;        // in the data folder; false: beside the system file, in the current folder
  bool per_base;       // base name + extension
  BackupRule rule;     // what the swap does with an earlier backup
  const char* what;     // the file its work file is of, as a sentence names it ("the customer
                        // master"); "": the program's only work file; per base: base + file
  const char* stopped;  // what a work file left behind tells: "a conversion was interrupted"
};

// Every row, in the order the programs' runs meet them.
std::span<const RebuiltFile> RebuiltFiles();
const RebuiltFile& RebuiltFileOf(Rebuilt which);

// The DOS names of one rebuild as the program forms them: the data path prefix (or nothing, for
// the files beside the system file) and the base name where the row goes by one. `backup` is
// empty where none is kept.
struct WorkNames {
  std::string file, work, backup;
};
WorkNames NamesOf(Rebuilt which, const std::string& data_path_prefix, const std::string& base = "");

// The names a rebuild may leave under its file's folder, without the folder: the work file, the
// backup and the swap's own names beside the backup (for a transaction base, with the base).
std::vector<std::string> EveryNameOf(const RebuiltFile& row, const std::string& base = "");

// Takes up what an interrupted swap of any row left beside the system file (always) and in the
// data folder (when `data_path_prefix` maps; for the transaction files, for every base name a
// backup or a swap's own name stands under), as MendInterruptedReplace does for one file.
// Returns the DOS names it could not take up. Meant for a program's start, under its claim.
std::vector<std::string> MendInterruptedSwaps(DosFiles& files, const std::string& data_path_prefix);

}  // namespace velm
