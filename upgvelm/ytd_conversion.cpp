// ConvertYtdSummary: VELM.SUM's 22 old totals become 23 IEEE ones, the old file kept as
// SUMFILE.OLD.
#include "datafiles/ytd_summary.h"
#include "upgvelm/conversion.h"

namespace velm {
namespace {

const std::array<unsigned char, kOldYtdSummaryRecordLength> kBlankOldSummary{};  // MBF zeros

}  // namespace

void ConvertYtdSummary(Upgvelm& u) {
  Kit& kit = u.kit;
  const FileNames names{YtdSummaryFileName(u.DataPathPrefix), u.DataPathPrefix + "SUMFILE.NEW",
                        u.DataPathPrefix + "SUMFILE.OLD"};
  if (!kit.FileExists(names.file)) return;
  if (MeasureFile(u, names.file) < 0) {
    ShowRefusal(kit, Refusal::NotRead, names);
    return;
  }
  if (TakeOf(u, FileKind::YtdSummary, names.file) == UpgvelmTake::Converted) {
    AlreadyConvertedNotice(kit, "VELM.SUM Already Converted.");
    return;
  }
  Rebuild rebuild;
  rebuild.names = names;
  rebuild.old_length = kOldYtdSummaryRecordLength;
  rebuild.new_length = kYtdSummaryRecordLength;
  rebuild.blank_old = kBlankOldSummary;
  rebuild.count = 1;  // a shorter file reads zero where it has no bytes
  rebuild.convert = Converting(ConvertOldYtdSummary);
  if (!RebuildFile(u, rebuild)) return;
  kit.Screen.Clear();
  kit.Screen.Locate(2, 1);
  kit.Screen.Print("Converted YTD File");
}

}  // namespace velm
