// VELM.SUM, the year-to-date summary file, and the summary file beside a transaction data file
// (base name + ".BSM"): one record of a total per summary category, in the 3.00 layout (23
// float64 totals in 205 bytes) or the one before (22 MBF doubles in 176 bytes).
#pragma once

#include <array>
#include <string>

#include "datafiles/mbf.h"
#include "datafiles/record_codec.h"

namespace velm {

inline constexpr std::size_t kYtdSummaryRecordLength = 205;
inline constexpr std::size_t kOldYtdSummaryRecordLength = 176;
inline constexpr int kYtdTotalCount = 23;
inline constexpr int kOldYtdTotalCount = 22;

struct YtdSummaryRecord {
  // YtdTotal[i - 1]: the year-to-date total of summary category i.
  std::array<double, kYtdTotalCount> YtdTotal{};
};

using YtdSummaryBytes = std::array<unsigned char, kYtdSummaryRecordLength>;
using OldYtdSummaryBytes = std::array<unsigned char, kOldYtdSummaryRecordLength>;

std::string YtdSummaryFileName(const std::string& data_path_prefix);  // prefix + "VELM.SUM"
// prefix + base + ".BSM"
std::string TransactionSummaryFileName(const std::string& data_path_prefix, const std::string& base_name);

// The totals at offsets 0 to 183; bytes 184 to 204, which nothing reads, are written as spaces.
inline constexpr auto kYtdSummaryLayout = codec::MakeLayout<YtdSummaryRecord, kYtdSummaryRecordLength>(
    codec::Float64s{0, kYtdTotalCount, &YtdSummaryRecord::YtdTotal}, codec::Spaces{8 * kYtdTotalCount, 21});

inline YtdSummaryBytes EncodeYtdSummary(const YtdSummaryRecord& rec) { return kYtdSummaryLayout.Encode(rec); }
// At least 205 bytes.
inline YtdSummaryRecord DecodeYtdSummary(codec::Bytes bytes) { return kYtdSummaryLayout.Decode(bytes); }

// OldYtdSummaryRecord: totals 1 to 22 from MBF, total 23 (applied credits) zero.
inline constexpr auto kOldYtdSummaryLayout = codec::MakeLayout<YtdSummaryRecord, kOldYtdSummaryRecordLength>(
    codec::MbfDoubles{0, kOldYtdTotalCount, &YtdSummaryRecord::YtdTotal});
// At least 176 bytes.
inline YtdSummaryRecord DecodeOldYtdSummary(codec::Bytes old) { return kOldYtdSummaryLayout.Decode(old); }
YtdSummaryBytes ConvertOldYtdSummary(codec::Bytes old);

}  // namespace velm
