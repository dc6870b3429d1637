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


// Writes `text` as `name` of `folder`: made new under a .part name, then renamed into place.
bool WritePage(const velm::books::OutFolder& folder, const std::string& name, const std::string& text, bool force,
               std::string& why) {
  const std::string part = name + ".part";
  struct stat st {};
  if (!force && ::fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    why = folder.Path() + "/" + name + " is already there; give --force to replace it";
    return false;
  }
  if (force) folder.RemoveFile(part, why);
  const int fd = folder.CreateNew(part, 0644, why);
  if (fd < 0) return false;
  std::size_t at = 0;
  while (at < text.size()) {
    const ssize_t w = ::write(fd, text.data() + at, text.size() - at);
    if (w <= 0) break;
    at += static_cast<std::size_t>(w);
  }
  const bool ok = at == text.size() && ::fsync(fd) == 0;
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

struct Made {
  velm::books::IndexRow row;
  std::string page;
  int status = 0;
  bool found = false;
};

Made Report(const velm::companies::Found& f, double wait, const std::string& made_at, const std::string& page_name) {
  Made m;
  m.found = true;
  velm::books::CompanyBooks books;
  std::error_code ec;
  if (!fs::is_directory(f.path, ec)) {
    books.why = f.path + " is not a folder that can be read";
  } else {
    velm::RunTimeErrors errors;
    velm::HostDosFiles files(errors, f.path, velm::DriveMapFromEnvironment());
    books = velm::books::ReadCompanyBooks(files, errors, f.path, "velm-report: " + f.path, wait);
  }
  m.page = velm::books::CompanyPage(books, {f.path, made_at, velm::kVersion});
  m.row = velm::books::IndexRowOf(books, f.path, page_name);
  m.status = !books.read ? 2 : books.report.ExitStatus();
  return m;
}

// velm-report's own options (--help, --version, --force), then those every run over many
// companies shares. Returns the exit status when the command line is all there is to it.
std::optional<int> ReportArguments(int argc, char** argv, bool& force,
                                   velm::companies::ManyArguments& args) {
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
      force = true;
    } else if (!velm::companies::ManyArgument(argc, argv, i, args, complaint)) {
      return Usage(complaint);
    }
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  bool force = false;
  velm::companies::ManyArguments args;
  args.takes_wait = true;
  args.jobs = velm::companies::DefaultJobs();
  if (const std::optional<int> status = ReportArguments(argc, argv, force, args)) return *status;
  std::vector<std::string> folders = args.folders;
  const bool recurse = args.recurse;
  const unsigned jobs = args.jobs;
  const double wait_seconds = args.wait_seconds;
  if (folders.size() < 2) return Usage("give DIR and OUT");
  const std::string out = folders.back();
  folders.pop_back();
  const std::string made_at = velm::books::UtcNow();
  const bool many = recurse || folders.size() > 1;
  std::string why;
  if (!many) {
    const fs::path target(out);
    auto folder = velm::books::OutFolder::Open(target.has_parent_path() ? target.parent_path().string() : ".", why);
    if (!folder) return Usage(why);
    const Made m = Report({velm::companies::Found::What::Company, folders[0], 0, "", ""}, wait_seconds, made_at, "");
    if (!WritePage(*folder, target.filename().string(), m.page, force, why)) {
      std::fprintf(stderr, "velm-report: %s\n", VisibleUtf8(why).c_str());
      return 2;
    }
    if (!m.row.read) std::fprintf(stderr, "velm-report: %s: the books could not be read: %s\n",
                                  VisibleUtf8(folders[0]).c_str(), m.row.why.c_str());
    std::printf("velm-report: %s written\n", VisibleUtf8(out).c_str());
    return m.status;
  }
  auto top = velm::books::OutFolder::Open(out, why);
  if (!top) return Usage(why);
  std::vector<std::string> roots;
  for (const auto& r : folders) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(fs::absolute(r, ec), ec);
    std::string name = p.filename().string();
    if (name.empty()) name = p.parent_path().filename().string();
    roots.push_back(name.empty() ? "root" : name);
  }
  velm::companies::CompanySearch search(folders, recurse, {out});
  const bool shown = velm::companies::ProgressWanted();
  velm::companies::ProgressLine progress(shown ? velm::companies::CountCompanies(folders, recurse, {out}) : -1,
                                         shown);
  std::vector<velm::books::IndexRow> rows;
  int status = 0;
  velm::companies::FoldersNotRead not_read;
  const std::function<Made(const velm::companies::Found&)> job = [&](const velm::companies::Found& f) {
    const std::string folder = velm::books::ExportFolderOf(f.below, roots[f.root], folders.size() > 1);
    return Report(f, wait_seconds, made_at, folder + "/report.html");
  };
  const std::function<void(const velm::companies::Found&, Made&)> deliver = [&](const velm::companies::Found& f,
                                                                              Made& m) {
    if (f.what == velm::companies::Found::What::NotRead) {
      not_read.Add(f, "velm-report", stderr);
      return;
    }
    std::string page_why;
    const std::string folder_name = m.row.page.substr(0, m.row.page.size() - std::string("/report.html").size());
    auto below = top->Below(folder_name, page_why);
    if (!below || !WritePage(*below, "report.html", m.page, force, page_why)) {
      std::fprintf(stderr, "velm-report: %s: %s\n", VisibleUtf8(f.path).c_str(), VisibleUtf8(page_why).c_str());
      m.status = 2;
    } else {
      std::printf("velm-report: %s: %s\n", VisibleUtf8(f.path).c_str(), m.row.read ? "reported" : "could not be read");
    }
    status = std::max(status, m.status);
    rows.push_back(std::move(m.row));
  };
  const velm::companies::RunEnd end =
      velm::companies::RunOverCompaniesTellingFailures(search, {jobs, -1}, job, deliver, progress);
  const bool indexed =
      WritePage(*top, "index.html", velm::books::IndexPage(rows, {out, made_at, velm::kVersion}), force, why);
  if (!indexed) std::fprintf(stderr, "velm-report: %s\n", VisibleUtf8(why).c_str());
  std::printf("velm-report: %s written: %s\n", VisibleUtf8(out + "/index.html").c_str(),
              velm::companies::CompaniesText(static_cast<long>(rows.size())).c_str());
  if (end.signal) velm::companies::EndBySignal(end.signal);
  return velm::companies::ExitStatus({!end.failure.empty(), indexed, 0, not_read.count, status});
}
