// A small company for UNPOST's tests: four customers (one with a space inside its Id), three
// transaction categories, the 23 summary categories and JAN.TRN of twelve transactions, every
// record stored with bytes that a rewrite changes (non-space Filler, a CategoryNumberText in
// another form, a stale RecordNumber), so that a record written back shows.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/transaction_file.h"
#include "support/datafile_fixtures.h"
#include "support/virtual_machine.h"

namespace velm::test {

inline CustomerRecord UnpostCustomer(int i) {
  static const char* const ids[] = {"A-100", "B 200", "C-300", "D-400"};
  CustomerRecord r = SampleCustomer(ids[i - 1]);
  r.Name = "Customer " + std::to_string(i);
  r.Charges = 400.75 + 10 * i;
  r.PresentBalance = 120 + i;
  r.PastDue = i == 2 ? 0 : 35.5;  // B 200 owes nothing past due
  r.Ytd = 2200.5 + i;
  r.Payments = 600 + i;
  return r;
}

inline ByteString StoredUnpostCustomer(int i) {
  ByteString b = AsString(EncodeCustomer(UnpostCustomer(i)));
  for (std::size_t k = 278; k < kCustomerRecordLength; ++k) b[k] = static_cast<char>('a' + i);
  return b;
}

inline ByteString StoredCustomers(int count = 4) {
  ByteString out;
  for (int i = 1; i <= count; ++i) out += StoredUnpostCustomer(i);
  return out;
}

inline TransCategoryRecord UnpostCategory(int m) {
  TransCategoryRecord r = SampleTransCategory("CATEGORY " + std::to_string(m));
  r.CategoryNumberText = static_cast<float>(m);
  r.CategoryCount = 10.0f + static_cast<float>(m);
  r.CategoryTotal = 1000.25 * m;
  r.CategoryAuxTotal = 500.5 * m;
  return r;
}

// Category m as TRANS.CAT holds it: its number text left-justified ("2  ") and a Filler of
// other bytes; written back, both change.
inline ByteString StoredUnpostCategory(int m) {
  ByteString b = AsString(EncodeTransCategory(UnpostCategory(m)));
  b[52] = static_cast<char>('0' + m);
  b[53] = ' ';
  b[54] = ' ';
  for (std::size_t k = 77; k < kTransCategoryRecordLength; ++k) b[k] = '#';
  return b;
}

inline ByteString StoredCategories() {
  ByteString out;
  for (int m = 1; m <= 3; ++m) out += StoredUnpostCategory(m);
  return out;
}

// A posted, unbilled, live transaction of the given customer, summary category and amounts.
inline TransactionRecord UnpostTransactionOf(const char* customer_id, float summary_category, double amount,
                                             double tax) {
  TransactionRecord t = SampleTransaction(customer_id);
  t.SummaryCategory = summary_category;
  t.Amount = amount;
  t.SalesTax = tax;
  t.AuxAmount = 12.5;
  t.TransCategory = 2;
  t.Date = "870315  ";
  t.Comment = "Keep this comment";
  return t;
}

// JAN.TRN's twelve records; record 5 is a billed one, 6 is not posted, 7 is deleted, 8 is
// billed and not posted.
inline std::vector<TransactionRecord> JanTransactions() {
  std::vector<TransactionRecord> v;
  for (int i = 1; i <= 12; ++i) v.push_back(UnpostTransactionOf("C-300", 10, 100.0 + i, 6));
  v[4].Billed = kFlagHolds;
  v[5].Posted = kFlagDoesNotHold;
  v[6].Deleted = kFlagHolds;
  v[7].Billed = kFlagHolds;
  v[7].Posted = kFlagDoesNotHold;
  return v;
}

// Records as the file holds them: each with RecordNumber 0, which a rewrite sets.
inline ByteString StoredTransactions(const std::vector<TransactionRecord>& records) {
  ByteString out;
  for (const auto& r : records) out += AsString(EncodeTransaction(r, 0));
  return out;
}

struct CompanyFiles {
  ByteString system = SystemFileBytes("DATA\\");
  std::optional<ByteString> customers = StoredCustomers();
  std::optional<ByteString> summary = SummaryFileBytes(SampleSummaryTable());
  std::optional<ByteString> categories = StoredCategories();
  std::optional<ByteString> transactions = StoredTransactions(JanTransactions());  // JAN.TRN
};

inline const char* const kCompanyFiles[] = {"CUSTOMER.MAS", "SUMMARY.CAT", "TRANS.CAT", "JAN.TRN"};

// VELM.SYS in `dir` (its data path DATA\ unless the files say otherwise) and the four files
// that are given in `data` (DATA below `dir` by default).
inline void LayOutCompany(const std::filesystem::path& dir, const CompanyFiles& files,
                          const std::string& data = "DATA") {
  std::filesystem::create_directories(dir / data);
  WriteBytes((dir / "VELM.SYS").string(), files.system);
  const std::optional<ByteString>* contents[] = {&files.customers, &files.summary, &files.categories,
                                                 &files.transactions};
  for (int i = 0; i < 4; ++i) {
    if (*contents[i]) WriteBytes((dir / data / kCompanyFiles[i]).string(), **contents[i]);
  }
}
inline void LayOutCompany(VirtualMachine& vm, const CompanyFiles& files) {
  LayOutCompany(vm.dir.path(), files);
}

// The four files as they stand (an absent file reads as nothing).
inline std::vector<std::optional<ByteString>> CompanyNow(const std::filesystem::path& data_dir) {
  std::vector<std::optional<ByteString>> now;
  for (const char* name : kCompanyFiles) {
    const std::string path = (data_dir / name).string();
    now.push_back(FileThere(path) ? std::optional<ByteString>(ReadBytes(path)) : std::nullopt);
  }
  return now;
}
inline std::vector<std::optional<ByteString>> CompanyNow(const VirtualMachine& vm) {
  return CompanyNow(vm.dir.path() / "DATA");
}
inline std::vector<std::optional<ByteString>> CompanyOf(const CompanyFiles& files) {
  return {files.customers, files.summary, files.categories, files.transactions};
}

// The four files once record 3 of JAN.TRN (a charge of 103.00 with 6.00 sales tax in summary
// category 10 and transaction category 2, of customer C-300) is unposted.
inline std::vector<std::optional<ByteString>> CompanyWithRecord3Unposted() {
  CompanyFiles f;
  CustomerRecord c = UnpostCustomer(3);
  c.Charges -= 103 + 6;
  f.customers->replace(2 * kCustomerRecordLength, kCustomerRecordLength, AsString(EncodeCustomer(c)));
  TransCategoryRecord cat = UnpostCategory(2);
  cat.CategoryCount -= 1;
  cat.CategoryTotal = 2000.5 - 103;
  cat.CategoryAuxTotal = 1001 - 12.5;
  f.categories->replace(kTransCategoryRecordLength, kTransCategoryRecordLength,
                        AsString(EncodeTransCategory(cat)));
  SummaryTable s = SampleSummaryTable();
  s[10].SummaryTotal -= 103;
  s[21].SummaryTotal -= 6;
  f.summary = SummaryFileBytes(s);
  TransactionRecord t = JanTransactions()[2];
  t.Posted = kFlagDoesNotHold;
  f.transactions->replace(2 * kTransactionRecordLength, kTransactionRecordLength,
                          AsString(EncodeTransaction(t, 3)));
  return CompanyOf(f);
}

}  // namespace velm::test
