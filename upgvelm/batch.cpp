// UPGVELM's batch: the menu's steps run on a screen no one sees, with a teller that keeps what
// the menu would have shown in the company's report, and a keyboard that never answers. Should
// a step wait for a key that the teller does not cover, the company stops there and the screen
// it was waiting on is its report: the batch never answers for the operator.
#include "upgvelm/batch.h"

#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <vector>

#include "companies/closing_table.h"
#include "companies/company_runs.h"
#include "companies/folders_not_read.h"
#include "companies/many_arguments.h"
#include "platform/host_text.h"
#include "console/chooser.h"
#include "console/kit.h"
#include "console/runner.h"
#include "console/system_gate.h"
#include "platform/dos_names.h"
#include "platform/host_books_claims.h"
#include "platform/listing_cache.h"
#include "platform/version.h"
#include "upgvelm/conversion.h"

namespace velm {
namespace {

using companies::Found;

// An empty second text adds no trailing blank. An empty first one would still leave a leading
// blank, so callers that build up a text test for that themselves.
std::string Joined(const std::string& first, const std::string& second) {
  return second.empty() ? first : first + " " + second;
}

// What the screen shows, its rows joined.
std::string ScreenText(const TextScreen& screen) {
  std::string out;
  for (int row = 1; row <= TextScreen::kRows; ++row) {
    std::string line = screen.RowText(row);
    const auto start = line.find_first_not_of(' ');
    // A blank row adds nothing, not even a separator, so a message on rows 3 and 10 reads as one
    // sentence with a single blank between its halves.
    if (start == std::string::npos) continue;
    line = line.substr(start, line.find_last_not_of(' ') - start + 1);
    out += (out.empty() ? "" : " ") + line;
  }
  return out;
}

// A keyboard no one types at: a step that waits for a key ends the company's run there.
class NoOneTyping : public KeySource {
 public:
  explicit NoOneTyping(const TextScreen& screen) : screen_(screen) {}
  Key WaitForKey() override {
    // The text is taken before the throw, and kept in this object, because ConvertCompanyInBatch
    // reads it in its handler for ProgramEnd.
    waited_on = ScreenText(screen_);
    for (const char* wait : {" Key to CONTINUE ...", " ENTER to CONTINUE ..."}) {
      const auto at = waited_on.rfind(wait);
      // The prompt is cut only where it ends the text: "DISK FULL Key to CONTINUE ..." leaves
      // "DISK FULL". Both prompts begin with a blank, so one that stands alone on the screen does
      // not match and is kept as the reason.
      if (at != std::string::npos && at + std::string_view(wait).size() == waited_on.size())
        waited_on.erase(at);
    }
    // No key is ever returned: the exception leaves the step that asked, and the company's
    // remaining steps are skipped.
    throw ProgramEnd{1};
  }
  std::string waited_on;

 private:
  const TextScreen& screen_;
};

class BatchTeller : public StepTeller {
 public:
  BatchTeller(BatchCompany& report, ListingCache& listings) : r_(report), listings_(listings) {}

