// velm-report: the books of a company, or of every company of a tree, as pages a person reads
// in a browser or prints. It only reads the companies' files.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "companies/closing_table.h"
#include "companies/company_runs.h"
#include "companies/company_search.h"
#include "companies/many_arguments.h"
#include "platform/dos_files.h"
#include "platform/version.h"
#include "tools/books/company_books.h"
#include "tools/books/html_out.h"
#include "tools/books/many_companies.h"
#include "tools/books/out_folder.h"
#include "tools/books/reading.h"
#include "tools/books/report_page.h"
#include "tools/books/text_out.h"

namespace {

namespace fs = std::filesystem;
using velm::books::VisibleUtf8;

constexpr char kUsage[] =
    "usage: velm-report [--force] [--wait SECONDS] DIR OUT.html\n"
    "       velm-report [--force] [--wait SECONDS] [--recurse] [-j N] DIR... OUTDIR\n";

void Help() {
  std::printf(
      "%s"
      "\n"
      "Makes a page of the books of the company whose VELM.SYS stands in DIR: its head\n"
      "(business name and address, data path, layout, files read), its health (velm-check's\n"
      "findings, errors first), its receivables (Total Account, Past Due, a chart of the\n"
      "balances of the largest 20 accounts and of all, every customer largest first with a\n"
      "totals row) and its transactions (per file and summary category, month by month, the\n"
      "year to date, the transaction categories). One self-contained HTML file: its styles and\n"
      "charts inline, nothing fetched, every value of the books shown as text; it prints on A4\n"
      "or Letter. The company's files are only read.\n"
      "\n"
      "  --recurse      every company at and below each DIR; OUTDIR gets index.html and a\n"
      "                 page per company, in a folder named as velm-export names it\n"
      "  -j N           N companies at once (the number of processors by default)\n"
      "  --force        replace an earlier page (without it, one that is there is refused)\n"
      "  --wait SECONDS how long to wait for a change in progress (60 by default)\n"
      "  --help         this text\n"
      "  --version      the version\n"
      "\n"
      "Exit status: 0 when nothing was found, 1 when velm-check found an error or a warning,\n"
      "2 when a page could not be made (a company whose books cannot be read is named in the\n"
      "index with why).\n"
      "\n"
      "The manual page says more: man velm-report\n",
      kUsage);
}

int Usage(const std::string& complaint) {
  std::fprintf(stderr, "velm-report: %s\n%s(velm-report --help says more)\n", VisibleUtf8(complaint).c_str(),
               kUsage);
  return 2;
}

// A page being written: made new under its .part name (a page already under its name is
// refused without --force), renamed into place once written whole, removed otherwise. A page
// is made again from the books at any time, so it is not flushed to the disk (no more than
// velm-export's files are).
class PagePart {
 public:
  PagePart(const velm::books::OutFolder& folder, std::string name, bool force)
      : folder_(folder), name_(std::move(name)), part_(name_ + ".part"), force_(force) {
    struct stat st {};
    if (!force && ::fstatat(folder.Fd(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      why_ = folder.Path() + "/" + name_ + " is already there; give --force to replace it";
      return;
    }
    if (force) folder.RemoveFile(part_, why_);
    fd_ = folder.CreateNew(part_, 0644, why_);
  }
  PagePart(const PagePart&) = delete;
  PagePart& operator=(const PagePart&) = delete;
  ~PagePart() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlinkat(folder_.Fd(), part_.c_str(), 0);
  }

  int Fd() const { return fd_; }
  const std::string& Why() const { return why_; }
  // Puts the page in its place when it was `written` whole; false (and Why()) otherwise.
  bool Commit(bool written) {
    if (fd_ < 0) return false;
    const bool closed = ::close(std::exchange(fd_, -1)) == 0;
    if (!closed || !written) {
      ::unlinkat(folder_.Fd(), part_.c_str(), 0);
      why_ = "cannot write " + folder_.Path() + "/" + part_;
      return false;
    }
    if (!folder_.Rename(part_, name_, force_, why_)) {
      ::unlinkat(folder_.Fd(), part_.c_str(), 0);
      return false;
    }
    return true;
  }

 private:
  const velm::books::OutFolder& folder_;
  std::string name_, part_;
  bool force_;
  int fd_ = -1;
  std::string why_;
};

// Writes `name` of `folder` through `write`, as a PagePart.
bool WritePage(const velm::books::OutFolder& folder, const std::string& name, bool force, std::string& why,
               const std::function<bool(int fd)>& write) {
  PagePart page(folder, name, force);
  const bool done = page.Fd() >= 0 && page.Commit(write(page.Fd()));
  if (!done) why = page.Why();
  return done;
}

// A company's books, read under the claim (or why not).
velm::books::ReportBooks ReadBooks(const std::string& path, double wait) {
  velm::books::ReportBooks books;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    books.books.why = path + " is not a folder that can be read";
    return books;
  }
  velm::RunTimeErrors errors;
  velm::HostDosFiles files(errors, path, velm::DriveMapFromEnvironment());
  return velm::books::ReadReportBooks(files, errors, path, "velm-report: " + path, wait);
}

int StatusOf(const velm::books::CompanyBooks& books) { return !books.read ? 2 : books.report.ExitStatus(); }

struct Command {
  bool force = false;
  velm::companies::ManyArguments args;
  std::vector<std::string> folders;  // the companies' folders (or the trees')
  std::string out;                   // the page, or the folder of the pages
  std::string made_at;
};

// velm-report's own options (--help, --version, --force), then those every run over many
// companies shares. Returns the exit status when the command line is all there is to it.
std::optional<int> ReportArguments(int argc, char** argv, Command& c) {
  c.args.takes_wait = true;
  c.args.jobs = velm::companies::DefaultJobs();
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    std::string complaint;
    if (a == "--help" || a == "-h") {
      Help();
      return 0;
    }
    if (a == "--version") {
      std::printf("velm-report (%s) %s\n", velm::kPackageName, velm::kVersion);
      return 0;
    }
    if (a == "--force") {
      c.force = true;
    } else if (!velm::companies::ManyArgument(argc, argv, i, c.args, complaint)) {
      return Usage(complaint);
    }
  }
  c.folders = c.args.folders;
  if (c.folders.size() < 2) return Usage("give DIR and OUT");
  c.out = c.folders.back();
  c.folders.pop_back();
  c.made_at = velm::books::UtcNow();
  return std::nullopt;
}

