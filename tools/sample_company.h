// The sample companies that velm-sample lays out, in the 3.00 formats: a small realistic one
// for trying the programs, and a large one of up to 32,767 customers for trying their limits.
// Everything is made in memory first and comes out the same on every run.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/transaction_file.h"
#include "datafiles/ytd_summary.h"

namespace velm::sample {

// One file of a company: its path below the company's directory ('/' between the parts) and
// its bytes.
struct SampleFile {
  std::string path;
  std::string bytes;
};
using SampleCompany = std::vector<SampleFile>;

// The data path the sample's VELM.SYS names, and the directory it stands for.
inline constexpr char kSampleDataPath[] = "DATA\\";
inline constexpr char kSampleDataDir[] = "DATA";

// VELM.SYS; in DATA/ CUSTOMER.MAS (12 customers in key order), SUMMARY.CAT, TRANS.CAT,
// VELM.SUM and JAN.TRN, FEB.TRN and MAR.TRN, each with its .BSM, whose transactions cover
// every class of summary category in every posted, billed and deleted state. The category
// counts and totals and the customers' amounts are those of earlier months plus the
// transactions that are posted; VELM.SUM holds the year's totals (the months of the year
// before included), each .BSM its own file's.
SampleCompany SmallCompany();
// The same files but for the transactions, with `customers` customers (0 to 32,767) and a
// transaction data file BULK.TRN of as many transactions, with its BULK.BSM.
SampleCompany LargeCompany(int customers);

// The summary of a transaction data file, as its .BSM holds it: the amounts of its posted
// transactions by summary category (1 to `categories`), the sales tax in category 21, in cents.
YtdSummaryRecord TransactionsSummary(const std::vector<TransactionRecord>& records, int categories);

// A count of customers as typed: digits only, 0 to 32,767.
std::optional<int> ParseCustomerCount(std::string_view text);

// Writes the files below `dir`, making the directories they need; on failure says why in
// `error`.
bool WriteCompany(const std::string& dir, const SampleCompany& company, std::string& error);

}  // namespace velm::sample
