// The table of the programs' work and backup names.
#include "datafiles/work_names.h"

#include "platform/durable_replace.h"

namespace velm {
namespace {

constexpr char kConversion[] = "a conversion was interrupted";

constexpr RebuiltFile kRows[] = {
    {Rebuilt::SystemFile, "UPGVELM", "VELM.SYS", "VELMNEW.SYS", "VELMSYS.OLD", false, false,
     "the system file", kConversion},
    {Rebuilt::ConvertedMaster, "UPGVELM", "CUSTOMER.MAS", "CUSTOMER.NEW", "CUSTOMER.OLD", true, false,
     "the customer master", kConversion},
    {Rebuilt::PurgedMaster, "ACCTPURG", "CUSTOMER.MAS", "CUSTOMER.ZZZ", "CUSTOMER.OLD", true, false, "",
     "a run was interrupted before its swap"},
    {Rebuilt::SummaryCategories, "UPGVELM", "SUMMARY.CAT", "SUMMARY.NEW", "", true, false, "SUMMARY.CAT",
     kConversion},
    {Rebuilt::TransCategories, "UPGVELM", "TRANS.CAT", "TRANSCAT.NEW", "TRANSCAT.OLD", true, false,
     "TRANS.CAT", kConversion},
    {Rebuilt::YtdSummary, "UPGVELM", "VELM.SUM", "SUMFILE.NEW", "SUMFILE.OLD", true, false, "VELM.SUM",
     kConversion},
    {Rebuilt::Transactions, "UPGVELM", ".TRN", ".NEW", ".TRO", true, true, "", kConversion},
    {Rebuilt::TransactionSummary, "UPGVELM", ".BSM", ".BSN", ".BSO", true, true, "", kConversion},
    {Rebuilt::Journal, "UNPOST", "UNPOST.JNL", "UNPOST.JNW", "", true, false, "its journal",
     "a run was interrupted before the unposting began"},
};

}  // namespace

std::span<const RebuiltFile> RebuiltFiles() { return kRows; }

const RebuiltFile& RebuiltFileOf(Rebuilt which) {
  for (const RebuiltFile& row : kRows) {
    if (row.which == which) return row;
  }
  return kRows[0];
}

WorkNames NamesOf(Rebuilt which, const std::string& data_path_prefix, const std::string& base) {
  const RebuiltFile& row = RebuiltFileOf(which);
  const std::string front = (row.in_data ? data_path_prefix : std::string()) + (row.per_base ? base : "");
  const std::string backup = row.backup;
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

}  // namespace velm
