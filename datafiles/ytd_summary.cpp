// The year-to-date summary record in both layouts.
#include "datafiles/ytd_summary.h"

#include <algorithm>

#include "datafiles/mbf.h"

namespace velm {

std::string YtdSummaryFileName(const std::string& data_path_prefix) { return data_path_prefix + "VELM.SUM"; }

std::string TransactionSummaryFileName(const std::string& data_path_prefix, const std::string& base_name) {
  return data_path_prefix + base_name + ".BSM";
}

YtdSummaryBytes EncodeYtdSummary(const YtdSummaryRecord& rec) {
  YtdSummaryBytes out;
  out.fill(' ');
  // Total i + 1 goes to offset 8 * i, so the last one, i = 22, fills bytes 176 to 183 and the
  // spaces after it stay.
  for (std::size_t i = 0; i < rec.YtdTotal.size(); ++i) codec::PutFloat64(out, 8 * i, rec.YtdTotal[i]);
  return out;
}

YtdSummaryRecord DecodeYtdSummary(codec::Bytes bytes) {
  YtdSummaryRecord rec;
  for (std::size_t i = 0; i < rec.YtdTotal.size(); ++i) rec.YtdTotal[i] = codec::GetFloat64(bytes, 8 * i);
  return rec;
}

YtdSummaryRecord DecodeOldYtdSummary(codec::Bytes old) {
  YtdSummaryRecord rec;
  // The bound is the old count: 22 totals of 8 bytes fill the 176 bytes exactly, and a 23rd step
  // would ask for bytes past the end of an old record.
  for (std::size_t i = 0; i < kOldYtdTotalCount; ++i)
    rec.YtdTotal[i] = MbfDoubleToFloat64(old.subspan(8 * i, 8));
  rec.YtdTotal[kYtdTotalCount - 1] = 0;
  return rec;
}

YtdSummaryBytes ConvertOldYtdSummary(codec::Bytes old) { return EncodeYtdSummary(DecodeOldYtdSummary(old)); }

}  // namespace velm
