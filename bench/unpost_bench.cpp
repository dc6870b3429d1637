// UNPOST on a master of 32,767 customers, side by side with one of 100, in-process with
// scripted keys: for each unposting the customer records it reads, the bytes it reads from
// CUSTOMER.MAS at the host (a read of one record by number must not read ahead), the bytes it
// writes to each file (the four records and the journal), and the time it takes, from the
// answer Y to the next record offered. The binary search makes the reads grow with the log of
// the master, so the time must stay flat. Times are printed, never checked.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/runner.h"
#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/record_count.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"
#include "bench/bench_support.h"
#include "platform/forwarding_files.h"
#include "platform/host_books_claims.h"
#include "platform/host_calls.h"
#include "unpost/unpost.h"

namespace {

namespace fs = std::filesystem;
using velm::DosFile;
using velm::DosFiles;
using velm::Key;
using velm::OpenMode;
using velm::bench::Clock;
using velm::bench::DurableWriter;
using velm::bench::Median;

constexpr int kUnpostings = 60;

// What the host was asked to read and write, by file name.
struct HostBytes {
  std::map<int, std::string> open_files;  // fd -> the file's name
  std::map<std::string, long long> read, written;
  std::map<std::string, long> reads;  // pread calls
  void Clear() {
    read.clear();
    written.clear();
    reads.clear();
  }
};

velm::HostCalls CountingCalls(HostBytes& bytes) {
  velm::HostCalls calls = velm::RealHostCalls();
  const velm::HostCalls& real = velm::RealHostCalls();
  calls.open = [&bytes, &real](const char* path, int flags, mode_t mode) {
    const int fd = real.open(path, flags, mode);
    if (fd >= 0) bytes.open_files[fd] = fs::path(path).filename().string();
    return fd;
  };
  calls.close = [&bytes, &real](int fd) {
    bytes.open_files.erase(fd);
    return real.close(fd);
  };
  calls.pread = [&bytes, &real](int fd, void* buf, std::size_t count, off_t at) {
    const ssize_t r = real.pread(fd, buf, count, at);
    const std::string& name = bytes.open_files[fd];
    ++bytes.reads[name];
    if (r > 0) bytes.read[name] += r;
    return r;
  };
  calls.pwrite = [&bytes, &real](int fd, const void* buf, std::size_t count, off_t at) {
    const ssize_t w = real.pwrite(fd, buf, count, at);
    if (w > 0) bytes.written[bytes.open_files[fd]] += w;
    return w;
  };
  return calls;
}

// Counts the records read from each file, as the program asks for them.
class CountingFiles : public velm::ForwardingDosFiles {
 public:
  explicit CountingFiles(DosFiles& inner) : ForwardingDosFiles(inner) {}
  std::map<std::string, long> records_read;

  std::unique_ptr<DosFile> Open(std::string_view name, OpenMode mode) override {
    auto f = inner().Open(name, mode);
    return f ? std::make_unique<File>(*this, std::move(f), std::string(name)) : nullptr;
  }

 private:
  class File : public velm::ForwardingDosFile {
   public:
    File(CountingFiles& files, std::unique_ptr<DosFile> inner, std::string name)
        : ForwardingDosFile(std::move(inner)), files_(files), name_(std::move(name)) {}
    std::size_t ReadRecord(long n, std::span<unsigned char> r) override {
      ++files_.records_read[name_];
      return inner().ReadRecord(n, r);
    }

   private:
    CountingFiles& files_;
    std::string name_;
  };
};

// Keys given in advance, with the moment each wait began: the unposting runs from the ENTER
// after a Y to the next wait.
class TimedKeys : public velm::KeySource {
 public:
  explicit TimedKeys(std::vector<Key> keys) : keys_(std::move(keys)) {}
  std::vector<Clock::time_point> waits;
  std::function<void(std::size_t)> on_wait;  // told the number of the wait before it is answered
  Key WaitForKey() override {
    waits.push_back(Clock::now());
    if (on_wait) on_wait(waits.size() - 1);
    if (next_ >= keys_.size()) return velm::key::kEsc;
    return keys_[next_++];
  }

