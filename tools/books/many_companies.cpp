// The two read-only tools over a tree of companies. Each company is checked or exported exactly
// as the tool does it for one (CheckCompany, ExportCompany, on a file layer of its own), on a
// worker thread; what it has to say is written whole, in the order the search found them.
#include "tools/books/many_companies.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "companies/closing_table.h"
#include "companies/company_runs.h"
#include "companies/folders_not_read.h"
#include "platform/dos_files.h"
#include "platform/host_books_claims.h"
#include "platform/listing_cache.h"
#include "tools/books/check.h"
#include "tools/books/export.h"
#include "tools/books/out_folder.h"
#include "tools/books/reading.h"
#include "tools/books/text_out.h"

namespace velm::books {
namespace {

namespace fs = std::filesystem;
using companies::FoldersNotRead;
using companies::Found;

void Put(std::FILE* to, const std::string& text) {
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), to);
}

// Uses the caller's host calls when given, else the real ones; the search and the progress count
// both go through here, so they look at the same file system.
const HostCalls& Calls(const ManyOptions& o) { return o.calls ? *o.calls : RealHostCalls(); }

// Counting means an extra search of the folders, so it is done only when the line will be shown;
// otherwise -1 stands for an unknown total. The skip list must match the one given to the real
// search, or the total would not fit the run.
companies::ProgressLine MakeProgress(const ManyOptions& o, const std::vector<std::string>& skip) {
  const bool shown = companies::ProgressWanted();
  return companies::ProgressLine(shown ? companies::CountCompanies(o.folders, o.recurse, skip, Calls(o)) : -1,
                                 shown);
}

// Makes the path absolute first, so that "." yields the real folder's name. A path that ends in a
// slash has an empty last part, and the name is then taken from its parent: "books/" gives
// "books". The file system's root has no name at all and becomes "root".
std::string RootName(const std::string& root) {
  std::error_code ec;
  fs::path p = fs::weakly_canonical(fs::absolute(root, ec), ec);
  if (ec) p = fs::path(root);
  std::string name = p.filename().string();
  if (name.empty()) name = p.parent_path().filename().string();
  return name.empty() ? std::string("root") : name;
}

// Runs `work(files, claims, errors, reading)` on a company's books under the claim's reading
// (the listings of its folders kept) and gives back what it returns. `failed(why)` instead when
// the company's folder is none, the wait for a change in progress gave up, or the work threw
// (`what_failed`: "the check failed").
template <class Work, class Failed>
auto UnderReading(const Found& f, const char* tool, double wait_seconds, const DriveMap& drives,
                  const char* what_failed, Work work, Failed failed) {
  if (auto not_folder = NotAFolder(f.path)) return failed(*not_folder);
  try {
    RunTimeErrors errors;  // no handler: the work looks at what its own steps raised
    HostDosFiles host(errors, f.path, drives);
    ListingCache files(host);
    HostBooksClaims claims(host);
    // The company's books are read between a program's changes.
    const BooksReading reading =
        ClaimForReading(files, claims, ToolWait(std::string(tool) + ": " + f.path, wait_seconds));
    if (reading.claim.State() == ClaimState::TimedOut) return failed(GaveUpText(reading, wait_seconds));
    return work(files, claims, errors, reading);
  } catch (const std::exception& e) {
    return failed(std::string(what_failed) + ": " + e.what());
  }
}

}  // namespace

std::string ExportFolderOf(const std::string& below, const std::string& root_name, bool several_roots) {
  std::string folder = below.empty() ? root_name : several_roots ? root_name + "/" + below : below;
  const std::string first = folder.substr(0, folder.find('/'));
  if (first == kManifestName || first == PartName(kManifestName)) folder.insert(first.size(), "-company");
  return folder;
}

// ---------------------------------------------------------------------------------------------
// velm-check

namespace {

// What a job hands to the deliver step. The counts have meaning only when checked is true; out is
// filled either way.
struct Checked {
  std::string out;
  bool checked = false;
  long errors = 0, warnings = 0;
};

Checked NotChecked(const Found& f, bool json, const std::string& why) {
  Checked c;
  c.out = json ? "{\"path\":" + JsonString(f.path) + ",\"checked\":false,\"why\":" + JsonString(why) + "}\n"
               : "velm-check " + VisibleUtf8(f.path) + ": could not be checked: " + VisibleUtf8(why) + "\n\n";
  return c;
}

Checked CheckOne(const Found& f, bool json, double wait_seconds, const DriveMap& drives) {
  const auto check = [&](ListingCache& files, HostBooksClaims& claims, RunTimeErrors& errors,
                         const BooksReading& reading) {
    const Report report = CheckUnderReading(files, claims, errors, reading);
    Checked c;
    c.checked = true;
    c.errors = report.Count(Severity::Error);
    c.warnings = report.Count(Severity::Warning);
    if (json) {
      const std::string doc = OneLine(report.Json(f.path));
      c.out = "{\"path\":" + JsonString(f.path) + "," + doc.substr(1) + "\n";
    } else {
      c.out = report.Text(f.path) + "\n";
    }
    return c;
  };
  return UnderReading(f, "velm-check", wait_seconds, drives, "the check failed", check,
                      [&](const std::string& why) { return NotChecked(f, json, why); });
}

}  // namespace