// One company, one page: written to the file as it is made.
int ReportOne(const Command& c) {
  std::string why;
  const fs::path target(c.out);
  auto folder =
      velm::books::OutFolder::Open(target.has_parent_path() ? target.parent_path().string() : ".", why);
  if (!folder) return Usage(why);
  const std::string& dir = c.folders[0];
  const velm::books::ReportBooks read = ReadBooks(dir, c.args.wait_seconds);
  const velm::books::CompanyBooks& books = read.books;
  const bool written = WritePage(*folder, target.filename().string(), c.force, why, [&](int fd) {
    velm::books::HtmlOut out(fd);
    velm::books::WriteCompanyPage(out, books, {dir, c.made_at, velm::kVersion}, read.sums.get());
    return out.Finish();
  });
  if (!written) {
    std::fprintf(stderr, "velm-report: %s\n", VisibleUtf8(why).c_str());
    return 2;
  }
  if (!books.read)
    std::fprintf(stderr, "velm-report: %s: the books could not be read: %s\n", VisibleUtf8(dir).c_str(),
                 books.why.c_str());
  std::printf("velm-report: %s written\n", VisibleUtf8(c.out).c_str());
  return StatusOf(books);
}

// The names of the trees' own folders, for the folders of their pages.
std::vector<std::string> RootNames(const std::vector<std::string>& folders) {
  std::vector<std::string> roots;
  for (const auto& r : folders) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(r, ec), ec);
    std::string name = p.filename().string();
    if (name.empty()) name = p.parent_path().filename().string();
    roots.push_back(name.empty() ? "root" : name);
  }
  return roots;
}

// What a run over a tree has given out so far; the index is written as the companies come.
struct TreeRun {
  velm::books::IndexWriter* index = nullptr;  // none when index.html cannot be written
  long companies = 0;
  int status = 0;
  velm::companies::FoldersNotRead not_read;
};