 private:
  std::vector<Key> keys_;
  std::size_t next_ = 0;
};

// The customer the k-th transaction belongs to: spread over the whole master.
long CustomerOf(int k, long customers) { return 1 + (static_cast<long>(k) * 7919) % customers; }

// The company: VELM.SYS, a master of `customers` in key order, the 23 summary categories, three
// transaction categories and BENCH.TRN of kUnpostings posted charges, each of another customer.
void LayOut(const fs::path& dir, long customers) {
  velm::bench::WriteSystemFile(dir);
  {
    DurableWriter master(dir / "CUSTOMER.MAS");
    for (long i = 1; i <= customers; ++i) {
      velm::CustomerRecord r;
      r.Id = velm::bench::CustomerId(i);
      r.Name = "Customer " + std::to_string(i);
      r.Charges = 1000 + static_cast<double>(i % 1000);
      master.Add(velm::EncodeCustomer(r));
    }
  }
  {
    DurableWriter summary(dir / "SUMMARY.CAT");
    for (int c = 1; c <= velm::kSummaryCategoryCount; ++c) {
      velm::SummaryCategoryRecord s;
      s.SummaryName = "CATEGORY " + std::to_string(c);
      s.SummaryTotal = 10000;
      s.SummaryFlag = "N";
      summary.Add(velm::EncodeSummaryCategory(s));
    }
  }
  {
    DurableWriter categories(dir / "TRANS.CAT");
    for (int m = 1; m <= 3; ++m) {
      velm::TransCategoryRecord t;
      t.CategoryName = "CATEGORY " + std::to_string(m);
      t.CategoryCount = 1000;
      t.CategoryTotal = 100000;
      categories.Add(velm::EncodeTransCategory(t));
    }
  }
  {
    DurableWriter transactions(dir / "BENCH.TRN");
    for (int k = 1; k <= kUnpostings; ++k) {
      velm::TransactionRecord t;
      t.CustomerId = velm::bench::CustomerId(CustomerOf(k, customers));
      t.Date = "880315";
      t.Description = "Charge " + std::to_string(k);
      t.Amount = 100;
      t.SalesTax = 6;
      t.SummaryCategory = 10;
      t.AuxAmount = 0;
      t.TransCategory = 1;
      t.Posted = velm::kFlagHolds;
      t.Billed = velm::kFlagDoesNotHold;
      t.Deleted = velm::kFlagDoesNotHold;
      transactions.Add(velm::EncodeTransaction(t, static_cast<std::int16_t>(k)));
    }
  }
  ::sync();
}

struct Unposting {
  double seconds = 0;
  long customer_records = 0;
  long long customer_bytes = 0;  // read at the host
  long customer_preads = 0;
  std::map<std::string, long long> written;
};

struct Measured {
  std::vector<Unposting> unpostings;
  int exit_code = -1;
  bool all_unposted = false;
};

// One run of UNPOST that unposts the records 1 to kUnpostings of BENCH.TRN in turn.
Measured Run(const fs::path& dir) {
  std::vector<Key> keys;
  for (char c : std::string("bench")) keys.emplace_back(c);
  keys.push_back(velm::key::kEnter);
  std::vector<std::size_t> answered;  // the wait after each unposting's ENTER
  for (int k = 1; k <= kUnpostings; ++k) {
    for (char c : std::to_string(k)) keys.emplace_back(c);
    keys.push_back(velm::key::kEnter);
    keys.emplace_back('Y');
    keys.push_back(velm::key::kEnter);
    answered.push_back(keys.size());
  }
  keys.push_back(velm::key::kEsc);

  HostBytes host;
  const velm::HostCalls calls = CountingCalls(host);
  velm::RunTimeErrors errors;
  velm::TextScreen screen(errors);
  velm::HostDosFiles files(errors, dir.string(), {}, calls);
  CountingFiles counting(files);
  velm::HostBooksClaims claims(files);
  TimedKeys timed(keys);
  Measured m;
  std::size_t next = 0;
  // Each unposting's counts are taken from the ENTER after Y to the next wait.
  timed.on_wait = [&](std::size_t wait) {
    if (next < answered.size() && wait + 1 == answered[next]) {
      host.Clear();
      counting.records_read.clear();
    } else if (next < answered.size() && wait == answered[next]) {
      Unposting u;
      u.seconds = std::chrono::duration<double>(timed.waits[wait] - timed.waits[wait - 1]).count();
      u.customer_records = counting.records_read["CUSTOMER.MAS"];
      u.customer_bytes = host.read["CUSTOMER.MAS"];
      u.customer_preads = host.reads["CUSTOMER.MAS"];
      u.written = host.written;
      m.unpostings.push_back(u);
      ++next;
    }
  };
  velm::Machine machine{errors, screen, timed, counting, claims};
  m.exit_code = velm::RunProgram(machine, velm::RunUnpost);

  // Every record of BENCH.TRN is marked not posted now.
  m.all_unposted = m.unpostings.size() == static_cast<std::size_t>(kUnpostings);
  std::vector<unsigned char> rec(velm::kTransactionRecordLength);
  const int fd = ::open((dir / "BENCH.TRN").c_str(), O_RDONLY);
  for (int k = 0; k < kUnpostings && m.all_unposted; ++k) {
    m.all_unposted =
        ::pread(fd, rec.data(), rec.size(), static_cast<off_t>(k) * 117) == 117 && rec[114] == '1';
  }
  ::close(fd);
  return m;
}

struct Summary {
  double median_ms = 0;
  long most_records = 0;
  long long most_bytes = 0;
  int read_ahead = 0;  // unpostings for which the host read more bytes than the records asked for
  Unposting first;
  bool ok = false;
};

Summary Measure(const fs::path& root, long customers) {
  const fs::path dir = root / std::to_string(customers);
  fs::create_directories(dir);
  LayOut(dir, customers);
  const Measured m = Run(dir);
  Summary s;
  s.ok = m.exit_code == 0 && m.all_unposted;
  std::vector<double> ms;
  for (const Unposting& u : m.unpostings) {
    ms.push_back(u.seconds * 1e3);
    s.most_records = std::max(s.most_records, u.customer_records);
    s.most_bytes = std::max(s.most_bytes, u.customer_bytes);
    if (u.customer_bytes > u.customer_records * static_cast<long long>(velm::kCustomerRecordLength))
      ++s.read_ahead;
  }
  s.median_ms = Median(ms);
  if (!m.unpostings.empty()) s.first = m.unpostings.front();
  return s;
}

}  // namespace

