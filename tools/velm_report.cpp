// velm-report: the books of a company, or of every company of a tree, as pages a person reads
// in a browser or prints. It only reads the companies' files.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// Writes `name` of `folder` through `write`: made new under a .part name, then renamed into
// place. A page is made again from the books at any time, so it is not flushed to the disk
// (no more than velm-export's files are).
bool WritePage(const velm::books::OutFolder& folder, const std::string& name, bool force, std::string& why,
               const std::function<bool(int fd)>& write) {
  const std::string part = name + ".part";
  struct stat st {};
  if (!force && ::fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    why = folder.Path() + "/" + name + " is already there; give --force to replace it";
    return false;
  }
  if (force) folder.RemoveFile(part, why);
  const int fd = folder.CreateNew(part, 0644, why);
  if (fd < 0) return false;
  const bool ok = write(fd);
  if (::close(fd) != 0 || !ok) {
    ::unlinkat(folder.Fd(), part.c_str(), 0);
    why = "cannot write " + folder.Path() + "/" + part;
    return false;
  }
  if (!folder.Rename(part, name, force, why)) {
    ::unlinkat(folder.Fd(), part.c_str(), 0);
    return false;
  }
  return true;
}

bool WriteText(int fd, const std::string& text) {
  velm::books::HtmlOut out(fd);
  out.Raw(text);
  return out.Finish();
}

// A company's books, read under the claim (or why not).
velm::books::CompanyBooks ReadBooks(const std::string& path, double wait) {
  velm::books::CompanyBooks books;
  std::error_code ec;
  if (!fs::is_directory(path, ec)) {
    books.why = path + " is not a folder that can be read";
    return books;
  }
  velm::RunTimeErrors errors;
  velm::HostDosFiles files(errors, path, velm::DriveMapFromEnvironment());
  return velm::books::ReadCompanyBooks(files, errors, path, "velm-report: " + path, wait);
}

int StatusOf(const velm::books::CompanyBooks& books) { return !books.read ? 2 : books.report.ExitStatus(); }

// The company of a tree, its page made as text for the calling thread to write.
struct Made {
  velm::books::IndexRow row;
  std::string out;  // the page (the name the bound on what waits to be written counts)
  int status = 0;
};

Made Report(const velm::companies::Found& f, double wait, const std::string& made_at,
            const std::string& page_name) {
  const velm::books::CompanyBooks books = ReadBooks(f.path, wait);
  Made m;
  velm::books::HtmlOut out;
  const velm::books::PageTotals totals =
      velm::books::WriteCompanyPage(out, books, {f.path, made_at, velm::kVersion});
  m.out = out.Take();
  m.row = velm::books::IndexRowOf(books, totals, f.path, page_name);
  m.status = StatusOf(books);
  return m;
}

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
  const velm::books::CompanyBooks books = ReadBooks(dir, c.args.wait_seconds);
  const bool written = WritePage(*folder, target.filename().string(), c.force, why, [&](int fd) {
    velm::books::HtmlOut out(fd);
    velm::books::WriteCompanyPage(out, books, {dir, c.made_at, velm::kVersion});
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

// What a run over a tree has given out so far.
struct TreeRun {
  std::vector<velm::books::IndexRow> rows;
  int status = 0;
  velm::companies::FoldersNotRead not_read;
};

void Deliver(const Command& c, const velm::books::OutFolder& top, const velm::companies::Found& f, Made& m,
             TreeRun& run) {
  if (f.what == velm::companies::Found::What::NotRead) {
    run.not_read.Add(f, "velm-report", stderr);
    return;
  }
  std::string why;
  const std::string folder_name =
      m.row.page.substr(0, m.row.page.size() - std::string("/report.html").size());
  auto below = top.Below(folder_name, why);
  if (!below ||
      !WritePage(*below, "report.html", c.force, why, [&](int fd) { return WriteText(fd, m.out); })) {
    std::fprintf(stderr, "velm-report: %s: %s\n", VisibleUtf8(f.path).c_str(), VisibleUtf8(why).c_str());
    m.status = 2;
  } else {
    std::printf("velm-report: %s: %s\n", VisibleUtf8(f.path).c_str(),
                m.row.read ? "reported" : "could not be read");
  }
  run.status = std::max(run.status, m.status);
  run.rows.push_back(std::move(m.row));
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
  TreeRun run;
  const std::function<Made(const velm::companies::Found&)> job = [&](const velm::companies::Found& f) {
    const std::string folder = velm::books::ExportFolderOf(f.below, roots[f.root], c.folders.size() > 1);
    return Report(f, c.args.wait_seconds, c.made_at, folder + "/report.html");
  };
  const std::function<void(const velm::companies::Found&, Made&)> deliver =
      [&](const velm::companies::Found& f, Made& m) { Deliver(c, *top, f, m, run); };
  const velm::companies::RunEnd end =
      velm::companies::RunOverCompaniesTellingFailures(search, {c.args.jobs, -1}, job, deliver, progress);
  const std::string index = velm::books::IndexPage(run.rows, {c.out, c.made_at, velm::kVersion});
  const bool indexed =
      WritePage(*top, "index.html", c.force, why, [&](int fd) { return WriteText(fd, index); });
  if (!indexed) std::fprintf(stderr, "velm-report: %s\n", VisibleUtf8(why).c_str());
  std::printf("velm-report: %s written: %s\n", VisibleUtf8(c.out + "/index.html").c_str(),
              velm::companies::CompaniesText(static_cast<long>(run.rows.size())).c_str());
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
