// velm-export --format sqlite of a full company (32,767 customers, 32,767 transactions) side by
// side with the CSV export of the same company: both as processes started the same way,
// alternating, median of the rounds, against the target of 3 times the CSV export's time;
// where the database's time goes (the reading and check of the books, measured in-process,
// and the rest: the rows typed and written, the commit); and the peak memory of one export of
// a tree of 100 and of 1,000 companies into one database. Times are printed, never checked.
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
using velm::bench::Met;
using velm::bench::Series;
using velm::bench::Spawn;

// The seconds of `work`, the median of `rounds`, measured in a child; -1 when it failed.
template <class Work>
double TimedInChild(int rounds, Work work) {
  return velm::bench::FromChild<double>([&] {
           std::vector<double> t;
           for (int i = 0; i < rounds; ++i) {
             const auto start = Clock::now();
             if (!work()) return -1.0;
             t.push_back(velm::bench::SecondsSince(start));
           }
           return Median(t);
         })
      .value_or(-1);
}

}  // namespace

int main() {
  const velm::bench::ScratchFolder scratch("velm-sqlite-bench");
  const fs::path& root = scratch.Path();
  // Memory of a tree (first, while this process is small) of 100 and 1,000 small companies into one database.
  const fs::path tree = root / "tree";
  long peak[2][2] = {{0, 0}, {0, 0}};
  int at = 0;
  for (int count : {100, 1000}) {
    velm::bench::LayOutSmallTree(tree, count);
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
                Met(peak[j][1] <= peak[j][0] * 11 / 10), peak[j][1] - peak[j][0]);
  }
  std::printf("  (the database keeps a page cache of 1 MiB; with -j 4 the workers' heaps also hold the\n"
              "  few companies read ahead, which varies from run to run)\n");
  velm::bench::PrintStartedFloor(velm::bench::PeakKiB());
  const fs::path company = root / "company";
  const int customers = static_cast<int>(velm::kMostRecords);
  velm::bench::LayOutInChild(company, [&] { return velm::sample::LargeCompany(customers); });
  const std::vector<std::string> csv = {VELM_EXPORT_PATH, "--force", company.string(),
                                        (root / "csv").string()};
  const std::vector<std::string> db = {VELM_EXPORT_PATH, "--format", "sqlite", "--force", company.string(),
                                       (root / "db").string()};
  const int rounds = 9;
  Series csvs, dbs;
  int status = std::max(Spawn(csv).status, Spawn(db).status);  // the files into the page cache
  for (int i = 0; i < rounds; ++i) {
    csvs.Add(Spawn(csv).seconds);
    const velm::bench::Child c = Spawn(db);
    dbs.Add(c.seconds);
    status = std::max(status, c.status);
  }
  const double csv_s = csvs.Med(), db_s = dbs.Med(), ratio = db_s / csv_s;
  std::printf("%d customers and as many transactions, median of %d rounds%s\n", customers, rounds,
              status == 0 ? "" : "  ** AN EXPORT FAILED **");
  std::printf("  velm-export (CSV)                 %8.1f ms\n", csv_s * 1e3);
  std::printf("  velm-export --format sqlite       %8.1f ms   ratio %.2f (target <= 3): %s\n", db_s * 1e3,
              ratio, Met(ratio <= 3));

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

  velm::bench::SayWhenSanitized("times and memory are not those of a Release build");
  return 0;
}
