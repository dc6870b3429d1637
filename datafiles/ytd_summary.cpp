// The year-to-date summary files' names and the conversion of the old record.
#include "datafiles/ytd_summary.h"

namespace velm {

std::string YtdSummaryFileName(const std::string& data_path_prefix) { return data_path_prefix + "VELM.SUM"; }

std::string TransactionSummaryFileName(const std::string& data_path_prefix, const std::string& base_name) {
  return data_path_prefix + base_name + ".BSM";
}

YtdSummaryBytes ConvertOldYtdSummary(codec::Bytes old) { return EncodeYtdSummary(DecodeOldYtdSummary(old)); }

}  // namespace velm
