// A small company for UNPOST's tests: four customers (one with a space inside its Id), three
// transaction categories, the 23 summary categories and JAN.TRN of twelve transactions, every
// record stored with bytes that a rewrite changes (non-space Filler, a CategoryNumberText in
// another form, a stale RecordNumber), so that a record written back shows. Runs UNPOST on it and
// keeps the screen as it stood at every key wait.
#pragma once

#include <filesystem>
#include <memory>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "console/runner.h"
#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/transaction_file.h"
#include "support/datafile_fixtures.h"
#include "support/virtual_machine.h"
#include "unpost/unpost.h"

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
inline TransactionRecord UnpostTransactionOf(const char* customer_id, float summary_category, double amount, double tax) {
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

inline void LayOutCompany(VirtualMachine& vm, const CompanyFiles& files) {
  std::filesystem::create_directories(vm.dir.path() / "DATA");
  WriteBytes(vm.File("VELM.SYS"), files.system);
  const std::optional<ByteString>* contents[] = {&files.customers, &files.summary, &files.categories, &files.transactions};
  for (int i = 0; i < 4; ++i) {
    if (*contents[i]) WriteBytes(vm.File(std::string("DATA/") + kCompanyFiles[i]), **contents[i]);
  }
}

// The four files as they stand (an absent file reads as nothing).
inline std::vector<std::optional<ByteString>> CompanyNow(const VirtualMachine& vm) {
  std::vector<std::optional<ByteString>> now;
  for (const char* name : kCompanyFiles) {
    const std::string path = vm.File(std::string("DATA/") + name);
    now.push_back(FileThere(path) ? std::optional<ByteString>(ReadBytes(path)) : std::nullopt);
  }
  return now;
}
inline std::vector<std::optional<ByteString>> CompanyOf(const CompanyFiles& files) {
  return {files.customers, files.summary, files.categories, files.transactions};
}

// Keys that, as the program waits for each, keep a copy of the screen.
class WatchedKeys : public KeySource {
 public:
  explicit WatchedKeys(const TextScreen& screen) : screen_(screen) {}
  ScriptedKeys script;
  std::vector<TextScreen> seen;  // the screen at each wait, the last one at the wait that found no key
  Key WaitForKey() override {
    seen.push_back(screen_);
    return script.WaitForKey();
  }

 private:
  const TextScreen& screen_;
};

// UNPOST on a machine: its exit code, or nothing when it waited for a key the script does not
// have (the screen is then as the operator would see it).
inline std::optional<int> RunUnpostOn(Machine& machine) {
  try {
    return RunProgram(machine, RunUnpost);
  } catch (const KeyScriptExhausted&) {
    return std::nullopt;
  }
}

// A file layer that passes every call on and keeps a log of the records read and written.
class RecordingFiles : public DosFiles {
 public:
  struct Access {
    std::string file;  // the DOS name as the program gave it
    long n;
    std::size_t bytes;  // read: what the file gave; written: the record's length
    bool operator==(const Access&) const = default;
  };
  explicit RecordingFiles(DosFiles& inner) : inner_(inner) {}
  std::vector<Access> reads, writes;

  // The record numbers read from files whose name holds `part`.
  std::vector<long> ReadsOf(std::string_view part) const {
    std::vector<long> out;
    for (const Access& a : reads) {
      if (a.file.find(part) != std::string::npos) out.push_back(a.n);
    }
    return out;
  }

  std::unique_ptr<DosFile> Open(std::string_view name, OpenMode mode) override {
    auto f = inner_.Open(name, mode);
    return f ? std::make_unique<File>(*this, std::move(f), std::string(name)) : nullptr;
  }
  bool Delete(std::string_view name) override { return inner_.Delete(name); }
  bool Rename(std::string_view from, std::string_view to) override { return inner_.Rename(from, to); }
  bool Link(std::string_view from, std::string_view to) override { return inner_.Link(from, to); }
  bool Replace(std::string_view from, std::string_view to) override { return inner_.Replace(from, to); }
  bool SyncDirectory(std::string_view name) override { return inner_.SyncDirectory(name); }
  void FlushAll() override { inner_.FlushAll(); }
  bool Exists(std::string_view name) override { return inner_.Exists(name); }
  std::vector<std::string> List(std::string_view prefix, std::string_view suffix) override {
    return inner_.List(prefix, suffix);
  }

 private:
  class File : public DosFile {
   public:
    File(RecordingFiles& log, std::unique_ptr<DosFile> inner, std::string name)
        : log_(log), inner_(std::move(inner)), name_(std::move(name)) {}
    std::int64_t Length() override { return inner_->Length(); }
    std::size_t ReadRecord(long n, std::span<unsigned char> r) override {
      const std::size_t got = inner_->ReadRecord(n, r);
      log_.reads.push_back({name_, n, got});
      return got;
    }
    bool WriteRecord(long n, std::span<const unsigned char> r) override {
      log_.writes.push_back({name_, n, r.size()});
      return inner_->WriteRecord(n, r);
    }
    bool Flush() override { return inner_->Flush(); }
    bool Close() override { return inner_->Close(); }

   private:
    RecordingFiles& log_;
    std::unique_ptr<DosFile> inner_;
    std::string name_;
  };
  DosFiles& inner_;
};

// A machine for UNPOST whose key waits are watched and whose record reads and writes are logged.
struct UnpostMachine {
  explicit UnpostMachine(const CompanyFiles& company = {}) { LayOutCompany(vm, company); }
  VirtualMachine vm;
  WatchedKeys keys{vm.screen};
  RecordingFiles files{vm.host_files};
  Machine machine{vm.errors, vm.screen, keys, files};

  void Type(std::string_view text) { keys.script.Type(text); }
  void Add(std::initializer_list<Key> ks) {
    for (Key k : ks) keys.script.Add(k);
  }
  std::optional<int> Run() { return RunUnpostOn(machine); }
  // The screen at the wait for key i (from 0); the last entry is the wait that ended the script.
  const TextScreen& At(std::size_t i) const { return keys.seen.at(i); }
  const TextScreen& Last() const { return keys.seen.back(); }
};

}  // namespace velm::test
