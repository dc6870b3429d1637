// velm-export: writes a company's books out as CSV or JSON, one file per data file. It only
// reads the company's files.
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
#include "tools/books/export.h"
#include "tools/books/reading.h"
#include "tools/books/many_companies.h"
#include "tools/books/sqlite_export.h"
#include "tools/books/text_out.h"

namespace {

// Turns the command line into one of three exports and an exit status: one company into a folder,
// many companies into a folder each, or any number of them into one SQLite database.
// ExportArguments either ends the run with a status or leaves the options and the folder list
// filled in, the last folder being the output. main then hands SQLite, --recurse and longer folder
// lists to ExportMany. A plain single export it does itself, in a fixed order: check the folder,
// claim the books for reading, export them, and tell the result together with whether the claim
// held.
constexpr char kUsage[] =
    "usage: velm-export [--format csv|json] [--force] [--wait SECONDS] [DIR] OUTDIR\n"
    "       velm-export [--format csv|json] [--force] [--wait SECONDS] [--recurse] [-j N] DIR... OUTDIR\n"
    "       velm-export --format sqlite [--force] [--wait SECONDS] [--recurse] [-j N] [DIR...] OUTDIR\n";

// The help text: the usage (the first %s), then what the tool does; the second %s is the
// century rule.
constexpr char kHelp[] = R"help(%s
Writes the books of the company whose VELM.SYS stands in DIR (the current directory by
default) into OUTDIR, one file per data file: VELM.SYS, CUSTOMER.MAS, SUMMARY.CAT,
TRANS.CAT, VELM.SUM and every transaction file with its .BSM, each as NAME.EXT.csv (or
.json), and velm-export.json, which lists what was exported from where, in which
layout. Files of the versions before 3.00 are exported in their own layout (numbers
decoded from MBF as UPGVELM decodes them; nothing is converted). The company's
files are only read. OUTDIR is made when it is not there; it may not be the company's
folder or its data folder, nor lie inside either.