int main() {
  const velm::bench::ScratchFolder scratch("unpost-bench");
  const fs::path& root = scratch.Path();
  const Summary small = Measure(root, 100);
  const Summary full = Measure(root, velm::kMostRecords);

  std::printf("UNPOST, %d unpostings of charges spread over the master, in %s%s\n", kUnpostings, root.c_str(),
              small.ok && full.ok ? "" : "  ** RUN FAILED **");
  std::printf("  the first unposting on a master of 32,767 customers (%.1f MB):\n",
              static_cast<double>(velm::kMostRecords) * velm::kCustomerRecordLength / 1e6);
  using velm::bench::Met;
  std::printf("    customer records read          %6ld        (target <= 17: %s; the most of all %d: %ld)\n",
              full.first.customer_records, Met(full.first.customer_records <= 17), kUnpostings,
              full.most_records);
  std::printf(
      "    bytes read from CUSTOMER.MAS   %6lld        in %ld reads at the host "
      "(target <= 17 x 302 = %d: %s; the most: %lld)\n",
      full.first.customer_bytes, full.first.customer_preads, 17 * 302,
      Met(full.first.customer_bytes <= 17 * 302), full.most_bytes);
  std::printf("    unpostings whose host reads went past the records asked for: %d of %d\n", full.read_ahead,
              kUnpostings);
  long long total = 0;
  std::string written;
  for (const auto& [name, n] : full.first.written) {
    total += n;
    written += "  " + name + " " + std::to_string(n);
  }
  std::printf("    bytes written                  %6lld       %s\n", total, written.c_str());
  std::printf("  time per unposting, from the answer to the next record offered (median of %d):\n",
              kUnpostings);
  std::printf("    100 customers                  %8.2f ms\n", small.median_ms);
  const double growth = small.median_ms > 0 ? full.median_ms / small.median_ms : 0.0;
  std::printf("    32,767 customers               %8.2f ms   ratio %.2f (target < 1.5: %s)\n", full.median_ms,
              growth, Met(growth < 1.5));
  velm::bench::SayWhenSanitized("every time is slower; measure the Release build");
  return small.ok && full.ok ? 0 : 1;
}
