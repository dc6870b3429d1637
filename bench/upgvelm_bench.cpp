// UPGVELM converting a full pre-3.00 customer master (32,767 customers of 207 bytes) and a full
// transaction file (32,767 records), in-process with scripted keys, each side by side with a
// durable copy (copy, then fsync of the copy, as cp and sync would do) of a file of the size the
// conversion writes. Prints both times, their ratio, the time spent flushing, and the peak memory
// after 1,000 and after 32,767 records. Times are printed, never checked.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/runner.h"
#include "datafiles/customer_file.h"
#include "datafiles/record_count.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"
#include "bench/bench_support.h"
#include "platform/host_books_claims.h"
#include "tools/old_records.h"
#include "upgvelm/upgvelm.h"

namespace {

namespace fs = std::filesystem;
using velm::bench::Clock;
using velm::bench::DurableTime;
using velm::bench::DurableWriter;
using velm::bench::Median;
using velm::bench::PeakKiB;
using velm::bench::SecondsSince;
using velm::bench::TimedFiles;

// A 3.00 VELM.SYS (the data files in the same directory), an old master and an old transaction
// file of `count` records each, and the two reference files of the converted sizes; all durable,
// so that no measurement pays for flushing what the set-up wrote.
void LayOut(const fs::path& dir, long count) {
  velm::bench::WriteSystemFile(dir);
  {
    DurableWriter master(dir / "CUSTOMER.MAS");
    DurableWriter transactions(dir / "BULK.TRN");
    for (long i = 1; i <= count; ++i) {
      const std::string digits = std::to_string(i);
      velm::CustomerRecord c;
      c.Id = velm::bench::CustomerId(i);
      c.Name = "Customer " + digits;
      c.Address1 = digits + " Quay Street";
      c.City = "Port Ellis";
      c.State = "ME";
      c.Zip = "04101";
      c.TaxExempt = "N";
      c.Charges = 10.25 * static_cast<double>(i % 1000);
      c.PresentBalance = 50;
      c.Ytd = 1.5 * static_cast<double>(i);
      c.MonthlyFinanceCharge = 0.015;
      master.Add(velm::sample::EncodeOldCustomer(c, velm::sample::DecimalMbf));

      velm::TransactionRecord t;
      t.CustomerId = c.Id;
      t.Date = "880315";
      t.Description = "Lumber, 2x4 studs";
      t.Amount = 0.01 * static_cast<double>(i % 50000);
      t.SalesTax = 0.06 * t.Amount;
      t.SummaryCategory = static_cast<float>(7 + i % 14);
      t.AuxAmount = 0.62 * t.Amount;
      t.TransCategory = static_cast<float>(1 + i % 8);
      t.Posted = "0";
      t.Billed = "1";
      t.Deleted = "1";
      transactions.Add(
          velm::sample::EncodeOldTransaction(t, static_cast<std::int16_t>(i), velm::sample::DecimalMbf));
    }
  }
  DurableWriter(dir / "CUSTOMER.REF")
      .Fill(static_cast<std::size_t>(count) * velm::kCustomerRecordLength, 'c');
  DurableWriter(dir / "BULK.REF").Fill(static_cast<std::size_t>(count) * velm::kTransactionRecordLength, 't');
  ::sync();
}

// cp REF COPY; sync
double DurableCopy(const fs::path& dir, const char* reference) {
  return velm::bench::DurableCopy(dir / reference, dir / "COPY.REF");
}

struct Run {
  double seconds = 0;
  DurableTime durable;
  bool ok = false;
};

// One run of UPGVELM with the keys of one option; the converted file's old version is then put
// back for the next round.
Run Upgvelm(const fs::path& dir, velm::ScriptedKeys keys, const char* file, const char* backup,
            std::size_t old_length, std::size_t new_length, long count) {
  velm::RunTimeErrors errors;
  velm::TextScreen screen(errors);
  velm::HostDosFiles host(errors, dir.string());
  Run run;
  TimedFiles files(host, run.durable);
  velm::HostBooksClaims claims(host);
  velm::Machine machine{errors, screen, keys, files, claims};
  const auto start = Clock::now();
  const int exit_code = velm::RunProgram(machine, velm::RunUpgvelm);
  run.seconds = SecondsSince(start);
  const auto n = static_cast<std::uintmax_t>(count);
  run.ok = exit_code == 0 && keys.Remaining() == 0 && fs::file_size(dir / file) == n * new_length &&
           fs::file_size(dir / backup) == n * old_length;
  fs::remove(dir / file);
  fs::rename(dir / backup, dir / file);
  ::sync();
  return run;
}

// UPGVELM's conversion against a durable copy of the converted size.
constexpr double kTarget = 1.2;

struct Series {
  std::vector<double> copy, run, flushing;
  bool ok = true;
  void Add(double c, const Run& r) {
    copy.push_back(c);
    run.push_back(r.seconds);
    flushing.push_back(r.durable.Total());
    ok = ok && r.ok;
  }
  void Print(const char* what, std::size_t new_length, long count) const {
    const double c = Median(copy), r = Median(run), f = Median(flushing);
    std::printf("  %s -> %.2f MB%s\n", what,
                static_cast<double>(count) * static_cast<double>(new_length) / 1e6,
                ok ? "" : "  ** RUN FAILED **");
    std::printf("    durable copy of that size (cp + fsync)  %8.1f ms\n", c * 1e3);
    // The target is set for the largest files the programs reach.
    const bool full = count == velm::kMostRecords;
    std::printf("    UPGVELM                                 %8.1f ms   ratio %.2f", r * 1e3, r / c);
    if (full) std::printf(" (target <= %.1f: %s)", kTarget, velm::bench::Met(r / c <= kTarget));
    std::printf("\n");
    std::printf("      of which flushing (work file, directory)%6.1f ms; the rest %.2f us per record\n",
                f * 1e3, (r - f) * 1e6 / static_cast<double>(std::max(count, 1L)));
  }
};

void Measure(const fs::path& dir, long count, int rounds) {
  LayOut(dir, count);
  using velm::key::kEnter;
  using velm::key::kEsc;
  Series customers, transactions;
  for (int i = 0; i < rounds; ++i) {
    customers.Add(DurableCopy(dir, "CUSTOMER.REF"),
                  Upgvelm(dir, {kEnter, '2', kEnter, '0', kEnter}, "CUSTOMER.MAS", "CUSTOMER.OLD",
                          velm::kOldCustomerRecordLength, velm::kCustomerRecordLength, count));
    transactions.Add(
        DurableCopy(dir, "BULK.REF"),
        Upgvelm(dir, {kEnter, '5', kEnter, 'B', 'U', 'L', 'K', kEnter, kEsc, '0', kEnter}, "BULK.TRN",
                "BULK.TRO", velm::kTransactionRecordLength, velm::kTransactionRecordLength, count));
  }
  std::printf("%6ld records, median of %d rounds\n", count, rounds);
  customers.Print("customer master, option 2 ", velm::kCustomerRecordLength, count);
  transactions.Print("transaction file, option 5", velm::kTransactionRecordLength, count);
}

}  // namespace

int main() {
  const velm::bench::ScratchFolder scratch("upgvelm-bench");
  const fs::path& dir = scratch.Path();
  const long start_kib = PeakKiB();
  Measure(dir, 1000, 5);
  const long small_kib = PeakKiB();
  // Past 2,200 records the file layer's two blocks (the read ahead, the writes held) are full:
  // from here on nothing more may be held.
  Measure(dir, 4000, 3);
  const long middle_kib = PeakKiB();
  Measure(dir, velm::kMostRecords, 5);
  const long full_kib = PeakKiB();
  velm::bench::PrintPeaks({{start_kib, "at start"},
                           {small_kib, "after 1,000 records"},
                           {middle_kib, "after 4,000"},
                           {full_kib, "after 32,767"}});
  std::printf(
      "  growth from 4,000 to 32,767 records: %ld KiB for %.1f MB more files (must not grow with the file)\n",
      full_kib - middle_kib,
      static_cast<double>(velm::kMostRecords - 4000) *
          static_cast<double>(velm::kOldCustomerRecordLength + velm::kCustomerRecordLength) / 1e6);
  velm::bench::SayWhenSanitized(
      "its quarantine of freed blocks makes ru_maxrss grow and every\n   time slower; measure the Release "
      "build");
  return 0;
}
