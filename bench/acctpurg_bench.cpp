// ACCTPURG over a full master (32,767 customers), in-process with scripted keys (Y at the
// warning, X at the first customer: every customer is read and written), side by side with a
// durable copy of the same file (copy, then fsync of the copy, as cp and sync would do). Prints
// both times, their ratio and the peak memory; a smaller master shows whether memory grows with
// the file. Times are printed, never checked.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "datafiles/customer_file.h"
#include "datafiles/record_count.h"
#include "datafiles/system_file.h"
#include "bench/bench_support.h"
#include "platform/forwarding_files.h"

namespace {

namespace fs = std::filesystem;
using velm::bench::Clock;
using velm::bench::DurableTime;
using velm::bench::Median;
using velm::bench::PeakKiB;
using velm::bench::SecondsSince;
using velm::bench::TimedFiles;
using velm::bench::WriteAll;
using velm::DosFile;
using velm::DosFiles;
using velm::OpenMode;

// The company: VELM.SYS and a master of `count` customers, written record by record and made
// durable, so that neither measurement pays for flushing what the set-up wrote.
void LayOut(const fs::path& dir, long count) {
  velm::SystemRecord sys;
  sys.CompanyName = "Harbour Lane Hardware";
  sys.DisplayType = "C";
  sys.CurrencySymbol = "$ ";
  sys.CustomerWord = "CUSTOMER";
  const auto sys_bytes = velm::EncodeSystemRecord(sys);
  const int sfd = ::open((dir / "VELM.SYS").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  WriteAll(sfd, sys_bytes.data(), sys_bytes.size());
  ::close(sfd);

  const int fd = ::open((dir / "CUSTOMER.MAS").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (long i = 1; i <= count; ++i) {
    velm::CustomerRecord r;
    const std::string digits = std::to_string(i);
    r.Id = "C" + std::string(7 - std::min<std::size_t>(digits.size(), 7), '0') + digits;
    r.Name = "Customer " + std::to_string(i);
    r.Address1 = std::to_string(i) + " Quay Street";
    r.City = "Port Ellis";
    r.State = "ME";
    r.Charges = 10.25 * static_cast<double>(i % 1000);
    r.PresentBalance = 50;
    r.MonthlyFinanceCharge = 0.015;
    const auto bytes = velm::EncodeCustomer(r);
    WriteAll(fd, bytes.data(), bytes.size());
  }
  ::fsync(fd);
  ::close(fd);
  ::sync();
}

// cp CUSTOMER.MAS COPY.MAS; sync
double DurableCopy(const fs::path& dir) { return velm::bench::DurableCopy(dir / "CUSTOMER.MAS", dir / "COPY.MAS"); }

// The floor the file layer sets: one ReadRecord and one WriteRecord per customer, nothing else.
double LayerAlone(const fs::path& dir, long count) {
  velm::RunTimeErrors errors;
  velm::HostDosFiles host(errors, dir.string());
  velm::CustomerBytes rec{};
  const auto start = Clock::now();
  auto in = host.Open("CUSTOMER.MAS", OpenMode::RandomReadOnly);
  auto out = host.Open("LAYER.ZZZ", OpenMode::Random);
  for (long n = 1; n <= count; ++n) {
    in->ReadRecord(n, rec);
    out->WriteRecord(n, rec);
  }
  out->Flush();
  out->Close();
  in->Close();
  const double seconds = SecondsSince(start);
  fs::remove(dir / "LAYER.ZZZ");
  ::sync();
  return seconds;
}

struct Run {
  double seconds = 0;
  DurableTime durable;
  int exit_code = -1;
  bool all_kept = false;
};

Run Acctpurg(const fs::path& dir) {
  const auto before = fs::file_size(dir / "CUSTOMER.MAS");
  velm::RunTimeErrors errors;
  velm::TextScreen screen(errors);
  velm::ScriptedKeys keys{'Y', velm::key::kEnter, 'X', velm::key::kEnter};
  velm::HostDosFiles host(errors, dir.string());
  Run run;
  TimedFiles files(host, run.durable);
  velm::Machine machine{errors, screen, keys, files};
  const auto start = Clock::now();
  run.exit_code = velm::RunProgram(machine, velm::RunAcctpurg);
  run.seconds = SecondsSince(start);
  run.all_kept = fs::file_size(dir / "CUSTOMER.MAS") == before && fs::file_size(dir / "CUSTOMER.OLD") == before &&
                 !fs::exists(dir / "CUSTOMER.ZZZ") && keys.Remaining() == 0;
  ::sync();
  return run;
}

// Runs both side by side, alternating, and prints the medians.
void Measure(const fs::path& dir, long count, int rounds) {
  LayOut(dir, count);
  std::vector<double> copy, purg, durable, flush_all, layer;
  bool ok = true;
  for (int i = 0; i < rounds; ++i) {
    copy.push_back(DurableCopy(dir));
    layer.push_back(LayerAlone(dir, count));
    const Run run = Acctpurg(dir);
    ok = ok && run.exit_code == 0 && run.all_kept;
    purg.push_back(run.seconds);
    durable.push_back(run.durable.Total());
    flush_all.push_back(run.durable.flush_all);
  }
  const double c = Median(copy), p = Median(purg), d = Median(durable);
  std::printf("%6ld customers (%5.1f MB), median of %d rounds%s\n", count,
              static_cast<double>(count) * velm::kCustomerRecordLength / 1e6, rounds, ok ? "" : "  ** RUN FAILED **");
  std::printf("  durable copy (cp + fsync)    %8.1f ms\n", c * 1e3);
  std::printf("  ACCTPURG, X at customer 1    %8.1f ms   ratio %.2f (target <= 2)\n", p * 1e3, p / c);
  std::printf("    of which flushing          %8.1f ms   (sync at start %.1f ms, fsync of work file and directory %.1f ms)\n",
              d * 1e3, Median(flush_all) * 1e3, (d - Median(flush_all)) * 1e3);
  std::printf("    the rest (read, write, swap)%7.1f ms   %.2f us per customer\n", (p - d) * 1e3,
              (p - d) * 1e6 / static_cast<double>(std::max(count, 1L)));
  std::printf("  file layer alone             %8.1f ms   ratio %.2f (a ReadRecord and a WriteRecord per customer, fsync)\n",
              Median(layer) * 1e3, Median(layer) / c);
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "acctpurg-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = tmpl;
  const long start_kib = PeakKiB();
  Measure(dir, 1000, 5);
  const long small_kib = PeakKiB();
  Measure(dir, velm::kMostRecords, 5);
  const long full_kib = PeakKiB();
  std::printf("peak memory (ru_maxrss): %ld KiB at start, %ld KiB after 1,000 customers, %ld KiB after 32,767\n",
              start_kib, small_kib, full_kib);
  std::printf("  growth from the small to the full master: %ld KiB for %.1f MB more file (must not grow with the file)\n",
              full_kib - small_kib, static_cast<double>(velm::kMostRecords - 1000) * velm::kCustomerRecordLength / 1e6);
#if defined(__SANITIZE_ADDRESS__)
  std::printf("  (built with AddressSanitizer: its quarantine of freed blocks makes ru_maxrss grow and every\n"
              "   time slower; measure the Release build)\n");
#endif
  fs::remove_all(dir);
  return 0;
}
