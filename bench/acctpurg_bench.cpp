// ACCTPURG over a full master (32,767 customers), in-process with scripted keys, side by side
// with a durable copy of the same file (copy, then fsync of the copy, as cp and sync would do:
// in the kernel as cp does, and through memory). Two runs: X at the first customer (every
// customer is kept without being asked), and every tenth customer dropped (every one is shown
// and asked). Prints min and median of the rounds, the ratios and whether they meet their
// targets, where ACCTPURG's time goes (giving up the earlier CUSTOMER.OLD apart: freeing its
// blocks waits for the disk's discard), and the peak memory; a smaller master shows whether
// memory grows with the file. Times are printed, never checked.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "acctpurg/acctpurg.h"
#include "acctpurg/review_screen.h"
#include "console/system_gate.h"
#include "console/runner.h"
#include "datafiles/audit_trail.h"
#include "datafiles/customer_file.h"
#include "datafiles/record_count.h"
#include "datafiles/system_file.h"
#include "bench/bench_support.h"
#include "platform/host_books_claims.h"

namespace {

namespace fs = std::filesystem;
using velm::OpenMode;
using velm::bench::Clock;
using velm::bench::DurableTime;
using velm::bench::DurableWriter;
using velm::bench::Median;
using velm::bench::PeakKiB;
using velm::bench::SecondsSince;
using velm::bench::Series;
using velm::bench::TimedFiles;

// The company: VELM.SYS and a master of `count` customers, written record by record and made
// durable, so that neither measurement pays for flushing what the set-up wrote.
void LayOut(const fs::path& dir, long count) {
  velm::bench::WriteSystemFile(dir);
  {
    DurableWriter master(dir / "CUSTOMER.MAS");
    for (long i = 1; i <= count; ++i) {
      velm::CustomerRecord r;
      r.Id = velm::bench::CustomerId(i);
      r.Name = "Customer " + std::to_string(i);
      r.Address1 = std::to_string(i) + " Quay Street";
      r.City = "Port Ellis";
      r.State = "ME";
      r.Charges = 10.25 * static_cast<double>(i % 1000);
      r.PresentBalance = 50;
      r.MonthlyFinanceCharge = 0.015;
      master.Add(velm::EncodeCustomer(r));
    }
  }
  ::sync();
}

// cp CUSTOMER.MAS COPY.MAS; sync
double DurableCopy(const fs::path& dir) {
  return velm::bench::DurableCopy(dir / "CUSTOMER.MAS", dir / "COPY.MAS");
}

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

// The keys of a run, made as they are asked for (a script of them would grow with the
// master): Y at the warning, then X at the first customer (every one is kept unasked), or Y at
// every tenth customer and ENTER at the others (every one is shown and asked).
enum class Answers { XAtTheFirst, EveryTenthDropped };

class AnswerKeys : public velm::KeySource {
 public:
  AnswerKeys(Answers answers, long count) : answers_(answers), count_(count) {}
  velm::Key WaitForKey() override {
    ++taken_;
    if (taken_ == 1) return 'Y';
    if (taken_ == 2) return velm::key::kEnter;
    if (answers_ == Answers::XAtTheFirst) return taken_ == 3 ? velm::Key('X') : velm::key::kEnter;
    if (pending_enter_) {
      pending_enter_ = false;
      return velm::key::kEnter;
    }
    ++customer_;
    if (customer_ % 10 != 0) return velm::key::kEnter;
    pending_enter_ = true;
    return 'Y';
  }
  // Whether the program took exactly the keys of its run.
  bool AllTaken() const {
    return answers_ == Answers::XAtTheFirst ? taken_ == 4 : customer_ == count_ && !pending_enter_;
  }
  void SkipWarning() { taken_ = 2; }

