// Many companies at once: velm-check --recurse and upgvelm --batch --recurse over 1,000
// companies laid out below one folder (3.00 and old samples of a few sizes, a few damaged, a few
// large), with -j the processors (at most 8 unless --jobs says otherwise), against the same work
// one company at a time in one process (-j 1) and against a shell loop of one process per
// company; velm-check also at -j 15 against -j 8. Prints the speedups and each target met or
// not, companies per second, and the peak memory of the run over 100 and over 1,000 companies.
// With --against UPGVELM, also upgvelm --batch -j 1 of this build against that one (an earlier
// build), the rounds alternating on fresh copies of the tree, and whether both leave the same
// books.
//
//   fleet_bench [--companies N] [--jobs J] [--dir DIR] [--runs R] [--keep] [--against UPGVELM]
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.h"
#include "companies/company_runs.h"
#include "datafiles/customer_file.h"
#include "tools/old_sample_company.h"
#include "tools/sample_company.h"

namespace {

namespace fs = std::filesystem;
using velm::bench::Child;
using velm::bench::Median;
using velm::bench::Met;
using velm::bench::Spawn;

void Write(const fs::path& dir, const velm::sample::SampleCompany& company) {
  std::string error;
  if (!velm::sample::WriteCompany(dir.string(), company, error)) {
    std::fprintf(stderr, "fleet_bench: %s\n", error.c_str());
    std::exit(2);
  }
}

struct Mix {
  long current = 0, old = 0, damaged = 0, large = 0;
};

// Company i of the tree: in group i / 100, so that the first group is a tree of 100 of the same
// mix.
Mix LayOutTree(const fs::path& tree, long companies) {
  const auto small = velm::sample::SmallCompany();
  const auto old = velm::sample::OldCompany();
  const auto large = velm::sample::LargeCompany(4000);
  Mix mix;
  for (long i = 0; i < companies; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "g%02ld/c%04ld", i / 100, i);
    const fs::path dir = tree / name;
    const long kind = i % 10;
    if (i % 100 == 9) {  // large: a master of 4,000 customers and as many transactions
      Write(dir, large);
      ++mix.large;
    } else if (i % 100 == 19) {  // large and old: forty transaction files
      auto company = old;
      for (int t = 0; t < 40; ++t) {
        for (const auto& f : old) {
          if (f.path == "DATA/JAN.TRN" || f.path == "DATA/JAN.BSM") {
            company.push_back({"DATA/M" + std::to_string(t) + f.path.substr(8), f.bytes});
          }
        }
      }
      Write(dir, company);
      ++mix.large;
    } else if (kind < 5) {
      Write(dir, small);
      ++mix.current;
    } else if (kind < 8) {  // old, with one to four more transaction files
      auto company = old;
      for (long t = 0; t < i % 4; ++t) {
        for (const auto& f : old) {
          if (f.path == "DATA/FEB.TRN" || f.path == "DATA/FEB.BSM") {
            company.push_back({"DATA/X" + std::to_string(t) + f.path.substr(8), f.bytes});
          }
        }
      }
      Write(dir, company);
      ++mix.old;
    } else if (kind == 8) {  // damaged: a master out of key order, or an old one cut short
      auto company = i % 20 == 8 ? small : old;
      for (auto& f : company) {
        if (f.path != "DATA/CUSTOMER.MAS") continue;
        if (i % 20 == 8) {
          f.bytes.replace(2 * velm::kCustomerRecordLength, 3, "ZZZ");
        } else {
          f.bytes.resize(f.bytes.size() - 100);
        }
      }
      Write(dir, company);
      ++mix.damaged;
    } else {
      Write(dir, small);
      ++mix.current;
    }
  }
  return mix;
}

void Copy(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  Spawn({"/bin/cp", "-a", from.string(), to.string()});
  ::sync();
}

std::string MiB(long kib) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f MB", static_cast<double>(kib) / 1024.0);
  return buf;
}

struct Runs {
  Child parallel, one, loop, hundred;
  long one_hundred_kib = 0;  // -j 1 over the first 100 companies, where measured
};

