// velm-check's check of one company: the checker of each file in turn (tools/books/check_files.h),
// and what is told of the company as a whole (its files in both layouts, the claim's lock file);
// and the audit trail's history as velm-check --history tells it.
#include "tools/books/check.h"

#include <set>
#include <string>
#include <utility>

#include "datafiles/audit_trail.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"
#include "datafiles/ytd_summary.h"
#include "platform/record_read.h"
#include "tools/books/check_files.h"
#include "tools/books/history.h"
#include "tools/books/text_out.h"

namespace velm::books {
namespace {

using check::CompanyCheck;

// A company whose files are in both layouts: a conversion was left half done.
void CheckLayouts(CompanyCheck& c) {
  std::string old, current;
  for (const auto& [name, layout] : c.layouts) {
    std::string& list = layout == Layout::Old ? old : current;
    list += (list.empty() ? "" : ", ") + Utf8FromCp437(name);
  }
  if (old.empty() || current.empty()) return;
  c.Add(Severity::Error, "mixed-layouts", "", 0, "",
        "files in the layout before 3.00 (" + old + ") beside files in the 3.00 layout (" + current + ")",
        "a conversion was left half done: UNPOST and ACCTPURG refuse to read the old files as 3.00 ones; "
        "run UPGVELM on the old ones first");
}

// The claim's file, when what stands under its name is none a program would take.
void CheckLockFile(CompanyCheck& c) {
  const LockFileFault fault = c.claims.BooksLockFault(c.prefix);
  if (fault == LockFileFault::None) return;
  c.Add(Severity::Error, "lock-file", c.prefix + kBooksLockName, 0, "",
        std::string(kBooksLockName) + " " + LockFileFaultText(fault),
        "every program refuses to claim the books while it is there: move it away");
}

// The data files, each transaction file with its ".BSM" where there is one.
void CheckDataFiles(CompanyCheck& c) {
  check::CheckMaster(c);
  check::CheckTransCategories(c);
  check::CheckSummaryCategories(c);
  check::CheckYtdSummary(c, YtdSummaryFileName(c.prefix), FileKind::YtdSummary, Severity::Note);
  const std::set<std::string> data = check::UpperNames(c.listing);
  for (const auto& base : c.transaction_bases) {
    check::CheckTransactionFile(c, TransactionFileName(c.prefix, base));
    if (check::Listed(data, TransactionSummaryFileName(c.prefix, base))) {
      check::CheckYtdSummary(c, TransactionSummaryFileName(c.prefix, base), FileKind::TransactionSummary,
                             Severity::Note);
    }
  }
}

}  // namespace

Report CheckCompany(DosFiles& files, BooksClaims& claims, RunTimeErrors& errors,
                    const BooksHolder* under_way) {
  CompanyCheck c(files, claims, errors, under_way);
  if (check::CheckSystemFile(c) && check::CheckDataPath(c)) {
    CheckDataFiles(c);
    CheckLayouts(c);
    check::CheckLeftovers(c);
    CheckLockFile(c);
    check::CheckTrail(c);
  } else {
    // Without a data path to go by, only what stands beside the system file can be looked at.
    const long before = errors.Count();
    const auto current = files.List("", "");
    if (errors.Count() == before) check::CheckCaseTwins(c, current, "");
  }
  return std::move(c.report);
}

int CompanyHistory(DosFiles& files, bool json, std::string& out, std::string& complaint) {
  const RecordRead sys = ReadOneRecord(files, kSystemFileName, 1, kSystemRecordLength);
  if (!sys.Whole()) {
    complaint = std::string(kSystemFileName) + " could not be read: the data folder is not known";
    return 2;
  }
  const std::string prefix = DataPathPrefixOf(DecodeSystemRecord(sys.bytes).DataPath);
  const TrailRead trail = ReadTrail(files, TrailFileName(prefix));
  if (trail.state == TrailRead::State::Unreadable) {
    complaint = Utf8FromCp437(TrailFileName(prefix)) + " could not be read: " + VisibleUtf8(trail.reason);
    return 2;
  }
  const std::vector<HistoryItem> items = History(trail);
  out = json ? HistoryJsonLines(items) : HistoryText(items);
  const ChainVerdict chain = VerifyChain(trail);
  if (!chain.broken) return 0;
  complaint = "the trail's chain breaks: " + chain.broken->what;
  return 1;
}

}  // namespace velm::books