 private:
  Answers answers_;
  long count_;
  long taken_ = 0;
  long customer_ = 0;
  bool pending_enter_ = false;
};

long KeptOf(Answers answers, long count) {
  return answers == Answers::XAtTheFirst ? count : count - count / 10;
}

struct Run {
  double seconds = 0;
  DurableTime durable;
  bool ok = false;
};

// ACCTPURG on the company; afterwards the master is put back as it was (the backup it made is
// the old master) and its audit trail removed, so that every round starts from the same files,
// a CUSTOMER.OLD among them.
Run Acctpurg(const fs::path& dir, long count, Answers answers, bool earlier_backup = true) {
  if (!earlier_backup) {
    fs::remove(dir / "CUSTOMER.OLD");
    ::sync();
  }
  const auto before = fs::file_size(dir / "CUSTOMER.MAS");
  velm::RunTimeErrors errors;
  velm::TextScreen screen(errors);
  AnswerKeys keys(answers, count);
  velm::HostDosFiles host(errors, dir.string());
  Run run;
  TimedFiles files(host, run.durable);
  velm::HostBooksClaims claims(host);
  velm::Machine machine{errors, screen, keys, files, claims};
  const auto start = Clock::now();
  const int exit_code = velm::RunProgram(machine, velm::RunAcctpurg);
  run.seconds = SecondsSince(start);
  const auto kept = static_cast<std::uintmax_t>(KeptOf(answers, count)) * velm::kCustomerRecordLength;
  run.ok = exit_code == 0 && fs::file_size(dir / "CUSTOMER.MAS") == kept &&
           fs::file_size(dir / "CUSTOMER.OLD") == before && !fs::exists(dir / "CUSTOMER.ZZZ") &&
           keys.AllTaken();
  fs::copy_file(dir / "CUSTOMER.OLD", dir / "CUSTOMER.MAS", fs::copy_options::overwrite_existing);
  // The run's entry in the audit trail goes too: a trail that grew round by round would make
  // each round read and check a longer one.
  fs::remove(dir / velm::kTrailDosName);
  ::sync();
  return run;
}

// What the operator's review costs without any file: each customer shown and asked, the
// answers of the run that drops every tenth customer.
double ReviewScreensAlone(const fs::path& dir, long count) {
  velm::RunTimeErrors errors;
  velm::TextScreen screen(errors);
  AnswerKeys keys(Answers::EveryTenthDropped, count);
  keys.SkipWarning();
  velm::HostDosFiles host(errors, dir.string());
  velm::HostBooksClaims claims(host);
  velm::Machine machine{errors, screen, keys, host, claims};
  velm::Kit kit(machine);
  const velm::SystemFile sys = velm::LoadSystemFile(kit);
  velm::CustomerRecord rec;
  rec.Id = "C0000001";
  rec.Name = "Customer 1";
  rec.Charges = 10.25;
  const auto bytes = velm::EncodeCustomer(rec);
  const auto start = Clock::now();
  velm::DrawReviewScreen(kit, sys, "DELETE CUSTOMER RECORD");
  for (long n = 1; n <= count; ++n) velm::AskAboutCustomer(kit, sys, velm::DecodeCustomer(bytes));
  return SecondsSince(start);
}

// Prints "min / median" and the median of the ratios to the copy, taken round by round, and
// whether that median meets `target` (none when 0).
void Row(const char* what, const Series& s, const Series* copy, const char* note, double target = 0) {
  std::printf("  %-40s %7.1f / %7.1f ms", what, s.Least() * 1e3, s.Med() * 1e3);
  if (copy != nullptr) {
    const std::vector<double> ratios = velm::bench::RoundRatios(s, *copy);
    std::printf("   ratio %.2f (min %.2f)%s", Median(ratios), velm::bench::Min(ratios), note);
    if (target > 0) {
      std::printf("  target <= %.2f: %s", target, velm::bench::Met(Median(ratios) <= target));
    }
  } else {
    std::printf("%s", note);
  }
  std::printf("\n");
}

// Runs everything side by side, round by round, and prints min / median of the rounds.
// The targets are set for the largest master (`full`).
void Measure(const fs::path& dir, long count, int rounds, bool full) {
  LayOut(dir, count);
  Series kernel_copy, copy, x, x_but_discard, fresh, tenth, layer, flush_all, fsyncs, names, discard;
  bool ok = true;
  Acctpurg(dir, count, Answers::XAtTheFirst);  // a CUSTOMER.OLD stands, as after an earlier run
  for (int i = 0; i < rounds; ++i) {
    kernel_copy.Add(velm::bench::DurableKernelCopy(dir / "CUSTOMER.MAS", dir / "COPY.MAS"));
    copy.Add(DurableCopy(dir));
    const Run run = Acctpurg(dir, count, Answers::XAtTheFirst);
    x.Add(run.seconds);
    flush_all.Add(run.durable.flush_all);
    fsyncs.Add(run.durable.flush + run.durable.sync_directory);
    names.Add(run.durable.names);
    discard.Add(run.durable.discard);
    x_but_discard.Add(run.seconds - run.durable.discard);
    fresh.Add(Acctpurg(dir, count, Answers::XAtTheFirst, false).seconds);
    const Run t = Acctpurg(dir, count, Answers::EveryTenthDropped);
    tenth.Add(t.seconds);
    ok = ok && run.ok && t.ok;
    layer.Add(LayerAlone(dir, count));
  }
  std::printf("%6ld customers (%4.1f MB), %d rounds: min / median%s\n", count,
              static_cast<double>(count) * velm::kCustomerRecordLength / 1e6, rounds,
              ok ? "" : "  ** RUN FAILED **");
  Row("durable copy as cp makes it (kernel copy)", kernel_copy, nullptr, "");
  Row("durable copy through memory", copy, &kernel_copy, " against the kernel copy");
  Row("ACCTPURG, X at customer 1", x, &kernel_copy, "", full ? 1.35 : 0);
  Row("  against the copy through memory", x, &copy, "");
  Row("  flush of the books' file system", flush_all, nullptr, "");
  Row("  fsync of work file and directory", fsyncs, nullptr, "");
  Row("  link, renames and replace of the swap", names, nullptr, "");
  Row("  the earlier CUSTOMER.OLD given up", discard, nullptr,
      "  (its blocks freed: the disk's discard, not ACCTPURG's work)");
  Row("  all but giving up the earlier backup", x_but_discard, &kernel_copy, "", full ? 1.1 : 0);
  Row("ACCTPURG, X at 1, no earlier CUSTOMER.OLD", fresh, &kernel_copy, "", full ? 1.1 : 0);
  Row("ACCTPURG, every tenth customer dropped", tenth, &kernel_copy, "", full ? 1.4 : 0);
  Series screens;
  for (int i = 0; i < std::max(3, rounds / 3); ++i) screens.Add(ReviewScreensAlone(dir, count));
  Row("  the review screens alone, no files", screens, nullptr, "");
  Row("file layer alone (ReadRecord, WriteRecord)", layer, &kernel_copy, "");
}

}  // namespace

int main() {
  const velm::bench::ScratchFolder scratch("acctpurg-bench");
  const fs::path& dir = scratch.Path();
  const long start_kib = PeakKiB();
  Measure(dir, 1000, 11, false);
  const long small_kib = PeakKiB();
  Measure(dir, velm::kMostRecords, 11, true);
  const long full_kib = PeakKiB();
  velm::bench::PrintPeaks(
      {{start_kib, "at start"}, {small_kib, "after 1,000 customers"}, {full_kib, "after 32,767"}});
  std::printf(
      "  growth from the small to the full master: %ld KiB for %.1f MB more file (must not grow with the "
      "file)\n",
      full_kib - small_kib,
      static_cast<double>(velm::kMostRecords - 1000) * velm::kCustomerRecordLength / 1e6);
  velm::bench::SayWhenSanitized(
      "its quarantine of freed blocks makes ru_maxrss grow and every\n   time slower; measure the Release "
      "build");
  return 0;
}