// `target`: the speedup of -j `jobs` over -j 1 it is to reach.
void Report(const char* what, long companies, unsigned jobs, const Runs& r, double target) {
  const double speedup = r.one.seconds / r.parallel.seconds;
  const double ratio = static_cast<double>(r.parallel.peak_kib) / static_cast<double>(r.hundred.peak_kib);
  std::printf("%s\n", what);
  std::printf("  -j %-3u        %8.2f s  %8.1f companies/s  peak %s  (exit %d)\n", jobs, r.parallel.seconds,
              static_cast<double>(companies) / r.parallel.seconds, MiB(r.parallel.peak_kib).c_str(),
              r.parallel.status);
  std::printf("  -j 1          %8.2f s  %8.1f companies/s  peak %s\n", r.one.seconds,
              static_cast<double>(companies) / r.one.seconds, MiB(r.one.peak_kib).c_str());
  std::printf("  shell loop    %8.2f s  %8.1f companies/s  (one process per company)\n", r.loop.seconds,
              static_cast<double>(companies) / r.loop.seconds);
  std::printf("  speedup over one at a time in one process: %.2f (target >= %.2f: %s)\n", speedup, target,
              Met(speedup >= target));
  std::printf("  speedup over a process per company:        %.2f\n", r.loop.seconds / r.parallel.seconds);
  if (r.one_hundred_kib > 0) {
    std::printf("  peak memory at -j 1, 100 companies %s, %ld companies %s\n", MiB(r.one_hundred_kib).c_str(),
                companies, MiB(r.one.peak_kib).c_str());
  }
  std::printf("  peak memory, 100 companies %s, %ld companies %s: ratio %.2f (%s)\n",
              MiB(r.hundred.peak_kib).c_str(), companies, MiB(r.parallel.peak_kib).c_str(), ratio,
              ratio <= 1.10 ? "the same" : "NOT the same");
}

}  // namespace

