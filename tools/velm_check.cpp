// velm-check: says, before UNPOST, UPGVELM or ACCTPURG is run, what in a company's files would
// make them refuse, stop or go wrong. It only reads.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "companies/company_runs.h"
#include "companies/many_arguments.h"
#include "platform/dos_files.h"
#include "platform/host_books_claims.h"
#include "platform/listing_cache.h"
#include "platform/version.h"
#include "tools/books/check.h"
#include "tools/books/many_companies.h"
#include "tools/books/reading.h"
#include "tools/books/text_out.h"

namespace {

// Parses the command line, then takes one of three routes: several companies handed whole to
// CheckManyCompanies, the audit trail of one company, or the report on one company. The two
// single-company routes share their setup: the folder is tested, the host, listing cache and
// claims are built on one another, and a reading is claimed before any book is looked at. When the
// setup fails, the status is 2 and, under --json, standard output still gets a document. Results
// are built whole as strings before they are written, and a failed flush overrides the status they
// would have given.
constexpr char kHelp[] =
    "usage: velm-check [--json] [--wait SECONDS] [DIR]\n"
    "       velm-check [--json] [--wait SECONDS] [--recurse] [-j N] DIR...\n"
    "       velm-check --history [--json] [--wait SECONDS] [DIR]\n"
    "\n"
    "Looks at the books of the company whose VELM.SYS stands in DIR (the current directory by\n"
    "default) and reports, file by file, what would make UNPOST, UPGVELM or ACCTPURG refuse,\n"
    "stop or go wrong: a missing, short or old system file and a data path that does not\n"
    "resolve; each data file's layout, a partial last record, more records than 32,767; a\n"
    "company in mixed layouts; customers out of key order or with the same key; numbers that\n"
    "are not finite; transactions whose customer is not in the master, whose summary category\n"
    "is not 1 to 23, whose transaction category names no record of TRANS.CAT, whose flags are\n"
    "not \"0\" or \"1\"; work files, UNPOST's journal and backups left by interrupted runs;\n"
    "host files whose names differ only in case; the audit trail AUDIT.LOG: its chain of\n"
    "digests whole, a change a stop left open, and each file as the trail last recorded it\n"
    "(one changed since, outside these programs, is told). A file's layout is decided as UPGVELM\n"
    "decides it, and a record before 3.00 is checked as the 3.00 record it becomes. Every\n"
    "file is opened for reading only: nothing is created, written, renamed or deleted.\n"
    "\n"
    "The report starts with a summary line (files checked, errors, warnings); each finding\n"
    "names its place (file, record number, field), says what it means for the programs, and\n"
    "ends in its kind in brackets. Of one kind in one file the first 10 are listed and the\n"
    "rest counted. Notes (a file's layout, a backup) are facts, not faults.\n"
    "\n"
    "  --json     the same findings as one JSON document (JSON Lines for many companies)\n"
    "  --history  the audit trail as a person reads it, one change a line (with --json, one\n"
    "             JSON object a line); exit status 1 when its chain breaks (told on standard\n"
    "             error with the first line that breaks it)\n"
    "  --recurse  every company at and below each DIR (see Many companies)\n"
    "  -j N       N companies at once (the number of processors by default)\n"
    "  --wait SECONDS  how long to wait for a change in progress (60 by default, 0: not at all)\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "A program that runs on the books (UNPOST, UPGVELM, ACCTPURG) holds them with VELM.LCK in\n"
    "the data folder; the check reads them between its changes. It never waits for an idle\n"
    "program, only for a change in progress (UNPOST's four writes, a swap): after 2 seconds it\n"
    "says on standard error what it waits for, and after SECONDS it gives up with exit status 2\n"
    "(of many companies, that one is not checked).\n"
    "\n"
    "A drive letter in the data path stands for the folder named by VELM_DRIVE_<letter>\n"
    "(VELM_DRIVE_C=/srv/dos/c), as for the programs.\n"
    "\n"
    "Exit status: 0 when nothing was found, 1 when an error or a warning was, 2 when the check\n"
    "could not be made (no such folder, a wrong argument, a change that did not end in time);\n"
    "with --json the reason is then also on standard output, as {\"directory\": ...,\n"
    "\"checked\": false, \"why\": ...}. Every output is UTF-8: a host name that is not is shown\n"
    "with its other bytes as \\xHH.\n"
    "\n"
    "Many companies\n"
    "\n"
    "A company is a folder that holds VELM.SYS. With --recurse, velm-check finds every company\n"
    "at and below each DIR (it does not look inside a company, whose data folder is part of\n"
    "it, and follows no symbolic link to a folder); with several DIRs and no --recurse, each\n"
    "DIR is one company. Each company gets the block it would get alone, in the order they\n"
    "were found, then a closing table: companies checked (with errors, with warnings only,\n"
    "clean), those that could not be checked and the folders that could not be read (also\n"
    "told on standard error). With --json, one JSON line per company (its document as above,\n"
    "with \"path\" in front) and a last line {\"summary\": {...}} of the same counts. While\n"
    "standard error is a terminal, a line there shows the companies done, the rate and the\n"
    "time left. Exit status: 2 when any company could not be checked or any folder read,\n"
    "else 1 when anything was found, else 0.\n"
    "\n"
    "  velm-check --recurse -j 8 /srv/clients > clients-check.txt\n"
    "  velm-check --json --recurse /srv/clients | python3 -c 'import json,sys; \\\n"
    "      [print(d[\"path\"]) for d in map(json.loads, sys.stdin) if d.get(\"errors\")]'\n"
    "\n"
    "The manual page says more: man velm-check\n";

// The check cannot be made: told on standard error, and with --json on standard output too, as
// a JSON document, so that a reader of the output always gets one.
void JsonNotChecked(const std::string* dir, const std::string& why) {
  // A null `dir` becomes the bare word null, for complaints that concern no folder: {"directory":
  // null, "checked": false, "why": "--history takes one company"}. The literals put no quotes
  // around the two values because JsonString supplies them.
  const std::string doc = "{\"directory\": " + (dir ? velm::books::JsonString(*dir) : std::string("null")) +
                          ", \"checked\": false, \"why\": " + velm::books::JsonString(why) + "}\n";
  // Written by length and not as a format, so a percent sign in a folder name stays as it is. The
  // result can go unchecked, since the callers return 2 whatever happens here.
  std::fwrite(doc.data(), 1, doc.size(), stdout);
}

// The status is the same 2 on every call, so a caller can return this call directly. `dir` may be
// null when the reason lies in the arguments and not in a folder.
int CannotCheck(bool json, const std::string* dir, const std::string& why) {
  // Only the terminal's copy goes through VisibleUtf8. The JSON document gets `why` untouched and
  // encodes it itself, so it is not escaped twice.
  std::fprintf(stderr, "velm-check: %s\n", velm::books::VisibleUtf8(why).c_str());
  if (json) JsonNotChecked(dir, why);
  return 2;
}

// Tells the complaint first, with no folder, then the short usage. The usage goes to standard
// error alone, so under --json standard output holds just the one document.
int Usage(bool json, const std::string& complaint) {
  CannotCheck(json, nullptr, complaint);
  std::fputs("usage: velm-check [--json] [--wait SECONDS] [--recurse] [-j N] [DIR...]"
             "   (velm-check --help says more)\n",
             stderr);
  return 2;
}

// velm-check's own options (--help, --version, --history), then those every run over many
// companies shares. Returns the exit status when the command line is all there is to it.
std::optional<int> CheckArguments(int argc, char** argv, bool json, bool& history,
                                  velm::companies::ManyArguments& args) {
  // Arguments are taken from left to right and the first one that settles the matter wins: --help
  // before a wrong argument prints the help and gives 0, while a wrong argument before --help
  // gives the usage and 2.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (a == "--version") {
      velm::PrintVersion("velm-check");
      return 0;
    }
    std::string complaint;
    // Taken here, before the shared parser sees it, because --history belongs to this program
    // alone.
    if (a == "--history") {
      history = true;
    } else if (!velm::companies::ManyArgument(argc, argv, i, args, complaint)) {
      return Usage(json, complaint);
    }
  }
  // No value means that the run goes on. The folder list may still be empty, and --history has not
  // yet been held against the number of folders; main settles both.
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  bool history = false;
  // Asked for anywhere, JSON is what a wrong argument is told in too.
  for (int i = 1; i < argc; ++i) json = json || std::string_view(argv[i]) == "--json";
  velm::companies::ManyArguments args;
  // Set before the arguments are parsed, as is the default for the jobs, because the shared parser
  // works on this same struct.
  args.takes_json = args.takes_wait = true;
  args.jobs = velm::companies::DefaultJobs();
  // The test is whether a status is present, not what it is, so the 0 from --help ends the program
  // too.
  if (const std::optional<int> status = CheckArguments(argc, argv, json, history, args)) return *status;
  // From here on the list has at least one entry, which the call of front() below relies on.
  if (args.folders.empty()) args.folders.emplace_back(".");
  // --recurse is refused even with a single folder, since one folder may then stand for many
  // companies.
  if (history && (args.recurse || args.folders.size() > 1)) {
    return Usage(json, "--history takes one company");
  }
  // One folder with --recurse goes this way too. One folder without it goes on below, where the
  // number of jobs plays no part.
  if (args.recurse || args.folders.size() > 1) {
    velm::books::ManyOptions many;
    many.folders = args.folders;
    many.recurse = args.recurse;
    many.jobs = args.jobs;
    many.json = json;
    many.wait_seconds = args.wait_seconds;
    return velm::books::CheckManyCompanies(many);
  }
  const double wait_seconds = args.wait_seconds;
  const std::string dir = args.folders.front();
  std::error_code ec;
  // The overload with an error code returns false instead of throwing, so a missing path, a plain
  // file and a folder that cannot be examined all end in the same message.
  if (!std::filesystem::is_directory(dir, ec)) {
    return CannotCheck(json, &dir, dir + " is not a folder that can be read");
  }
  velm::RunTimeErrors errors;  // no handler: each check looks at what its own steps raised
  velm::HostDosFiles host(errors, dir, velm::DriveMapFromEnvironment());
  velm::ListingCache files(host);
  velm::HostBooksClaims claims(host);
  // The books are read between a program's changes, never while one is in progress.
  const velm::books::BooksReading reading =
      velm::books::ClaimForReading(files, claims, velm::books::ToolWait("velm-check", wait_seconds));
  // Anything but 0 means there is no reading to work under, so neither the history nor the check
  // may start.
  if (velm::books::TellReading("velm-check", reading, wait_seconds) != 0) {
    // Told on standard error already; a reader of --json gets its document too.
    if (json) JsonNotChecked(&dir, velm::books::GaveUpText(reading, wait_seconds));
    return 2;
  }
  if (history) {
    std::string out, complaint;
    const int status = velm::books::CompanyHistory(files, json, out, complaint);
    std::fwrite(out.data(), 1, out.size(), stdout);
    // The complaint is kept off standard output, so that the history lines there can still be
    // parsed when the chain breaks.
    if (!complaint.empty()) std::fprintf(stderr, "velm-check: %s\n", complaint.c_str());
    // Buffered output may fail only when it is flushed, on a full disk for instance. Without this
    // test a cut-off history could still end in 0.
    if (std::fflush(stdout) != 0) return 2;
    return status;
  }
  // Takes the reading claimed above, so the check runs under that claim, and the same `errors`
  // object the host was built with, where the steps' errors are found.
  const velm::books::Report report = velm::books::CheckUnderReading(files, claims, errors, reading);
  const std::string out = json ? report.Json(dir) : report.Text(dir);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // The same rule as for the history: a report that could not be written out whole gives 2, even
  // if the books gave 0 or 1.
  if (std::fflush(stdout) != 0) return 2;
  return report.ExitStatus();
}
