// velm-check's look at the category files and the year-to-date summaries: TRANS.CAT (whose
// count the transactions' categories are checked against), SUMMARY.CAT's 23 categories, and
// the year-to-date record of the company or of a transaction file (its ".BSM").
#include <algorithm>

#include "datafiles/category_files.h"
#include "datafiles/old_layouts.h"
#include "datafiles/ytd_summary.h"
#include "tools/books/check_files.h"

namespace velm::books::check {

// The count reaches c.trans_categories only when Open succeeds; after the early return it stays
// empty, so a later check can tell a file that was not read from one that holds no categories.
void CheckTransCategories(CompanyCheck& c) {
  const std::string name = TransCategoryFileName(c.prefix);
  auto o = c.Open(name, FileKind::TransCategories, Severity::Error, "UNPOST refuses to start without it");
  if (!o) return;
  // An old record's numbers are MBF, and every MBF number is a finite one.
  if (o->layout != Layout::Old) {
    for (long n = 1; n <= o->count; ++n)
      c.CheckNumbers(ReadTransCategory(*o->file, n), TransCategoryFields(), name, n);
  }
  o->file->Close();
  // The count is kept for the old layout too, since it comes from Open and not from the loop
  // above.
  c.trans_categories = o->count;
}

void CheckSummaryCategories(CompanyCheck& c) {
  const std::string name = SummaryCategoryFileName(c.prefix);
  auto o = c.Open(name, FileKind::SummaryCategories, Severity::Error, "UNPOST refuses to start without it");
  if (!o) return;
  const bool old = o->layout == Layout::Old;
  const long expected = old ? kOldSummaryCategoryCount : kSummaryCategoryCount;
  if (o->count != expected) {
    c.Add(Severity::Warning, "summary-count", name, 0, "",
          "it holds " + Count(o->count, "summary category", "summary categories") + ", not " +
              std::to_string(expected),
          old ? "UPGVELM converts the first 22 (reading missing ones as blanks) and adds category 23"
          : o->count < kSummaryCategoryCount
              ? "UNPOST reads the missing ones as blanks and writes all 23 back"
              : "UNPOST uses the first 23 and leaves the rest alone");
  }
  // An old file gets no pass at all. Otherwise the smaller count is the bound: of 20 records 20
  // are looked at, of 30 only the first 23, as UNPOST leaves the rest alone.
  for (long n = 1; !old && n <= std::min<long>(o->count, kSummaryCategoryCount); ++n) {
    // The buffer is made blank again on each turn, so nothing of the record before can show up in
    // this one.
    SummaryCategoryBytes bytes = BlankSummaryCategoryBytes();
    o->file->ReadRecord(n, bytes);
    c.CheckNumbers(DecodeSummaryCategory(bytes), SummaryCategoryFields(), name, n);
  }
  o->file->Close();
}

void CheckYtdSummary(CompanyCheck& c, const std::string& name, FileKind kind, Severity missing) {
  auto o = c.Open(name, kind, missing,
                  "nothing of UNPOST, UPGVELM or ACCTPURG needs it; UPGVELM's conversion skips it");
  if (!o) return;
  if (o->count != 1) {
    c.Add(Severity::Warning, "ytd-count", name, 0, "",
          "it holds " + Count(o->count, "record", "records") + " instead of the one year-to-date record",
          "only the first record is read");
  }
  if (o->layout != Layout::Old) {
    // Record 1 is read whatever count was told above; the buffer starts as zeros, so the decoding
    // has defined bytes to work on.
    YtdSummaryBytes bytes{};
    o->file->ReadRecord(1, bytes);
    const YtdSummaryRecord t = DecodeYtdSummary(bytes);
    for (int i = 1; i <= kYtdTotalCount; ++i) {
      // Totals are named from 1 but stored from 0: total 1 is YtdTotal[0]. The name is a
      // temporary, which lives until CheckNumber returns. The record number is 1 throughout, as no
      // other record is read.
      c.CheckNumber(t.YtdTotal[static_cast<std::size_t>(i - 1)], YtdTotalName(i).c_str(), name, 1);
    }
  }
  o->file->Close();
}

}  // namespace velm::books::check
