// velm-check over a full company (32,767 customers, 32,767 transactions) side by side with
// reading the same files with cat: both as processes started the same way, their output
// thrown away, alternating, median (and min) of the rounds and of the ratios taken round by
// round, and whether the ratio meets its target. Also the check in-process (no process start),
// and the peak memory of the velm-check process at 1,000 and at 32,767 records. The companies
// are made in a child process, so that this process stays small: a started process's peak
// memory counts the memory of the process that started it. Times are printed, never checked.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "datafiles/record_count.h"
#include "platform/dos_files.h"
#include "platform/host_books_claims.h"
#include "platform/listing_cache.h"
#include "tools/books/check.h"
#include "tools/books/reading.h"
#include "tools/sample_company.h"

namespace {

namespace fs = std::filesystem;
using velm::bench::Child;
using velm::bench::Clock;
using velm::bench::Median;
using velm::bench::Series;
using velm::bench::Spawn;

struct Measured {
  double cat = 0, check = 0, in_process = 0, read_alone = 0;
  double cat_min = 0, check_min = 0, ratio = 0, ratio_min = 0;  // the ratios taken round by round
  long check_kib = 0;
  long floor_kib = 0;  // this process's own peak: no process it starts is measured below it
  int status = 0;
};

// The files cat reads, read through the file layer as the check reads them (64 KiB at a time
// into one buffer) and nothing else done with them: the seconds it took.
double ReadAlone(const fs::path& dir, const std::vector<std::string>& cat) {
  velm::RunTimeErrors errors;
  velm::HostDosFiles files(errors, dir.string());
  std::vector<unsigned char> chunk(64 * 1024);
  const auto start = Clock::now();
  for (std::size_t i = 1; i < cat.size(); ++i) {
    const std::string name = fs::relative(cat[i], dir).string();
    auto f = files.Open(name, velm::OpenMode::RandomReadOnly);
    for (long n = 1; f && f->ReadRecord(n, chunk) == chunk.size(); ++n) {
    }
    if (f) f->Close();
  }
  return velm::bench::SecondsSince(start);
}

// What the child that checks in-process hands back: the medians of the check and of the
// reading alone, and whether the check found anything.
struct InProcess {
  double check = 0, read_alone = 0;
  int status = 1;
};

// The checks in-process, and the reading of the files alone, in a child: this process stays
// as small as it was, so that it does not raise the peak memory of the processes it starts.
InProcess CheckInChild(const fs::path& dir, const std::vector<std::string>& cat, int rounds) {
  return velm::bench::FromChild<InProcess>([&] {
           std::vector<double> ins, reads;
           int status = 0;
           for (int i = 0; i < rounds; ++i) {
             velm::RunTimeErrors errors;
             velm::HostDosFiles host(errors, dir.string());
             velm::ListingCache files(host);
             velm::HostBooksClaims claims(host);
             const auto start = Clock::now();
             // As velm-check reads the books: under the claim, the folders' listings kept.
             const velm::books::BooksReading reading =
                 velm::books::ClaimForReading(files, claims, velm::books::ToolWait("velm_check_bench", 5));
             const velm::books::Report r = velm::books::CheckCompany(files, claims, errors);
             ins.push_back(velm::bench::SecondsSince(start));
             if (r.ExitStatus() != 0) status = 1;
             reads.push_back(ReadAlone(dir, cat));
           }
           return InProcess{Median(ins), Median(reads), status};
         })
      .value_or(InProcess{0, 0, 1});
}

Measured Measure(const fs::path& dir, int customers, int rounds) {
  fs::remove_all(dir);
  velm::bench::LayOutInChild(dir, [&] { return velm::sample::LargeCompany(customers); });
  const fs::path data = dir / velm::sample::kSampleDataDir;
  const std::vector<std::string> cat = {"/bin/cat",
                                        (dir / "VELM.SYS").string(),
                                        (data / "CUSTOMER.MAS").string(),
                                        (data / "SUMMARY.CAT").string(),
                                        (data / "TRANS.CAT").string(),
                                        (data / "BULK.TRN").string()};
  const std::vector<std::string> check = {VELM_CHECK_PATH, dir.string()};
  Series cats, checks;
  Measured m;
  Spawn(cat);  // the files into the page cache for both
  for (int i = 0; i < rounds; ++i) {
    cats.Add(Spawn(cat).seconds);
    const Child c = Spawn(check);
    checks.Add(c.seconds);
    m.check_kib = std::max(m.check_kib, c.peak_kib);
    m.status = std::max(m.status, c.status);
  }
  const std::vector<double> ratios = velm::bench::RoundRatios(checks, cats);
  m.cat = cats.Med();
  m.check = checks.Med();
  m.cat_min = cats.Least();
  m.check_min = checks.Least();
  m.ratio = Median(ratios);
  m.ratio_min = velm::bench::Min(ratios);
  m.floor_kib = velm::bench::PeakKiB();
  const InProcess in = CheckInChild(dir, cat, rounds);
  m.in_process = in.check;
  m.read_alone = in.read_alone;
  m.status = std::max(m.status, in.status);
  return m;
}

constexpr double kTarget = 1.5;

void Print(int customers, const Measured& m, int rounds) {
  const double mb = static_cast<double>(customers) * (302 + 117) / 1e6;
  std::printf("%6d customers and as many transactions (%4.1f MB), median of %d rounds%s\n", customers, mb,
              rounds, m.status == 0 ? "" : "  ** THE CHECK FOUND SOMETHING **");
  std::printf("  cat of the same files          %7.2f ms   (min %.2f)\n", m.cat * 1e3, m.cat_min * 1e3);
  std::printf("  velm-check                     %7.2f ms   (min %.2f)   ratio %.2f (min %.2f)", m.check * 1e3,
              m.check_min * 1e3, m.ratio, m.ratio_min);
  // The target is set for the full company.
  if (customers >= static_cast<int>(velm::kMostRecords)) {
    std::printf("  target <= %.1f: %s", kTarget, velm::bench::Met(m.ratio <= kTarget));
  }
  std::printf("\n");
  std::printf("  the check in-process           %7.2f ms   %.3f us per record\n", m.in_process * 1e3,
              m.in_process * 1e6 / (2.0 * std::max(customers, 1)));
  std::printf("    of which reading the files   %7.2f ms   (through the file layer, 64 KiB at a time)\n",
              m.read_alone * 1e3);
}

}  // namespace

int main() {
  const velm::bench::ScratchFolder scratch("velm-check-bench");
  const fs::path dir = scratch.Path() / "company";
  const int rounds = 31;
  const Measured small = Measure(dir, 1000, rounds);
  Print(1000, small, rounds);
  const Measured full = Measure(dir, static_cast<int>(velm::kMostRecords), rounds);
  Print(static_cast<int>(velm::kMostRecords), full, rounds);
  std::printf(
      "peak memory of the velm-check process (ru_maxrss): %ld KiB at 1,000, %ld KiB at 32,767 records\n",
      small.check_kib, full.check_kib);
  velm::bench::PrintStartedFloor(std::max(small.floor_kib, full.floor_kib));
  std::printf("  growth: %ld KiB for %.1f MB more file (the table of the master's keys: 16 bytes a\n"
              "  customer of an Id of up to 8 characters, 32 of a longer one, at most 32,767 of them;\n"
              "  the records are read a chunk at a time)\n",
              full.check_kib - small.check_kib, (velm::kMostRecords - 1000) * (302.0 + 117.0) / 1e6);
  velm::bench::SayWhenSanitized("times and memory are not those of a Release build");
  return 0;
}