  void AlreadyConverted(const std::string&, const std::string&) override {}
  using StepTeller::Refused;
  void Refused(Refusal why, const FileNames& names, const RefusalMore& more) override {
    // Records that are plainly 3.00 ones are what a second batch finds: nothing is left there.
    if (why == Refusal::AlreadyCurrent) return;
    // Converted, the disk's word on it missing: nothing is left unconverted.
    if (why == Refusal::NamesNotSaved) {
      r_.converted.push_back(names.file);
      return;
    }
    std::string text;
    for (const std::string& line : RefusalText(why, names, more))
      text = text.empty() ? line : Joined(text, line);
    Leave(names.file, text);
    if (!more.also_file.empty()) Leave(more.also_file, more.also);
  }
  void Converted(const FileNames& names) override { r_.converted.push_back(names.file); }
  void BooksClaimed(bool held) override { listings_.KeepListings(held); }
  // Until the claim the batch only reads, and finds VELM.SYS and its data folder from one
  // listing of each folder, as the tools do; the claim forgets them (see BooksClaimed).
  void ListFoldersOnce() { listings_.KeepListings(true); }
  bool ConvertProbablyConverted(Upgvelm& u, const FileNames& names) override {
    // The menu asks; the batch converts only records that are plainly old ones.
    switch (JudgeFile(u, names.file, *ContentViews(FileKind::TransCategories))) {
      case LayoutVerdict::Old: return true;
      case LayoutVerdict::Current: return false;  // in the 3.00 layout already
      case LayoutVerdict::Unreadable: Refused(Refusal::NotRead, names, {u.kit.ErrReason()}); return false;
      case LayoutVerdict::Unclear: break;
    }
    Leave(names.file,
          "Transaction Category File Probably Converted: its size fits the 3.00 layout and its records "
          "do not show which layout they are in. It has not been converted; the menu's option 3 asks.");
    return false;
  }
  bool ConvertUnclearTransactions(Upgvelm&, const FileNames& names, const RefusalMore& more) override {
    Leave(names.file,
          "Transaction File Layout Unclear: its records do not show which layout they are in. It has not "
          "been converted; the menu's option 5 asks.");
    if (!more.also_file.empty()) Leave(more.also_file, more.also);
    return false;
  }
  void TransactionFileNotFound(const FileNames& names) override { Leave(names.file, "FILE NOT FOUND"); }
  void StoppedPair(const FileNames& records, const FileNames& summary, const std::string& why) override {
    // Completed, the summary file is in the converted list with the rest; left, it is told.
    if (why.empty()) return;
    std::string text;
    for (const std::string& line : StoppedPairText(records, summary, why))
      text = text.empty() ? line : Joined(text, line);
    Leave(summary.file, text);
  }
  void Leave(const std::string& file, std::string why) { r_.left.push_back({file, std::move(why)}); }
  [[noreturn]] void SystemFileStops(SystemStop why, const std::string& reason) override {
    switch (why) {
      case SystemStop::NotFound: r_.stopped = "A SYSTEM file has not been found!!"; break;
      case SystemStop::NotRead:
        r_.stopped =
            "The SYSTEM file could not be read!! " + SystemFileReason(reason) + " Nothing has been changed.";
        break;
      case SystemStop::TooShort:
        r_.stopped =
            "The SYSTEM file is too short to be a SYSTEM file of any version of VELM. Nothing has been "
            "changed.";
        break;
    }
    throw ProgramEnd{1};
  }

 private:
  BatchCompany& r_;
  ListingCache& listings_;
};

// The transaction files of the data folder that the prompt cannot name (a base name the operator
// could not type, or one that two files answer to in different case) are left, and said so: the
// menu could not convert them either.
void TellFilesNotOffered(Upgvelm& u, BatchTeller& teller) {
  const std::string& prefix = u.DataPathPrefix;
  const std::vector<std::string> offered = TransactionFileNames(u.kit.files, prefix);
  const std::set<std::string> names(offered.begin(), offered.end());
  // A data path without its last backslash (DATA) puts its name in front of the files' names:
  // only the names that start with it are the company's (DATAJAN.TRN is its JAN).
  const std::string lead = FoldDosCase(DataNameLead(prefix));
  for (const std::string& host_name : u.kit.files.List(prefix, ".TRN")) {
    const std::string name = FoldDosCase(host_name);
    if (name.compare(0, lead.size(), lead) != 0) continue;
    const std::string base = name.substr(lead.size(), name.size() - lead.size() - 4);
    if (names.count(base)) continue;
    teller.Leave(std::string(FolderPart(prefix)) + host_name,
                 "Its Name Cannot Be Typed At The Prompt (1 To 8 Letters Or Digits, One File To A Name)."
                 " It Has Not Been Converted.");
  }
}

void RunSteps(Kit& kit, BatchTeller& teller) {
  kit.ErrorTrap();
  kit.screen.Clear();
  Upgvelm u{kit, teller, "", 0, {}};
  teller.ListFoldersOnce();
  ConvertSystemFile(u);
  ConvertFilesBeforeTransactions(u);
  ConvertEveryTransactionFile(u);
  TellFilesNotOffered(u, teller);
}

}  // namespace

const char* OutcomeName(BatchCompany::Outcome outcome) {
  switch (outcome) {
    case BatchCompany::Outcome::Converted: return "converted";
    case BatchCompany::Outcome::AlreadyCurrent: return "already 3.00";
    case BatchCompany::Outcome::PartlyConverted: return "partly converted";
    case BatchCompany::Outcome::Refused: return "refused";
  }
  // Reached only by a value outside the four enumerators; it reads as the outcome that claims no
  // conversion.
  return "refused";
}

BatchCompany ConvertCompanyInBatch(const std::string& folder, const DriveMap& drives,
                                   const HostCalls& calls) {
  BatchCompany report;
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    report.outcome = BatchCompany::Outcome::Refused;
    report.stopped = folder + " is not a folder that can be read";
    return report;
  }
  try {
    RunTimeErrors errors;
    TextScreen screen(errors);
    NoOneTyping keys(screen);
    HostDosFiles host(errors, folder, drives, calls);
    ListingCache files(host);
    HostBooksClaims claims(host);
    Machine machine{errors, screen, keys, files, claims};
    Kit kit(machine);
    BatchTeller teller(report, files);
    try {
      RunSteps(kit, teller);
    } catch (const ProgramEnd&) {
      if (report.stopped.empty()) report.stopped = keys.waited_on.empty() ? "the run ended" : keys.waited_on;
    }
  } catch (const std::exception& e) {
    report.stopped = std::string("the conversion failed: ") + e.what();
  }
  using Outcome = BatchCompany::Outcome;
  if (!report.stopped.empty()) {
    report.outcome = report.converted.empty() ? Outcome::Refused : Outcome::PartlyConverted;
  } else if (report.left.empty()) {
    report.outcome = report.converted.empty() ? Outcome::AlreadyCurrent : Outcome::Converted;
  } else {
    report.outcome = report.converted.empty() ? Outcome::Refused : Outcome::PartlyConverted;
  }
  return report;
}

