/*
 * Encodes records into fixed-size byte arrays and joins them with no header or separator, so an
 * empty list gives empty contents. The sample builders return filled records by value, which a
 * test can alter before encoding them. Nothing here touches a disk or keeps state between calls.
 */
#include "support/datafile_fixtures.h"

#include <random>

namespace velm::test {

ByteString CustomerFileBytes(const std::vector<CustomerRecord>& records) {
  ByteString out;
  for (const auto& r : records) out += AsString(EncodeCustomer(r));
  return out;
}

ByteString TransactionFileBytes(const std::vector<TransactionRecord>& records) {
  ByteString out;
  // Raised before each use, so the first record is numbered 1. The 16-bit type limits a list to
  // 32767 records.
  std::int16_t n = 0;
  for (const auto& r : records) out += AsString(EncodeTransaction(r, ++n));
  return out;
}

ByteString SummaryFileBytes(const SummaryTable& table) {
  ByteString out;
  for (const auto& e : table.entries) out += AsString(EncodeSummaryCategory(e));
  return out;
}

ByteString TransCategoryFileBytes(const std::vector<TransCategoryRecord>& records) {
  ByteString out;
  for (const auto& r : records) out += AsString(EncodeTransCategory(r));
  return out;
}

// Amounts such as 2210.4 and the rate 0.015 have no exact binary form, so encoding them involves
// rounding, while 450.75 and 35.5 are exact.
CustomerRecord SampleCustomer(std::string_view id) {
  CustomerRecord r;
  r.Id = std::string(id);
  r.Name = "Ridgeway Builders";
  r.Address1 = "220 Quarry Road";
  r.City = "Port Ellis";
  r.State = "ME";
  r.Zip = "04102";
  r.Telephone = "(207) 555-0187";
  r.TaxExempt = "N";
  r.Charges = 450.75;
  r.PresentBalance = 120;
  r.PastDue = 35.5;
  r.Ytd = 2210.4;
  r.PaymentDate = "02/27/88";
  r.CheckNo = "4411";
  r.LastPayment = 200;
  r.MonthlyFinanceCharge = 0.015;
  r.Spare = " ";
  r.Contact = "Dana Whitcomb";
  r.Payments = 600;
  r.Reference = "Net 30";
  return r;
}

TransactionRecord SampleTransaction(std::string_view customer_id) {
  TransactionRecord r;
  r.CustomerId = std::string(customer_id);
  // Year first without separators, unlike the customer's PaymentDate, which is written
  // month/day/year.
  r.Date = "880315";
  r.Description = "Lumber, 2x4 studs";
  r.Comment = "Delivered to site";
  r.Amount = 100;
  r.SalesTax = 6;
  r.SummaryCategory = 10;
  r.AuxAmount = 62.5;
  r.TransCategory = 2;
  r.Posted = kFlagHolds;
  r.Billed = kFlagDoesNotHold;
  r.Deleted = kFlagDoesNotHold;
  return r;
}

TransCategoryRecord SampleTransCategory(std::string_view name) {
  TransCategoryRecord r;
  r.CategoryName = std::string(name);
  r.CategoryValue = 0.06;
  r.CategoryFlag1 = "Y";
  r.CategoryFlag2 = "N";
  r.CategoryCode = "4010";
  r.CategoryNumberText = 10;
  r.CategoryCount = 12;
  r.CategoryTotal = 1450.25;
  r.CategoryAuxTotal = 906.1;
  r.CategoryFlag3 = "Y";
  r.CategoryFlag4 = " ";
  return r;
}

SummaryTable SampleSummaryTable() {
  SummaryTable t;
  // The table is indexed from 1, not 0.
  for (int c = 1; c <= kSummaryCategoryCount; ++c) {
    t[c].SummaryName = "CATEGORY " + std::to_string(c);
    // Each total differs and ends in an exact quarter: category 3 gets 300.25. A category stored
    // in the wrong place therefore shows up.
    t[c].SummaryTotal = 100.0 * c + 0.25;
    // Categories 7 to 20 get "Y", the others "N".
    t[c].SummaryFlag = c > 6 && c < 21 ? "Y" : "N";
  }
  // These two follow the loop, which would otherwise overwrite the names. Their totals and flags
  // stay as the loop set them.
  t[kSalesTaxCategory].SummaryName = "SALES TAX";
  t[kAppliedCreditsCategory].SummaryName = "APPLIED CREDITS";
  return t;
}

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform. One
// draw is spent per byte, so a shorter result is the beginning of a longer one with the same seed.
ByteString RandomBytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 gen(seed);
  ByteString out(n, '\0');
  for (char& c : out) c = static_cast<char>(gen() & 0xFF);
  return out;
}

}  // namespace velm::test