int main(int argc, char** argv) {
  long companies = 1000;
  unsigned jobs = std::min(velm::companies::DefaultJobs(), 8U);
  int runs = 3;
  bool keep = false;  // --keep: the tree stays, for a look at it afterwards
  std::string against;  // --against: another upgvelm to measure -j 1 beside
  fs::path base;        // --dir, else a scratch folder of this run's own
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--keep") keep = true;
  }
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--keep") {
      --i;
      continue;
    }
    if (a == "--companies") companies = std::atol(argv[i + 1]);
    if (a == "--jobs") jobs = static_cast<unsigned>(std::atoi(argv[i + 1]));
    if (a == "--dir") base = argv[i + 1];
    if (a == "--runs") runs = std::atoi(argv[i + 1]);
    if (a == "--against") against = argv[i + 1];
  }
  if (companies < 100 || jobs < 1 || runs < 1) {
    std::fprintf(stderr,
                 "usage: fleet_bench [--companies N (100 or more)] [--jobs J] [--dir DIR] [--runs R] "
                 "[--keep] [--against UPGVELM]\n");
    return 2;
  }
  const std::string check = VELM_CHECK_PATH, upgvelm = VELM_UPGVELM_PATH;
  std::optional<velm::bench::ScratchFolder> scratch;
  if (base.empty()) {
    scratch.emplace("fleet-bench");
    base = scratch->Path();
  }
  const fs::path tree = base / "tree", work = base / "work", list = base / "companies.txt";
  fs::create_directories(base);
  // Laid out in a child process, so that this one stays small: a process it starts counts its
  // memory from this one's until it runs the tool.
  const std::optional<Mix> laid_out =
      velm::bench::FromChild<Mix>([&] { return LayOutTree(tree, companies); });
  if (!laid_out) return 2;
  const Mix mix = *laid_out;
  {
    std::FILE* f = std::fopen(list.c_str(), "w");
    velm::companies::CompanySearch search({tree.string()}, true);
    while (auto c = search.Next()) std::fprintf(f, "%s\n", c->path.substr(tree.string().size() + 1).c_str());
    std::fclose(f);
  }
  std::printf(
      "fleet_bench: %ld companies (%ld 3.00, %ld old, %ld damaged, %ld large), -j %u of %u processors\n",
      companies, mix.current, mix.old, mix.damaged, mix.large, jobs, velm::companies::DefaultJobs());
  // The machine may be shared: what else was running bounds what -j can win.
  if (std::FILE* load = std::fopen("/proc/loadavg", "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, load)) std::printf("load average at the start: %s", line);
    std::fclose(load);
  }
  const std::string j = std::to_string(jobs);
  const auto loop = [&](const std::string& command, const fs::path& root) {
    return Spawn({"/bin/sh", "-c",
                  "cd '" + root.string() + "' && while read d; do " + command +
                      " \"$d\" > /dev/null; done < '" + list.string() + "'"});
  };

  // velm-check only reads: the same tree for every run, the runs alternating; the peaks are the
  // medians of the runs too (which large companies meet in which worker varies from run to run).
  {
    std::vector<double> par, one, lp, par_kib, hundred_kib, one_kib, one_hundred_kib;
    std::vector<double> fifteen, eight, ratio_15_8;  // -j 15 and -j 8, run one after the other
    Runs r;
    for (int n = 0; n < runs; ++n) {
      fifteen.push_back(Spawn({check, "--recurse", "-j", "15", tree.string()}).seconds);
      eight.push_back(Spawn({check, "--recurse", "-j", "8", tree.string()}).seconds);
      ratio_15_8.push_back(fifteen.back() / eight.back());
      r.parallel = Spawn({check, "--recurse", "-j", j, tree.string()});
      par.push_back(r.parallel.seconds);
      par_kib.push_back(static_cast<double>(r.parallel.peak_kib));
      r.one = Spawn({check, "--recurse", "-j", "1", tree.string()});
      one.push_back(r.one.seconds);
      one_kib.push_back(static_cast<double>(r.one.peak_kib));
      one_hundred_kib.push_back(
          static_cast<double>(Spawn({check, "--recurse", "-j", "1", (tree / "g00").string()}).peak_kib));
      r.loop = loop("'" + check + "'", tree);
      lp.push_back(r.loop.seconds);
      r.hundred = Spawn({check, "--recurse", "-j", j, (tree / "g00").string()});
      hundred_kib.push_back(static_cast<double>(r.hundred.peak_kib));
    }
    r.parallel.seconds = Median(par);
    r.parallel.peak_kib = static_cast<long>(Median(par_kib));
    r.one.seconds = Median(one);
    r.one.peak_kib = static_cast<long>(Median(one_kib));
    r.one_hundred_kib = static_cast<long>(Median(one_hundred_kib));
    r.loop.seconds = Median(lp);
    r.hundred.peak_kib = static_cast<long>(Median(hundred_kib));
    Report("velm-check --recurse", companies, jobs, r, 0.7 * std::min(jobs, 8U));
    std::printf(
        "  -j 15         %8.2f s  against -j 8 %.2f s, median of the ratios %.2f (min %.2f)"
        " (target: faster at -j 15: %s)\n",
        Median(fifteen), Median(eight), Median(ratio_15_8), velm::bench::Min(ratio_15_8),
        Met(Median(ratio_15_8) < 1));
  }

  // upgvelm --batch converts: each run on a fresh copy of the tree (the copy not timed).
  {
    Runs r;
    Copy(tree, work);
    r.parallel = Spawn({upgvelm, "--batch", "--recurse", "-j", j, work.string()});
    Copy(tree, work);
    r.one = Spawn({upgvelm, "--batch", "--recurse", "-j", "1", work.string()});
    Copy(tree, work);
    r.loop = loop("'" + upgvelm + "' --batch", work);
    Copy(tree, work);
    r.hundred = Spawn({upgvelm, "--batch", "--recurse", "-j", j, (work / "g00").string()});
    // -j 8 at least 4.5 times -j 1 (in proportion below 8 jobs).
    Report("upgvelm --batch --recurse", companies, jobs, r, 4.5 * std::min(jobs, 8U) / 8);
    // -j 1 took 9.11 s over 1,000 companies before each company's listings were kept (c26bef1,
    // a load near 1); the target is 30 % less. An absolute time: a loaded machine misses it.
    if (companies == 1000) {
      std::printf("  -j 1 against the 9.11 s measured before the kept listings: %.2f (target <= 0.70: %s)\n",
                  r.one.seconds / 9.11, Met(r.one.seconds / 9.11 <= 0.70));
    }
  }
  // -j 1 of this build beside another one, the rounds alternating, each on a fresh copy.
  if (!against.empty()) {
    const fs::path other = base / "other";
    std::vector<double> ours, theirs;
    bool same = true;
    for (int round = 0; round < runs; ++round) {
      Copy(tree, other);
      theirs.push_back(Spawn({against, "--batch", "--recurse", "-j", "1", other.string()}).seconds);
      Copy(tree, work);
      ours.push_back(Spawn({upgvelm, "--batch", "--recurse", "-j", "1", work.string()}).seconds);
      // The lock files hold the process that claimed the books last, the audit trail when and
      // by which process each change was made (and an earlier build may keep none).
      same = same && Spawn({"/usr/bin/diff", "-r", "-q", "--exclude=VELM.LCK", "--exclude=AUDIT.LOG",
                            other.string(), work.string()})
                             .status == 0;
    }
    const double a = Median(theirs), b = Median(ours);
    const double faster = 100.0 * (a - b) / a;
    std::printf("upgvelm --batch --recurse -j 1, this build against %s (medians of %d rounds)\n",
                against.c_str(), runs);
    std::printf("  this build    %8.2f s\n  the other     %8.2f s\n", b, a);
    std::printf("  faster by %.0f %% (target >= 30 %%: %s); the books both leave: %s\n", faster,
                faster >= 30 ? "met" : "NOT met", same ? "the same" : "NOT the same");
  }
  if (keep) {
    std::printf("the tree stays in %s\n", tree.c_str());
    if (scratch) scratch->Keep();
  } else if (!scratch) {
    fs::remove_all(base);
  }
  return 0;
}
