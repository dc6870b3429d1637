// One job over many companies, a few at once. Worker threads take the companies from the
// search in its order and run the job on each; what a company's job has to say is handed back
// whole and given out on the calling thread, in the search's order, so that the output of one
// company is never mixed with another's (companies/ordered_work.h keeps that order). What waits
// to be given out is bounded by its bytes, and a company is forgotten once its report is out:
// the memory stays the same whether the tree holds ten companies or ten thousand.
//
// A termination signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT) does not cut a company's job short:
// no new company is started, those under way are finished and reported, and the run says which
// signal stopped it, for the tool to end by that signal once its closing table is out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "companies/company_search.h"
#include "companies/ordered_work.h"

namespace velm::companies {

// "1 company", "2 companies": the head of a run's closing table.
std::string CompaniesText(long count);

// The number of companies taken at once when -j is not given: the processors this process may
// run on.
unsigned DefaultJobs();

// The line kept up to date on standard error while it is a terminal: companies done of all,
// the rate, the time left. Nothing at all when standard error is a file or a pipe.
class ProgressLine {
 public:
  explicit ProgressLine(long total, bool shown, std::FILE* to = stderr);
  bool Shown() const { return shown_; }
  void Done(long done);  // redraws at most a few times a second
  void Clear();          // before anything else is written to the terminal
 private:
  long total_;
  bool shown_;
  std::FILE* to_;
  bool drawn_ = false;
  double started_, last_ = 0;
};

// Whether standard error is a terminal, where the progress line goes.
bool ProgressWanted();
// How many companies the search finds (for the progress line's "of all").
long CountCompanies(const std::vector<std::string>& roots, bool recurse, const std::vector<std::string>& skip,
                    const HostCalls& calls = RealHostCalls());

// Holds the termination signals back in this thread and the threads it starts, and tells which
// arrived.
class SignalHold {
 public:
  SignalHold();
  ~SignalHold();
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;
  // The signal that arrived (taken off the pending ones), or 0.
  int Arrived();

 private:
  struct Saved;
  Saved* saved_;
};

// Large blocks (a master's table of keys) are given back to the host as soon as they are freed,
// whichever worker freed them, so that the memory does not grow with the number of large
// companies a run has met, only with the few it works on at once.
void GiveLargeBlocksBack();

// Gives the calling worker thread a table of open files of its own, so that the workers'
// opening and closing of a company's files do not wait on one another in the kernel. A worker
// opens and closes its company's files itself; nothing it opens is used by another thread.
void WorkerOwnFiles();

// Ends the process by the signal, as it would have ended had the signal not been held back.
[[noreturn]] void EndBySignal(int signal_number);

struct RunOptions {
  unsigned jobs = 1;
  long total = -1;  // companies the search will find, for the progress line; -1 when not counted
};

struct RunEnd {
  long companies = 0;   // companies whose job ran
  int signal = 0;       // the signal that stopped the run early, or 0
  std::string failure;  // what a job threw, which stopped the run early; "" when none did
};

// RunOverCompanies, with what a job threw told in the RunEnd instead of thrown on.
template <class Result>
RunEnd RunOverCompaniesTellingFailures(CompanySearch& search, const RunOptions& options,
                                       const std::function<Result(const Found&)>& job,
                                       const std::function<void(const Found&, Result&)>& deliver,
                                       ProgressLine& progress);

// Runs `job` on every company the search finds, `jobs` at once, and gives each result (and each
// folder that could not be read, with a default Result) to `deliver` on this thread in the
// search's order. Result must be movable and default-constructible; what `job` cannot do it
// says in its Result. Should it throw all the same, the run takes no more companies, gives out
// those under way (the failed one with a default Result) and throws that exception.
template <class Result>
RunEnd RunOverCompanies(CompanySearch& search, const RunOptions& options,
                        const std::function<Result(const Found&)>& job,
                        const std::function<void(const Found&, Result&)>& deliver, ProgressLine& progress);

// ---------------------------------------------------------------------------------------------

// What the driver of a run asks of its work, whatever the jobs' results are. The workers take
// companies and do them; the calling thread gives the results out in the search's order.
class RunWork {
 public:
  enum class Out { Company, FolderNotRead, Waiting, Through };

