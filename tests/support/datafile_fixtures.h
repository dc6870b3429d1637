// Builders of data file contents for tests: whole files from records, plausible records to
// start from, and random bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/record_codec.h"
#include "datafiles/transaction_file.h"
#include "support/virtual_machine.h"

namespace velm::test {

inline codec::Bytes AsBytes(std::string_view s) {
  return codec::Bytes(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}
template <std::size_t N>
ByteString AsString(const std::array<unsigned char, N>& bytes) {
  return ByteString(reinterpret_cast<const char*>(bytes.data()), N);
}

// File contents, the records one after another (a transaction's RecordNumber is its place).
ByteString CustomerFileBytes(const std::vector<CustomerRecord>& records);
ByteString TransactionFileBytes(const std::vector<TransactionRecord>& records);
ByteString SummaryFileBytes(const SummaryTable& table);
ByteString TransCategoryFileBytes(const std::vector<TransCategoryRecord>& records);

// A customer with plausible values and the given Id.
CustomerRecord SampleCustomer(std::string_view id);
// A posted, unbilled, live charge of 100.00 with 6.00 sales tax in summary category 10 and
// transaction category 2, for the given customer Id.
TransactionRecord SampleTransaction(std::string_view customer_id);
TransCategoryRecord SampleTransCategory(std::string_view name);
// 23 named categories with small running totals.
SummaryTable SampleSummaryTable();

// n bytes from a fixed-seed generator: every byte value, NaNs and all, is possible.
ByteString RandomBytes(std::size_t n, std::uint32_t seed);

}  // namespace velm::test
