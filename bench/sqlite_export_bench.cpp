// velm-export --format sqlite of a full company (32,767 customers, 32,767 transactions) side by
// side with the CSV export of the same company: both as processes started the same way,
// alternating, median of the rounds, against the target of 3 times the CSV export's time;
// where the database's time goes (the reading and check of the books, measured in-process,
// and the rest: the rows typed and written, the commit); and the peak memory of one export of
// a tree of 100 and of 1,000 companies into one database. Times are printed, never checked.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "datafiles/record_count.h"
#include "platform/dos_files.h"
#include "tools/books/company_books.h"
#include "tools/books/sqlite_export.h"
#include "tools/sample_company.h"

namespace {

namespace fs = std::filesystem;
using velm::bench::Clock;
using velm::bench::Median;
using velm::bench::Spawn;

// Runs `work` in a child process, so that this process stays as small as it was (a started
// process's peak memory counts the process that started it); false when it failed.
template <class Work>
bool InChild(Work work) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void LayOut(const fs::path& dir, const velm::sample::SampleCompany& company) {
  if (!InChild([&] {
        std::string error;
        const bool ok = velm::sample::WriteCompany(dir.string(), company, error);
        if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
        return ok;
      }))
    std::exit(1);
}

// The seconds of `work`, the median of `rounds`, measured in a child; -1 when it failed.
template <class Work>
double TimedInChild(int rounds, Work work) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const bool ok = InChild([&] {
    std::vector<double> t;
    for (int i = 0; i < rounds; ++i) {
      const auto start = Clock::now();
      if (!work()) return false;
      t.push_back(velm::bench::SecondsSince(start));
    }
    const double m = Median(t);
    return ::write(fds[1], &m, sizeof m) == static_cast<ssize_t>(sizeof m);
  });
  double m = -1;
  if (!ok || ::read(fds[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) m = -1;
  ::close(fds[0]);
  ::close(fds[1]);
  return m;
}

}  // namespace

int main() {
  std::string tmpl = (fs::temp_directory_path() / "velm-sqlite-bench-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path root(tmpl);
  // Memory of a tree (first, while this process is small) of 100 and 1,000 small companies into one database.
  const fs::path tree = root / "tree";
  long peak[2][2] = {{0, 0}, {0, 0}};
  int at = 0;
  for (int count : {100, 1000}) {
    fs::remove_all(tree);
    InChild([&] {
      for (int i = 0; i < count; ++i) {
        std::string error;
        if (!velm::sample::WriteCompany((tree / ("c" + std::to_string(i))).string(),
                                        velm::sample::SmallCompany(), error))
          return false;
      }
      return true;
    });
    int j = 0;
    for (const char* jobs : {"1", "4"}) {
      const velm::bench::Child c = Spawn({VELM_EXPORT_PATH, "--format", "sqlite", "--force", "--recurse",
                                          "-j", jobs, tree.string(), (root / "tree-db").string()});
      peak[j++][at] = c.peak_kib;
      std::printf("%5d companies into one database, -j %s: %7.1f ms, peak memory %ld KiB%s\n", count, jobs,
                  c.seconds * 1e3, c.peak_kib, c.status == 0 ? "" : "  ** FAILED **");
    }
    ++at;
  }
  for (int j = 0; j < 2; ++j) {
    std::printf("  memory flat from 100 to 1,000 companies, -j %d (within 10%%): %s (%+ld KiB)\n", j ? 4 : 1,
                peak[j][1] <= peak[j][0] * 11 / 10 ? "met" : "not met", peak[j][1] - peak[j][0]);
  }
  std::printf("  (the database keeps a page cache of 1 MiB; with -j 4 the workers' heaps also hold the\n"
              "  few companies read ahead, which varies from run to run)\n");
  std::printf("  (a started process's figure cannot go below the %ld KiB of this one, which it starts as)\n",
              velm::bench::PeakKiB());
  const fs::path company = root / "company";
  const int customers = static_cast<int>(velm::kMostRecords);
  LayOut(company, velm::sample::LargeCompany(customers));
  const std::vector<std::string> csv = {VELM_EXPORT_PATH, "--force", company.string(),
                                        (root / "csv").string()};
  const std::vector<std::string> db = {VELM_EXPORT_PATH, "--format", "sqlite", "--force", company.string(),
                                       (root / "db").string()};
  const int rounds = 9;
  std::vector<double> csvs, dbs;
  int status = std::max(Spawn(csv).status, Spawn(db).status);  // the files into the page cache
  for (int i = 0; i < rounds; ++i) {
    csvs.push_back(Spawn(csv).seconds);
    const velm::bench::Child c = Spawn(db);
    dbs.push_back(c.seconds);
    status = std::max(status, c.status);
  }
  const double csv_s = Median(csvs), db_s = Median(dbs), ratio = db_s / csv_s;
  std::printf("%d customers and as many transactions, median of %d rounds%s\n", customers, rounds,
              status == 0 ? "" : "  ** AN EXPORT FAILED **");
  std::printf("  velm-export (CSV)                 %8.1f ms\n", csv_s * 1e3);
  std::printf("  velm-export --format sqlite       %8.1f ms   ratio %.2f (target <= 3): %s\n", db_s * 1e3,
              ratio, ratio <= 3 ? "met" : "not met");

  // Where the database's time goes, in-process.
  const double reading = TimedInChild(rounds, [&] {
    velm::RunTimeErrors errors;
    velm::HostDosFiles files(errors, company.string());
    return velm::books::ReadCompanyBooks(files, errors, company.string(), "bench", 60).read;
  });
  const double whole = TimedInChild(rounds, [&] {
    velm::books::SqliteOptions o;
    o.folders = {company.string()};
    o.out_dir = (root / "db-in").string();
    o.force = true;
    o.out = std::fopen("/dev/null", "w");
    const bool ok = velm::books::ExportSqlite(o) == 0;
    std::fclose(o.out);
    return ok;
  });
  std::printf("  in-process: the whole export      %8.1f ms\n", whole * 1e3);
  std::printf("    reading and checking the books  %8.1f ms   (velm-check's check and every record read)\n",
              reading * 1e3);
  std::printf("    the rows typed and written,     %8.1f ms   (%.2f us a record: decoded, typed, bound,\n"
              "    the commit                                  inserted; then the views, the file flushed)\n",
              (whole - reading) * 1e3, (whole - reading) * 1e6 / (2.0 * customers));

#if defined(__SANITIZE_ADDRESS__)
  std::printf("  (built with AddressSanitizer: times and memory are not those of a Release build)\n");
#endif
  fs::remove_all(root);
  return 0;
}