int CheckManyCompanies(const ManyOptions& o) {
  const DriveMap drives = DriveMapFromEnvironment();
  companies::CompanySearch search(o.folders, o.recurse, {}, Calls(o));
  companies::ProgressLine progress = MakeProgress(o, {});
  long checked = 0, with_errors = 0, with_warnings = 0, not_checked = 0;
  FoldersNotRead not_read;
  const std::function<Checked(const Found&)> job = [&](const Found& f) {
    return CheckOne(f, o.json, o.wait_seconds, drives);
  };
  const std::function<void(const Found&, Checked&)> deliver = [&](const Found& f, Checked& c) {
    if (f.what == Found::What::NotRead) {
      not_read.Add(f, "velm-check", o.err);
      return;
    }
    Put(o.out, c.out);
    std::fflush(o.out);
    if (!c.checked) {
      ++not_checked;
    } else {
      ++checked;
      if (c.errors > 0) {
        ++with_errors;
      } else if (c.warnings > 0) {
        ++with_warnings;
      }
    }
  };
  const companies::RunEnd end =
      companies::RunOverCompaniesTellingFailures(search, {o.jobs, -1}, job, deliver, progress);
  const long clean = checked - with_errors - with_warnings;
  companies::ClosingTable table{"velm-check", "checked", checked + not_checked, {}, {}, &not_read};
  table.rows = {{"checked", checked, 2},
                {"with errors", with_errors, 4},
                {"with warnings only", with_warnings, 4},
                {"clean", clean, 4},
                {"could not be checked", not_checked, 2}};
  table.summary = {{"checked", checked},
                   {"with_errors", with_errors},
                   {"with_warnings", with_warnings},
                   {"clean", clean},
                   {"not_checked", not_checked}};
  const bool written = companies::CloseRun(table, end, o.json, o.out, o.err);
  return companies::ExitStatus(
      {!end.failure.empty(), written, not_checked, not_read.count, with_errors + with_warnings > 0 ? 1 : 0});
}

// ---------------------------------------------------------------------------------------------
// velm-export

namespace {

struct Exported {
  std::string out, err;
  bool done = false;
  bool unclaimed = false;  // done from books read without the claim's lock
  std::string folder;  // below out_dir
};

Exported ExportOne(const Found& f, const ManyOptions& o, const OutFolder& top, const std::string& folder,
                   const DriveMap& drives) {
  Exported x;
  x.folder = folder;
  const auto not_exported = [&](const std::string& why) {
    x.err += "velm-export: " + VisibleUtf8(f.path) + ": not exported: " + VisibleUtf8(why) + "\n";
    return x;
  };
  const auto export_one = [&](ListingCache& files, HostBooksClaims&, RunTimeErrors& errors,
                              const BooksReading& reading) {
    ExportOptions options;
    options.format = o.format;
    options.force = o.force;
    options.company_dir = f.path;
    options.out_dir = (fs::path(o.out_dir) / folder).string();
    options.out_parent = &top;
    options.out_below = folder;
    const ExportResult result = ExportCompany(files, errors, options);
    for (const auto& n : result.notices) x.err += "velm-export: " + VisibleUtf8(f.path) + ": " + n + "\n";
    if (!result.done) return not_exported(result.refusal);
    x.done = true;
    const std::optional<std::string> unclaimed = UnclaimedReason(reading);
    x.unclaimed = unclaimed.has_value();
    x.out = "velm-export: " + VisibleUtf8(f.path) + ": " + std::to_string(result.written.size()) +
            " files written into " + VisibleUtf8(options.out_dir) +
            (unclaimed ? "; " + ReadUnclaimedText(VisibleUtf8(*unclaimed)) : std::string()) + "\n";
    return x;
  };
  return UnderReading(f, "velm-export", o.wait_seconds, drives, "the export failed", export_one,
                      not_exported);
}

// The refusal of the whole run, before anything is written: an out folder inside a company, or
// one that holds an earlier export when --force is not given.
std::optional<std::string> OutDirRefusal(const ManyOptions& o) {
  fs::path out;
  if (auto refusal = InsideCompanyRefusal(o.out_dir, out)) return refusal;
  std::error_code ec;
  // The list is replaced only where it is a regular file (see OutFolder): a link is refused
  // before any company is written.
  if (fs::is_symlink(out / kManifestName, ec)) {
    return (fs::path(o.out_dir) / kManifestName).string() +
           " is a symbolic link; velm-export follows none in its out folder";
  }
  if (fs::exists(out / kManifestName, ec) && !o.force) {
    return o.out_dir + " already holds an export (" + std::string(kManifestName) +
           "); give --force to write over it";
  }
  return std::nullopt;
}

// The names of the folders given, which name their companies' folders in out_dir: none, told on
// the error stream, when two are the same.
std::optional<std::vector<std::string>> RootNames(const ManyOptions& o) {
  std::vector<std::string> root_names;
  for (const auto& r : o.folders) root_names.push_back(RootName(r));
  for (std::size_t i = 0; i < root_names.size(); ++i) {
    for (std::size_t j = i + 1; j < root_names.size(); ++j) {
      if (root_names[i] == root_names[j]) {
        std::fprintf(
            o.err, "velm-export: %s and %s have the same name, %s: their exports would meet in one folder\n",
            VisibleUtf8(o.folders[i]).c_str(), VisibleUtf8(o.folders[j]).c_str(),
            VisibleUtf8(root_names[i]).c_str());
        return std::nullopt;
      }
    }
  }
  return root_names;
}

// The list at the top is written as the companies are done, and takes its name at the end
// (a list an earlier run left unfinished goes first, when it is a regular file).
std::FILE* OpenList(const std::optional<OutFolder>& top, const ManyOptions& o, std::string& why) {
  const std::string part = PartName(kManifestName);
  const int list_fd = top && top->RemoveFile(part, why) ? top->CreateNew(part, 0666, why) : -1;
  std::FILE* list = list_fd >= 0 ? ::fdopen(list_fd, "wb") : nullptr;
  if (!list) {
    if (list_fd >= 0) ::close(list_fd);
    std::fprintf(o.err, "velm-export: cannot write into %s: %s\n", VisibleUtf8(o.out_dir).c_str(),
                 VisibleUtf8(why).c_str());
  }
  return list;
}

}  // namespace

