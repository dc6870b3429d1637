// velm-check over a full company (32,767 customers, 32,767 transactions) side by side with
// reading the same files with cat: both as processes started the same way, their output
// thrown away, alternating, median (and min) of the rounds and of the ratios taken round by
// round, and whether the ratio meets its target. Also the check in-process (no process start),
// and the peak memory of the velm-check process at 1,000 and at 32,767 records. The companies
// are made in a child process, so that this process stays small: a started process's peak
// memory counts the memory of the process that started it. Times are printed, never checked.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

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
using velm::bench::Clock;
using velm::bench::Median;

using velm::bench::Child;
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

// Lays out the large sample company of `customers` in a child process.
void LayOut(const fs::path& dir, int customers) {
  fs::remove_all(dir);
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::string error;
    const bool ok = velm::sample::WriteCompany(dir.string(), velm::sample::LargeCompany(customers), error);
    if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    ::_exit(ok ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (pid < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
}

Measured Measure(const fs::path& dir, int customers, int rounds) {
  LayOut(dir, customers);
  const fs::path data = dir / velm::sample::kSampleDataDir;
  const std::vector<std::string> cat = {"/bin/cat",
                                        (dir / "VELM.SYS").string(),
                                        (data / "CUSTOMER.MAS").string(),
                                        (data / "SUMMARY.CAT").string(),
                                        (data / "TRANS.CAT").string(),
                                        (data / "BULK.TRN").string()};
  const std::vector<std::string> check = {VELM_CHECK_PATH, dir.string()};
  std::vector<double> cats, checks, ratios;
  Measured m;
  Spawn(cat);  // the files into the page cache for both
  for (int i = 0; i < rounds; ++i) {
    cats.push_back(Spawn(cat).seconds);
    const Child c = Spawn(check);
    checks.push_back(c.seconds);
    ratios.push_back(c.seconds / cats.back());
    m.check_kib = std::max(m.check_kib, c.peak_kib);
    m.status = std::max(m.status, c.status);
  }
  m.cat = Median(cats);
  m.check = Median(checks);
  m.cat_min = velm::bench::Min(cats);
  m.check_min = velm::bench::Min(checks);
  m.ratio = Median(ratios);
  m.ratio_min = velm::bench::Min(ratios);
  m.floor_kib = velm::bench::PeakKiB();
  // The checks in-process, and the reading of the files alone, in a child: this process stays
  // as small as it was, so that it does not raise the peak memory of the processes it starts.
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) std::exit(1);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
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
    const double out[3] = {Median(ins), Median(reads), static_cast<double>(status)};
    const ssize_t w = ::write(pipe_fds[1], out, sizeof out);
    ::_exit(w == static_cast<ssize_t>(sizeof out) ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  double in[3] = {0, 0, 1};
  if (::read(pipe_fds[0], in, sizeof in) != static_cast<ssize_t>(sizeof in)) in[2] = 1;
  ::close(pipe_fds[0]);
  ::waitpid(pid, nullptr, 0);
  m.in_process = in[0];
  m.read_alone = in[1];
  m.status = std::max(m.status, static_cast<int>(in[2]));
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
    std::printf("  target <= %.1f: %s", kTarget, m.ratio <= kTarget ? "met" : "not met");
  }
  std::printf("\n");
  std::printf("  the check in-process           %7.2f ms   %.3f us per record\n", m.in_process * 1e3,
              m.in_process * 1e6 / (2.0 * std::max(customers, 1)));
  std::printf("    of which reading the files   %7.2f ms   (through the file layer, 64 KiB at a time)\n",
              m.read_alone * 1e3);
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "velm-check-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = fs::path(tmpl) / "company";
  const int rounds = 31;
  const Measured small = Measure(dir, 1000, rounds);
  Print(1000, small, rounds);
  const Measured full = Measure(dir, static_cast<int>(velm::kMostRecords), rounds);
  Print(static_cast<int>(velm::kMostRecords), full, rounds);
  std::printf(
      "peak memory of the velm-check process (ru_maxrss): %ld KiB at 1,000, %ld KiB at 32,767 records\n",
      small.check_kib, full.check_kib);
  std::printf("  (a started process's figure cannot go below the %ld KiB of this one, which it starts as)\n",
              std::max(small.floor_kib, full.floor_kib));
  std::printf("  growth: %ld KiB for %.1f MB more file (the table of the master's keys: 16 bytes a\n"
              "  customer of an Id of up to 8 characters, 32 of a longer one, at most 32,767 of them;\n"
              "  the records are read a chunk at a time)\n",
              full.check_kib - small.check_kib, (velm::kMostRecords - 1000) * (302.0 + 117.0) / 1e6);
#if defined(__SANITIZE_ADDRESS__)
  std::printf("  (built with AddressSanitizer: times and memory are not those of a Release build)\n");
#endif
  fs::remove_all(tmpl);
  return 0;
}