  virtual std::optional<TakenCompany> Take() = 0;
  // Runs the job on the company taken and hands its result in. What the job threw stops the
  // work before a default result is handed in in its place, and is returned.
  virtual std::exception_ptr Do(const TakenCompany& taken) = 0;
  virtual void Stop() = 0;
  virtual bool AllBusy(unsigned workers) = 0;
  // Holds the next result in the search's order, when it is in within `wait`, and says what it
  // is for; Deliver gives out the one held.
  virtual Out Hold(std::chrono::milliseconds wait) = 0;
  virtual void Deliver() = 0;

 protected:
  ~RunWork() = default;
};

// Runs the work to its end, `jobs` workers at the most: starts the workers as the search finds
// work for them, gives the results out, keeps the progress line, and stops taking companies at
// a termination signal. Throws what a job threw, once those under way are given out.
RunEnd DriveRun(RunWork& work, unsigned jobs, ProgressLine& progress);

// How much the reports waiting to be given out may hold, and how many companies may be taken
// ahead of the first one not yet given out: enough to keep every worker busy behind one slow
// company, little enough that the memory stays flat.
inline constexpr std::size_t kHeldReportBytes = 16u << 20;
inline long MostAhead(unsigned jobs) { return 64L * static_cast<long>(jobs) + 64; }
inline unsigned JobsOf(const RunOptions& options) { return options.jobs == 0 ? 1 : options.jobs; }

// The work of one run: the ordered queue of its companies, the job and the delivery.
template <class Result>
class ResultsInOrder final : public RunWork {
 public:
  ResultsInOrder(CompanySearch& search, unsigned jobs, const std::function<Result(const Found&)>& job,
                 const std::function<void(const Found&, Result&)>& deliver)
      : work_(search, kHeldReportBytes, MostAhead(jobs)), job_(job), deliver_(deliver) {}

  std::optional<TakenCompany> Take() override { return work_.Take(); }
  std::exception_ptr Do(const TakenCompany& taken) override {
    std::optional<Result> r;
    std::exception_ptr failure;
    try {
      r.emplace(job_(*taken.found));
    } catch (...) {
      // What a job could not even say (no memory for its report): the run stops taking
      // companies, those under way are finished, and the failure goes to the caller.
      failure = std::current_exception();
      work_.Stop();
      r.emplace();
    }
    work_.Finish(taken.seq, std::move(*r));
    return failure;
  }
  void Stop() override { work_.Stop(); }
  bool AllBusy(unsigned workers) override { return work_.AllBusy(workers); }
  Out Hold(std::chrono::milliseconds wait) override {
    switch (work_.GiveOut(found_, result_, wait)) {
      case OrderedWork<Result>::Next::Through: return Out::Through;
      case OrderedWork<Result>::Next::Waiting: return Out::Waiting;
      case OrderedWork<Result>::Next::Ready: break;
    }
    return found_.what == Found::What::Company ? Out::Company : Out::FolderNotRead;
  }
  void Deliver() override { deliver_(found_, result_); }

 private:
  OrderedWork<Result> work_;
  const std::function<Result(const Found&)>& job_;
  const std::function<void(const Found&, Result&)>& deliver_;
  Found found_;  // the one held, on the thread that gives the results out
  Result result_{};
};

template <class Result>
RunEnd RunOverCompanies(CompanySearch& search, const RunOptions& options,
                        const std::function<Result(const Found&)>& job,
                        const std::function<void(const Found&, Result&)>& deliver, ProgressLine& progress) {
  ResultsInOrder<Result> work(search, JobsOf(options), job, deliver);
  return DriveRun(work, JobsOf(options), progress);
}

template <class Result>
RunEnd RunOverCompaniesTellingFailures(CompanySearch& search, const RunOptions& options,
                                       const std::function<Result(const Found&)>& job,
                                       const std::function<void(const Found&, Result&)>& deliver,
                                       ProgressLine& progress) {
  RunEnd end;
  // The results given out are counted by `deliver`; what the run itself counted is lost with
  // the exception, and only the companies given out are told.
  long given = 0;
  const std::function<void(const Found&, Result&)> counting = [&](const Found& f, Result& r) {
    if (f.what == Found::What::Company) ++given;
    deliver(f, r);
  };
  try {
    end = RunOverCompanies(search, options, job, counting, progress);
  } catch (const std::exception& e) {
    end.companies = given;
    end.failure = e.what();
  } catch (...) {
    end.companies = given;
    end.failure = "an unknown failure";
  }
  return end;
}

}  // namespace velm::companies
