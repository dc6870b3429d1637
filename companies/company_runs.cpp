// The driver of a run over many companies: its workers, the termination signals held back, the
// progress line, and the number of workers when -j is not given.
#include "companies/company_runs.h"

#include <malloc.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/signal_deferral.h"

namespace velm::companies {
namespace {

double Now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Rounds to the nearest second before splitting, so 59.6 gives "1:00" and 3599.6 gives "1:00:00",
// never a field of 60.
std::string Clock(double seconds) {
  const long s = static_cast<long>(seconds + 0.5);
  char buf[32];
  if (s >= 3600) {
    std::snprintf(buf, sizeof buf, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
  } else {
    std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  }
  return buf;
}

// The workers of one run. Each takes companies until there are none; one is started as the
// search finds work for it, up to the number allowed.
class Workers {
 public:
  Workers(RunWork& work, unsigned most) : work_(work), most_(most) {
    std::lock_guard lock(m_);
    threads_.emplace_back([this] { Work(); });  // throws when not even one can be had
  }
  // No worker is started once the work is through: a start follows a company taken, and the
  // work is through only once every company taken has been given out.
  void Join() {
    std::lock_guard lock(m_);
    for (auto& t : threads_) t.join();
  }
  // What a job threw first, once they are joined.
  std::exception_ptr Failure() const { return failure_; }

 private:
  void Work() {
    WorkerOwnFiles();
    while (std::optional<TakenCompany> t = work_.Take()) {
      if (t->more) Another();
      if (std::exception_ptr failure = work_.Do(*t)) {
        std::lock_guard lock(failure_m_);
        if (!failure_) failure_ = failure;
      }
    }
  }
  void Another() {
    std::lock_guard lock(m_);
    if (threads_.size() >= most_ || !work_.AllBusy(static_cast<unsigned>(threads_.size()))) return;
    try {
      threads_.emplace_back([this] { Work(); });
    } catch (const std::exception&) {
      // as many as the host gives
    }
  }

  RunWork& work_;
  const unsigned most_;
  std::mutex m_;
  std::vector<std::thread> threads_;
  std::mutex failure_m_;
  std::exception_ptr failure_;
};

// Gives the results out as they come in, in the search's order, until the work is through;
// the first termination signal stops the taking of companies.
void GiveOut(RunWork& work, SignalHold& hold, ProgressLine& progress, RunEnd& end) {
  long delivered = 0;
  for (bool stopping = false;;) {
    const RunWork::Out next = work.Hold(std::chrono::milliseconds(100));
    if (!stopping) {
      if (const int s = hold.Arrived()) {
        end.signal = s;
        stopping = true;  // no new company; those under way are finished
        work.Stop();
      }
    }
    if (next == RunWork::Out::Through) break;
    if (next == RunWork::Out::Waiting) {
      progress.Done(delivered);
      continue;
    }
    progress.Clear();
    if (next == RunWork::Out::Company) ++end.companies;
    work.Deliver();
    if (next == RunWork::Out::Company) progress.Done(++delivered);
  }
}

}  // namespace

RunEnd DriveRun(RunWork& work, unsigned jobs, ProgressLine& progress) {
  GiveLargeBlocksBack();
  SignalHold hold;  // the workers start with the signals held back too
  Workers workers(work, jobs);
  RunEnd end;
  GiveOut(work, hold, progress, end);
  workers.Join();
  progress.Clear();
  if (workers.Failure()) std::rethrow_exception(workers.Failure());
  return end;
}

std::string CompaniesText(long count) {
  return std::to_string(count) + (count == 1 ? " company" : " companies");
}

// The affinity mask comes first because it can allow fewer processors than the machine has. The
// thread count is the fallback when the mask cannot be read, and the result is never 0.
unsigned DefaultJobs() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return static_cast<unsigned>(n);
  }
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? n : 1;
}

bool ProgressWanted() { return ::isatty(STDERR_FILENO) == 1; }

// Walks the whole tree with a search of its own, so the run's search is not advanced. Unreadable
// folders are left out, as they are from the count given to Done.
long CountCompanies(const std::vector<std::string>& roots, bool recurse, const std::vector<std::string>& skip,
                    const HostCalls& calls) {
  CompanySearch search(roots, recurse, skip, calls);
  long n = 0;
  while (auto f = search.Next()) {
    if (f->what == Found::What::Company) ++n;
  }
  return n;
}

ProgressLine::ProgressLine(long total, bool shown, std::FILE* to)
    : total_(total), shown_(shown), to_(to), started_(Now()) {}

void ProgressLine::Done(long done) {
  if (!shown_) return;
  const double now = Now();
  // The first drawing and the one that reaches the total are never skipped.
  if (drawn_ && now - last_ < 0.2 && done != total_) return;
  last_ = now;
  const double elapsed = now - started_;
  // The average since the start, not the current speed: 30 of 120 done after 10 s is 3.0/s, and
  // the 90 others give "0:30 left".
  const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0;
  std::string line = "  " + std::to_string(done);
  if (total_ >= 0) line += " of " + std::to_string(total_);
  char buf[64];
  std::snprintf(buf, sizeof buf, " companies, %.1f/s", rate);
  line += buf;
  if (total_ >= 0 && rate > 0 && done < total_) {
    line += ", " + Clock(static_cast<double>(total_ - done) / rate) + " left";
  }
  std::fprintf(to_, "\r%s\x1b[K", line.c_str());
  std::fflush(to_);
  drawn_ = true;
}

void ProgressLine::Clear() {
  if (!shown_ || !drawn_) return;
  std::fputs("\r\x1b[K", to_);
  std::fflush(to_);
  // With nothing drawn, the next Done draws at once, whatever the time since the last one.
  drawn_ = false;
}

struct SignalHold::Saved {
  sigset_t mask;
};

SignalHold::SignalHold() : saved_(new Saved) {
  const sigset_t set = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &set, &saved_->mask);
}

// The mask belongs to the thread, so this must run on the thread that made the object. A signal
// still pending is acted on once the old mask lets it through.
SignalHold::~SignalHold() {
  pthread_sigmask(SIG_SETMASK, &saved_->mask, nullptr);
  delete saved_;
}

int SignalHold::Arrived() {
  const sigset_t set = TerminationSignals();
  // A zero timeout makes this a poll; with nothing pending the call returns -1, told as 0.
  const timespec now{0, 0};
  const int s = sigtimedwait(&set, nullptr, &now);
  return s > 0 ? s : 0;
}

void GiveLargeBlocksBack() {
#ifdef __GLIBC__
  // A fixed threshold: the C library would otherwise raise it after the first large block is
  // freed, and keep the later ones in the heap of whichever thread had them.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

// The thread gets a copy of the table: descriptors opened or closed afterwards by other threads do
// not change here, nor the reverse.
void WorkerOwnFiles() {
  // Where the host will not, the table stays shared: the run is only slower.
  ::unshare(CLONE_FILES);
}

// Output is flushed first, since death by a signal skips that. The default action is set before
// unblocking, so that no earlier handler catches the signal. Should the process survive the raise,
// it exits with the shell's number, 130 for SIGINT.
void EndBySignal(int signal_number) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::signal(signal_number, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  std::raise(signal_number);
  std::_Exit(128 + signal_number);
}

}  // namespace velm::companies