// ---------------------------------------------------------------------------------------------
// The command line

namespace {

constexpr char kBatchUsage[] = "usage: upgvelm --batch [--json] [--recurse] [-j N] DIR...\n";

struct Reported {
  // The finished text of one company, made in the job, so that the delivery writes it in one
  // piece.
  std::string out;
  BatchCompany::Outcome outcome = BatchCompany::Outcome::Refused;
};

std::string Plural(std::size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string TextOf(const std::string& path, const BatchCompany& c) {
  std::string line = path + ": " + OutcomeName(c.outcome);
  switch (c.outcome) {
    case BatchCompany::Outcome::Converted:
      line += " (" + Plural(c.converted.size(), "file", "files") + ")";
      break;
    case BatchCompany::Outcome::PartlyConverted:
      line += " (" + Plural(c.converted.size(), "file", "files") + " converted, " +
              std::to_string(c.left.size()) + " left)";
      break;
    case BatchCompany::Outcome::Refused:
      if (c.stopped.empty()) line += " (" + Plural(c.left.size(), "file", "files") + " left)";
      break;
    case BatchCompany::Outcome::AlreadyCurrent: break;
  }
  if (!c.stopped.empty()) line += ": " + c.stopped;
  line = VisibleUtf8(line) + "\n";
  for (const auto& l : c.left) line += "    " + VisibleUtf8(l.file + ": " + l.why) + "\n";
  return line;
}

std::string JsonOf(const std::string& path, const BatchCompany& c) {
  std::string out = "{\"path\":" + JsonString(path) + ",\"outcome\":" + JsonString(OutcomeName(c.outcome)) +
                    ",\"converted\":[";
  for (std::size_t i = 0; i < c.converted.size(); ++i) out += (i ? "," : "") + JsonString(c.converted[i]);
  out += "],\"left\":[";
  for (std::size_t i = 0; i < c.left.size(); ++i) {
    out += std::string(i ? "," : "") + "{\"file\":" + JsonString(c.left[i].file) +
           ",\"why\":" + JsonString(c.left[i].why) + "}";
  }
  out += "],\"why\":" + (c.stopped.empty() ? std::string("null") : JsonString(c.stopped)) + "}\n";
  return out;
}

void PrintHelp() {
  std::printf(
      "%s"
      "\n"
      "Many companies: converts each company (a folder that holds VELM.SYS) without the menu,\n"
      "as menu option 1 converts it, then every transaction file of its data directory with\n"
      "its .BSM, as if each were named at the prompt. Where the menu would ask, nothing is\n"
      "guessed: a TRANS.CAT that the menu would ask about (\"Probably Converted\") is converted\n"
      "only when its records are plainly old ones, and is otherwise left and reported. Every\n"
      "refusal the menu would show (a backup in the way, a file that cannot be read) is\n"
      "reported with the company and the file, and the company's other steps go on as under\n"
      "option 1.\n"
      "\n"
      "  --batch    required: without it UPGVELM is the program with its menu\n"
      "  --recurse  every company at and below each DIR; a company is not looked inside (its\n"
      "             data folder is part of it), no symbolic link to a folder is followed\n"
      "  -j N       N companies at once (the number of processors by default); each company's\n"
      "             files are converted in their order\n"
      "  --json     JSON Lines: one line per company, then a summary line\n"
      "  --help     this text\n"
      "  --version  the version\n"
      "\n"
      "One line per company: converted, already 3.00, partly converted (some files left), or\n"
      "refused (nothing converted; why), each file left on a line of its own below; then a\n"
      "closing table. Folders that cannot be read are told on standard error. While standard\n"
      "error is a terminal a line there shows the progress.\n"
      "\n"
      "  upgvelm --batch --recurse -j 8 /srv/clients\n"
      "  /srv/clients/2019/acme: converted (11 files)\n"
      "  /srv/clients/2024/acme: already 3.00\n"
      "\n"
      "Exit status: 0 when every company was converted or was in 3.00 already, 1 when any was\n"
      "left partly or wholly unconverted, 2 on a usage error, a folder that could not be read or a\n"
      "report that could not be written (a reader that goes away does not stop the conversions).\n"
      "The manual page says more: man upgvelm\n",
      kBatchUsage);
}

int Usage(const std::string& complaint) {
  std::fprintf(stderr, "upgvelm: %s\n%s(upgvelm --batch --help says more)\n", complaint.c_str(), kBatchUsage);
  return 2;
}

// The batch's own options, then the ones every run over many companies shares. Returns the exit
// status when the command line is all there is to it (help, the version, a usage error).
std::optional<int> BatchArguments(int argc, char** argv, companies::ManyArguments& args) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    std::string complaint;
    if (a == "--batch") continue;
    if (a == "--help" || a == "-h") {
      PrintHelp();
      return 0;
    }
    if (a == "--version") {
      PrintVersion("UPGVELM");
      return 0;
    }
    if (!companies::ManyArgument(argc, argv, i, args, complaint)) return Usage(complaint);
  }
  if (args.folders.empty()) args.folders.emplace_back(".");
  return std::nullopt;
}

