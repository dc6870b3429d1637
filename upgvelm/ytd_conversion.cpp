// ConvertYtdSummary: VELM.SUM's 22 old totals become 23 IEEE ones, the old file kept as
// SUMFILE.OLD.
#include "datafiles/ytd_summary.h"
#include "upgvelm/conversion.h"

namespace velm {
namespace {

const std::array<unsigned char, kOldYtdSummaryRecordLength> kBlankOldSummary{};  // MBF zeros

}  // namespace

bool ConvertSummaryRecord(Upgvelm& u, FileKind kind, const FileNames& names) {
  if (!ThereToConvert(u, names) || !Measured(u, names)) return false;
  if (TakeOf(u, kind, names.file) == LayoutUpgvelmTakes::Converted) {
    // Named as every message names a data file: with its data path ("DATA\\JAN.BSM").
    u.tell.AlreadyConverted(names.file, names.file + " Already Converted.");
    return false;
  }
  return RebuildFile(u, SummaryRecordRebuild(names));
}

Rebuild SummaryRecordRebuild(const FileNames& names) {
  // A shorter file reads zero where it has no bytes.
  return RecordsRebuild(names, kBlankOldSummary, 1, ConvertOldYtdSummary);
}

void ConvertYtdSummary(Upgvelm& u) {
  Kit& kit = u.kit;
  const FileNames names = NamesOf(Rebuilt::YtdSummary, u.DataPathPrefix);
  if (!ConvertSummaryRecord(u, FileKind::YtdSummary, names)) return;
  kit.screen.Clear();
  kit.screen.Locate(2, 1);
  kit.screen.Print("Converted YTD File");
}

}  // namespace velm