  --format csv   (the default) RFC 4180: a header row of the package's field names,
                 fields quoted where they hold a comma, a quote or a line end, CRLF
  --format json  an array of one object per record, keyed by the field names
  --format sqlite  one SQLite database, OUTDIR/velm.sqlite, of the company or of every
                 company given or found (see below)
  --force        write over an earlier export in OUTDIR (without it, a folder that
                 already holds one is refused)
  --wait SECONDS how long to wait for a change in progress (60 by default, 0: not at
                 all)
  --help         this text
  --version      the version

A program that runs on the books (UNPOST, UPGVELM, ACCTPURG) holds them with VELM.LCK in
the data folder; the export reads them between its changes, so that it shows each
change wholly or not at all. It never waits for an idle program, only for a change in
progress (UNPOST's four writes, a swap): after 2 seconds it says on standard error what it
waits for, and after SECONDS it gives up with exit status 2, nothing written (of many
companies, that one is not exported).

Every table starts with Record, the record's number in its file (the number by which a
transaction names its transaction category, and the summary category's number). Then:
  text     code page 437 turned into UTF-8, trailing spaces dropped (bytes 1 to 31 as
           the PC showed them);
  numbers  the shortest decimal text that reads back as exactly the stored number, in its
           own precision: single-precision fields (SummaryCategory, TransCategory,
           CategoryCount, CategoryNumberText) read back as singles, the rest as doubles;
           NaN, Infinity and -Infinity as those words (strings in JSON);
  dates    as stored, and beside each an ISO 8601 twin (DateIso, PaymentDateIso), empty
           when the text is not a date of the calendar. A transaction's Date holds year,
           month and day in its first six characters; a PaymentDate is read month first
           when VELM.SYS's DateOrder is "A", else day first. Century rule:
           %s;
  flags    as stored ("0" the state holds, "1" it does not).
VELM.SUM and a .BSM give YtdTotal1 to YtdTotal23 (to YtdTotal22 before 3.00). A part of
a record at a file's end is left out and named on standard error.

Exit status: 0 when everything was written, 2 when it was refused or failed, 3 when it
was written from books read unclaimed (the shared lock on VELM.LCK could not be taken:
a change in progress may show half made; the output line says why).

Many companies

  --recurse  every company (a folder that holds VELM.SYS) at and below each DIR; a
             company is not looked inside, no symbolic link to a folder is followed
  -j N       N companies at once (the number of processors by default)

With --recurse or several DIRs, each company's export goes into a folder of OUTDIR named
after the company's path below the DIR given (with that DIR's own name in front when
several are given, and the DIR's name alone for a DIR that is itself a company), and
holds exactly what an export of that company alone writes. velm-export.json at the top
of OUTDIR lists every company's path, its folder and whether it was exported. OUTDIR
may not lie inside a company. Each company gets one line, then a closing table; while
standard error is a terminal a line there shows the progress. Exit status 2 when any
company could not be exported or any folder read, else 0.

  velm-export --recurse --format json /srv/clients /srv/exports
  (/srv/clients/2024/acme becomes /srv/exports/2024/acme/CUSTOMER.MAS.json, ...)

The database (--format sqlite)

One database of every company given (or found with --recurse), OUTDIR/velm.sqlite,
written whole or not at all: tables companies, files, system, customers, transactions,
summary_categories, trans_categories, ytd_summaries, findings (velm-check's) and fields
(what every column holds), and the views customer_balances, transaction_totals and
receivables. Amounts are REAL as stored and INTEGER cents as the screens round them,
dates also as YYYY-MM-DD, flags also as is_posted, is_billed, is_deleted and
is_tax_exempt (1 or 0 as a person reads them). A company that cannot be read is in
companies with why, and the exit status is 2. An existing velm.sqlite is replaced
only with --force.

  velm-export --format sqlite demo-company out
  sqlite3 out/velm.sqlite 'SELECT * FROM customer_balances'

The manual page says more: man velm-export
)help";

// kHelp is itself the format string, so a literal percent sign added to the text has to be
// doubled, and the two arguments must keep the order of its two %s.
void Help() { std::printf(kHelp, kUsage, velm::books::kCenturyRule); }

// Hands the status back instead of exiting, so that main, ExportArguments and ExportMany's caller
// can all end with a plain return. The complaint may quote what the user typed, so it goes through
// VisibleUtf8; kUsage is printed as it stands.
int Usage(const std::string& complaint) {
  std::fprintf(stderr, "velm-export: %s\n%s(velm-export --help says more)\n",
               velm::books::VisibleUtf8(complaint).c_str(), kUsage);
  return 2;
}

// --format's value: false (with `complaint`) when it is none of csv, json and sqlite.
bool FormatArgument(std::string_view f, velm::books::ExportOptions& options, bool& sqlite,
                    std::string& complaint) {
  if (f == "csv") {
    options.format = velm::books::Format::Csv;
  } else if (f == "json") {
    options.format = velm::books::Format::Json;
  } else if (f == "sqlite") {
    // SQLite is not set as a Format here: the flag alone selects it, and options.format is then
    // not looked at by ExportMany.
    sqlite = true;
  } else {
    // The match is exact, so "CSV" ends here, and so does the empty value that "--format=" leaves.
    complaint = "the format must be csv, json or sqlite, not " + std::string(f);
    return false;
  }
  return true;
}

// velm-export's own options (--help, --version, --force, --format), then those every run over
// many companies shares. Returns the exit status when the command line is all there is to it.
std::optional<int> ExportArguments(int argc, char** argv, velm::books::ExportOptions& options, bool& sqlite,
                                   velm::companies::ManyArguments& args) {
  // Arguments are taken from left to right: --help or --version ends the run before any later
  // mistake is seen, but a wrong argument standing earlier is complained of first.
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--help" || a == "-h") {
      Help();
      return 0;
    }
    if (a == "--version") {
      velm::PrintVersion("velm-export");
      return 0;
    }
    std::string complaint;
    if (a == "--force") {
      options.force = true;
    } else if (a == "--format" || a.substr(0, 9) == "--format=") {
      // Must come before argv[++i] is read: with --format as the last argument the next element is
      // the null pointer that closes argv, and no string_view may be made from that.
      if (a == "--format" && i + 1 >= argc) return Usage("--format needs csv or json");
      // "--format json" steps i onto the value, so that the loop does not take "json" for a
      // folder; "--format=json" drops its first 9 characters and leaves "json".
      const std::string_view f = a == "--format" ? std::string_view(argv[++i]) : a.substr(9);
      if (!FormatArgument(f, options, sqlite, complaint)) return Usage(complaint);
    } else if (!velm::companies::ManyArgument(argc, argv, i, args, complaint)) {
      // Whatever is not one of this tool's own options, folders included, has been offered to
      // ManyArgument, so its refusal is final.
      return Usage(complaint);
    }
  }
  // An empty optional means carry on; it has to differ from 0, which --help and --version return
  // to end the run successfully.
  return std::nullopt;
}