// A company of a tree, its page written by the worker that made it: what is handed back to be
// told in the search's order is only its line of the index, however large its books.
struct Made {
  velm::books::IndexRow row;
  std::string why;  // why its page could not be written; empty when it was
  int status = 0;
};

Made Report(const Command& c, const velm::books::OutFolder& top, const velm::companies::Found& f,
            const std::string& folder) {
  const velm::books::ReportBooks read = ReadBooks(f.path, c.args.wait_seconds);
  const velm::books::CompanyBooks& books = read.books;
  Made m;
  velm::books::PageTotals totals;
  auto below = top.Below(folder, m.why);
  const bool written =
      below && WritePage(*below, "report.html", c.force, m.why, [&](int fd) {
        velm::books::HtmlOut out(fd);
        totals =
            velm::books::WriteCompanyPage(out, books, {f.path, c.made_at, velm::kVersion}, read.sums.get());
        return out.Finish();
      });
  if (written) m.why.clear();
  m.row = velm::books::IndexRowOf(books, totals, f.path, folder + "/report.html");
  m.status = written ? StatusOf(books) : 2;
  return m;
}

void Deliver(const velm::companies::Found& f, Made& m, TreeRun& run) {
  if (f.what == velm::companies::Found::What::NotRead) {
    run.not_read.Add(f, "velm-report", stderr);
    return;
  }
  if (!m.why.empty()) {
    std::fprintf(stderr, "velm-report: %s: %s\n", VisibleUtf8(f.path).c_str(), VisibleUtf8(m.why).c_str());
  } else {
    std::printf("velm-report: %s: %s\n", VisibleUtf8(f.path).c_str(),
                m.row.read ? "reported" : "could not be read");
  }
  run.status = std::max(run.status, m.status);
  ++run.companies;
  if (run.index) run.index->Add(m.row);
}

// Every company of the trees: a page each, then the index.
int ReportTree(const Command& c) {
  std::string why;
  auto top = velm::books::OutFolder::Open(c.out, why);
  if (!top) return Usage(why);
  const std::vector<std::string> roots = RootNames(c.folders);
  const bool recurse = c.args.recurse;
  velm::companies::CompanySearch search(c.folders, recurse, {c.out});
  const bool shown = velm::companies::ProgressWanted();
  velm::companies::ProgressLine progress(
      shown ? velm::companies::CountCompanies(c.folders, recurse, {c.out}) : -1, shown);
  PagePart index(*top, "index.html", c.force);
  std::optional<velm::books::HtmlOut> index_out;
  std::optional<velm::books::IndexWriter> index_writer;
  TreeRun run;
  if (index.Fd() >= 0) {
    index_out.emplace(index.Fd(), 16u << 10);  // handed on every few lines: what it holds stays small
    run.index = &index_writer.emplace(*index_out, velm::books::PageFacts{c.out, c.made_at, velm::kVersion});
  }
  const std::function<Made(const velm::companies::Found&)> job = [&](const velm::companies::Found& f) {
    return Report(c, *top, f, velm::books::ExportFolderOf(f.below, roots[f.root], c.folders.size() > 1));
  };
  const std::function<void(const velm::companies::Found&, Made&)> deliver =
      [&](const velm::companies::Found& f, Made& m) { Deliver(f, m, run); };
  const velm::companies::RunEnd end =
      velm::companies::RunOverCompaniesTellingFailures(search, {c.args.jobs, -1}, job, deliver, progress);
  if (run.index) run.index->End();
  const bool indexed = index.Commit(index_out && index_out->Finish());
  if (!indexed) std::fprintf(stderr, "velm-report: %s\n", VisibleUtf8(index.Why()).c_str());
  std::printf("velm-report: %s written: %s\n", VisibleUtf8(c.out + "/index.html").c_str(),
              velm::companies::CompaniesText(run.companies).c_str());
  if (end.signal) velm::companies::EndBySignal(end.signal);
  return velm::companies::ExitStatus({!end.failure.empty(), indexed, 0, run.not_read.count, run.status});
}

}  // namespace

int main(int argc, char** argv) {
  Command command;
  if (const std::optional<int> status = ReportArguments(argc, argv, command)) return *status;
  const bool many = command.args.recurse || command.folders.size() > 1;
  return many ? ReportTree(command) : ReportOne(command);
}