int ExportManyCompanies(const ManyOptions& o) {
  if (auto refusal = OutDirRefusal(o)) {
    std::fprintf(o.err, "velm-export: %s\n", VisibleUtf8(*refusal).c_str());
    return 2;
  }
  const std::optional<std::vector<std::string>> root_names = RootNames(o);
  if (!root_names) return 2;
  const bool several = o.folders.size() > 1;
  // OUTDIR is opened once; everything below it is reached from there, never through a link.
  std::string why;
  std::optional<OutFolder> top = OutFolder::Open(o.out_dir, why);
  std::FILE* list = OpenList(top, o, why);
  if (!list) return 2;
  const std::string part = PartName(kManifestName);
  std::fputs("{\"companies\": [", list);

  const DriveMap drives = DriveMapFromEnvironment();
  companies::CompanySearch search(o.folders, o.recurse, {o.out_dir}, Calls(o));
  companies::ProgressLine progress = MakeProgress(o, {o.out_dir});
  long exported = 0, not_exported = 0, read_unclaimed = 0;
  FoldersNotRead not_read;
  const std::function<Exported(const Found&)> job = [&](const Found& f) {
    return ExportOne(f, o, *top, ExportFolderOf(f.below, (*root_names)[f.root], several), drives);
  };
  const std::function<void(const Found&, Exported&)> deliver = [&](const Found& f, Exported& x) {
    if (f.what == Found::What::NotRead) {
      not_read.Add(f, "velm-export", o.err);
      return;
    }
    Put(o.err, x.err);
    Put(o.out, x.out);
    std::fflush(o.out);
    std::fprintf(list, "%s\n  {\"path\": %s, \"folder\": %s, \"exported\": %s}",
                 exported + not_exported ? "," : "", JsonString(f.path).c_str(), JsonString(x.folder).c_str(),
                 x.done ? "true" : "false");
    ++(x.done ? exported : not_exported);
    if (x.unclaimed) ++read_unclaimed;
  };
  const companies::RunEnd end =
      companies::RunOverCompaniesTellingFailures(search, {o.jobs, -1}, job, deliver, progress);
  std::fprintf(list, "\n], \"folders_not_read\": %s}\n", not_read.Json().c_str());
  const bool flushed = std::fflush(list) == 0;
  const bool listed = std::fclose(list) == 0 && flushed;
  // Only a whole list takes the name: one that could not be written leaves the earlier one.
  const bool renamed = listed && top->Rename(part, kManifestName, true, why);
  if (!renamed) top->RemoveFile(part, why);
  companies::ClosingTable table{"velm-export", "exported", exported + not_exported, {}, {}, &not_read};
  table.rows.push_back({"exported", exported, 2});
  if (read_unclaimed > 0) table.rows.push_back({"read unclaimed", read_unclaimed, 4});
  table.rows.push_back({"could not be exported", not_exported, 2});
  const bool written = companies::CloseRun(table, end, false, o.out, o.err);
  if (end.failure.empty() && !renamed) {
    std::fprintf(o.err, "velm-export: %s could not be written%s\n",
                 VisibleUtf8((fs::path(o.out_dir) / kManifestName).string()).c_str(),
                 listed ? (": " + VisibleUtf8(why)).c_str() : "");
  }
  return companies::ExitStatus({!end.failure.empty(), written && renamed, not_exported, not_read.count,
                                read_unclaimed > 0 ? kExitReadUnclaimed : 0});
}

}  // namespace velm::books