// The export of a tree or a list of companies, or of any into one database: the last folder
// given is OUTDIR, the others (the current directory when none is) the companies.
int ExportMany(const velm::companies::ManyArguments& args, const velm::books::ExportOptions& options,
               bool sqlite) {
  // What both kinds of export take from the command line alike.
  const auto fill = [&](auto& o) {
    // Needs at least one folder, which main checks before the call; on an empty list end() - 1
    // would be out of range. From "a b out" this takes a and b.
    o.folders.assign(args.folders.begin(), args.folders.end() - 1);
    // Reached when only OUTDIR was given: "--recurse out" searches "." and writes into out.
    if (o.folders.empty()) o.folders.emplace_back(".");
    o.out_dir = args.folders.back();
    o.recurse = args.recurse;
    o.jobs = args.jobs;
    o.force = options.force;
    // SqliteOptions and ManyOptions need only have members of these names for fill to serve both.
    // An option meant for both kinds belongs in fill, or one of them would not get it.
    o.wait_seconds = args.wait_seconds;
  };
  if (sqlite) {
    velm::books::SqliteOptions db;
    fill(db);
    return velm::books::ExportSqlite(db);
  }
  velm::books::ManyOptions many;
  fill(many);
  // Set outside fill because only this kind of export has a choice of format.
  many.format = options.format;
  return velm::books::ExportManyCompanies(many);
}

}  // namespace

int main(int argc, char** argv) {
  velm::books::ExportOptions options;
  bool sqlite = false;
  velm::companies::ManyArguments args;
  // Both settings precede the parsing: ManyArgument is handed args as it stands, and the default
  // number of jobs must not overwrite one given with -j.
  args.takes_wait = true;
  args.jobs = velm::companies::DefaultJobs();
  if (const std::optional<int> status = ExportArguments(argc, argv, options, sqlite, args)) return *status;
  const std::vector<std::string>& folders = args.folders;
  const double wait_seconds = args.wait_seconds;
  // Everything below relies on this: folders.back() here and end() - 1 in ExportMany both need a
  // folder to be there.
  if (folders.empty()) return Usage("no OUTDIR given");
  // One or two folders without --recurse or SQLite mean a single company; "a b out" has three and
  // goes to ExportMany. Giving -j alone does not change the route.
  if (sqlite || args.recurse || folders.size() > 2) return ExportMany(args, options, sqlite);
  // "acme out" reads acme; "out" alone reads the current directory.
  options.company_dir = folders.size() == 2 ? folders[0] : ".";
  options.out_dir = folders.back();
  std::error_code ec;
  // With the error_code form, a folder that is missing or cannot be looked at gives false instead
  // of throwing, and so ends in the message below.
  if (!std::filesystem::is_directory(options.company_dir, ec)) {
    std::fprintf(stderr, "velm-export: %s is not a folder that can be read\n",
                 velm::books::VisibleUtf8(options.company_dir).c_str());
    return 2;
  }
  velm::RunTimeErrors errors;  // no handler: the export looks at what its own steps raised
  // The order of these objects matters: host is built on errors, and files and claims on host.
  // Locals are destroyed in reverse, so each outlives what was built on it.
  velm::HostDosFiles host(errors, options.company_dir, velm::DriveMapFromEnvironment());
  velm::ListingCache files(host);
  velm::HostBooksClaims claims(host);
  // The books are read between a program's changes, never while one is in progress.
  const velm::books::BooksReading reading =
      velm::books::ClaimForReading(files, claims, velm::books::ToolWait("velm-export", wait_seconds));
  // Stands before ExportCompany so that books that could not be had end the run with nothing
  // exported. TellReading gets the same wait as ToolWait did.
  if (velm::books::TellReading("velm-export", reading, wait_seconds) != 0) return 2;
  const velm::books::ExportResult result = velm::books::ExportCompany(files, errors, options);
  // Told before the result is looked at, so that notices also appear when the export was refused.
  // They go to standard error, apart from the closing line on standard output.
  for (const auto& n : result.notices) std::fprintf(stderr, "velm-export: %s\n", n.c_str());
  if (!result.done) {
    std::fprintf(stderr, "velm-export: %s\n", result.refusal.c_str());
    return 2;
  }
  // Books read without the claim's lock are said to be so, in the output and its status.
  const std::optional<std::string> unclaimed = velm::books::UnclaimedReason(reading);
  // The last %s is empty for a claimed reading, else "; " and the reason. The temporary strings
  // behind the c_str() calls live until printf has returned.
  std::printf("velm-export: %zu files written into %s%s\n", result.written.size(),
              velm::books::VisibleUtf8(options.out_dir).c_str(),
              unclaimed ? ("; " + velm::books::ReadUnclaimedText(*unclaimed)).c_str() : "");
  // The files are written in both cases, so an unclaimed reading has a status of its own instead
  // of the 2 of a failure.
  return unclaimed ? velm::books::kExitReadUnclaimed : 0;
}
