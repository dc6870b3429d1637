// velm-report of a full company (32,767 customers, 32,767 transactions) side by side with
// velm-check over the same files, both as processes, alternating, median of the rounds,
// against the target of 3 times velm-check's time; the page opened in headless Chromium to its
// screenshot (which waits for the first paint), beside a page of 1,000 customers; and the peak
// memory of a tree of 100 and of 1,000 companies reported. Times are printed, never checked.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "datafiles/record_count.h"
#include "tools/sample_company.h"

namespace {

namespace fs = std::filesystem;
using velm::bench::Median;
using velm::bench::Met;
using velm::bench::Spawn;

// Chromium headless to the screenshot of a page: the seconds.
double Paint(const fs::path& page, const fs::path& profile) {
  // Its own log lines (no session bus here) go to /dev/null with the rest of its standard error.
  std::vector<std::string> args = {"/bin/sh",
                                   "-c",
                                   "exec \"$0\" \"$@\" 2>/dev/null",
                                   "/usr/bin/chromium",
                                   "--headless",
                                   "--disable-gpu",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--user-data-dir=" + profile.string(),
                                   "--screenshot=" + (profile / "s.png").string(),
                                   "--window-size=1200,1600",
                                   "file://" + page.string()};
  if (::geteuid() == 0) args.insert(args.begin() + 5, "--no-sandbox");
  return Spawn(args).seconds;
}

}  // namespace

int main() {
  const velm::bench::ScratchFolder scratch("velm-report-bench");
  const fs::path& root = scratch.Path();

  // Memory first, while this process is small.
  const fs::path tree = root / "tree";
  long peak[2] = {0, 0};
  int at = 0;
  for (int count : {100, 1000}) {
    velm::bench::LayOutSmallTree(tree, count);
    const velm::bench::Child c = Spawn(
        {VELM_REPORT_PATH, "--force", "--recurse", "-j", "1", tree.string(), (root / "pages").string()});
    peak[at++] = c.peak_kib;
    std::printf("%5d companies reported, -j 1: %7.1f ms, peak memory %ld KiB\n", count, c.seconds * 1e3,
                c.peak_kib);
  }
  std::printf("  memory flat from 100 to 1,000 companies (within 10%%): %s (%+ld KiB)\n",
              Met(peak[1] <= peak[0] * 11 / 10), peak[1] - peak[0]);

  const fs::path company = root / "company", small = root / "small";
  const int customers = static_cast<int>(velm::kMostRecords);
  velm::bench::LayOutInChild(company, [&] { return velm::sample::LargeCompany(customers); });
  velm::bench::LayOutInChild(small, [] { return velm::sample::LargeCompany(1000); });
  const std::vector<std::string> check = {VELM_CHECK_PATH, company.string()};
  const std::vector<std::string> report = {VELM_REPORT_PATH, "--force", company.string(),
                                           (root / "full.html").string()};
  const int rounds = 7;
  std::vector<double> checks, reports;
  Spawn(check);
  for (int i = 0; i < rounds; ++i) {
    checks.push_back(Spawn(check).seconds);
    reports.push_back(Spawn(report).seconds);
  }
  const double c = Median(checks), r = Median(reports);
  std::printf("%d customers and as many transactions, median of %d rounds\n", customers, rounds);
  std::printf("  velm-check                       %8.1f ms\n", c * 1e3);
  std::printf("  velm-report                      %8.1f ms   ratio %.2f (target <= 3): %s\n", r * 1e3, r / c,
              Met(r / c <= 3));
  Spawn({VELM_REPORT_PATH, "--force", small.string(), (root / "small.html").string()});
  std::printf("  page size: %.1f MB (32,767 customers), %.2f MB (1,000)\n",
              static_cast<double>(fs::file_size(root / "full.html")) / 1e6,
              static_cast<double>(fs::file_size(root / "small.html")) / 1e6);
  std::vector<double> full_paint, small_paint;
  for (int i = 0; i < 3; ++i) {
    full_paint.push_back(Paint(root / "full.html", root / ("p" + std::to_string(i))));
    small_paint.push_back(Paint(root / "small.html", root / ("q" + std::to_string(i))));
  }
  const double full = Median(full_paint), few = Median(small_paint);
  std::printf("  headless Chromium to the screenshot (first paint, the browser's start included):\n"
              "    32,767 customers %8.1f ms, 1,000 customers %8.1f ms, %+.1f ms\n"
              "  the full page within a few seconds (3 s at most): %s\n",
              full * 1e3, few * 1e3, (full - few) * 1e3, Met(full <= 3));
  return 0;
}