int CloseBatch(const companies::RunEnd& end, const long (&counts)[4],
               const companies::FoldersNotRead& not_read, bool json) {
  using O = BatchCompany::Outcome;
  const auto count = [&](O o) { return counts[static_cast<int>(o)]; };
  companies::ClosingTable table{"upgvelm", "converted", end.companies, {}, {}, &not_read, false};
  table.rows = {{"converted", count(O::Converted), 2},
                {"already 3.00", count(O::AlreadyCurrent), 2},
                {"partly converted", count(O::PartlyConverted), 2},
                {"refused", count(O::Refused), 2}};
  table.summary = {{"converted", count(O::Converted)},
                   {"already_current", count(O::AlreadyCurrent)},
                   {"partly_converted", count(O::PartlyConverted)},
                   {"refused", count(O::Refused)}};
  const bool reported = companies::CloseRun(table, end, json, stdout, stderr);
  if (end.failure.empty() && !reported) {
    std::fprintf(stderr,
                 "upgvelm: the report could not be written whole; the conversions were made all the same\n");
  }
  const bool left = count(O::PartlyConverted) + count(O::Refused) > 0;
  return companies::ExitStatus({!end.failure.empty(), reported, 0, not_read.count, left ? 1 : 0});
}

}  // namespace

int RunUpgvelmBatch(int argc, char** argv) {
  companies::ManyArguments args;
  args.takes_json = true;
  args.jobs = companies::DefaultJobs();
  if (const std::optional<int> status = BatchArguments(argc, argv, args)) return *status;

  // A reader of the report that goes away (a pipe to head) does not end the run in the middle of
  // a company's conversion: the report is lost, the conversions go on to their end.
  std::signal(SIGPIPE, SIG_IGN);
  const DriveMap drives = DriveMapFromEnvironment();
  companies::CompanySearch search(args.folders, args.recurse);
  const bool shown = companies::ProgressWanted();
  companies::ProgressLine progress(
      shown ? companies::CountCompanies(args.folders, args.recurse, {}) : -1, shown);
  long counts[4] = {0, 0, 0, 0};
  companies::FoldersNotRead not_read;
  const std::function<Reported(const Found&)> job = [&](const Found& f) {
    const BatchCompany c = ConvertCompanyInBatch(f.path, drives);
    return Reported{args.json ? JsonOf(f.path, c) : TextOf(f.path, c), c.outcome};
  };
  const std::function<void(const Found&, Reported&)> deliver = [&](const Found& f, Reported& r) {
    if (f.what == Found::What::NotRead) {
      not_read.Add(f, "upgvelm", stderr);
      return;
    }
    std::fwrite(r.out.data(), 1, r.out.size(), stdout);
    std::fflush(stdout);
    ++counts[static_cast<int>(r.outcome)];
  };
  const companies::RunEnd end =
      companies::RunOverCompaniesTellingFailures(search, {args.jobs, -1}, job, deliver, progress);
  return CloseBatch(end, counts, not_read, args.json);
}

}  // namespace velm
