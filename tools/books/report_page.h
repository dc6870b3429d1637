// velm-report's pages: one self-contained HTML file per company (inline styles and SVG charts,
// nothing fetched, every value from the books escaped as text) and the tree's index page. The
// values shown are those of tools/books/meaning.h, the same the export gives.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/books/company_books.h"
#include "tools/books/html_out.h"

namespace velm::books {

// Text as HTML text: & < > " ' escaped.
std::string HtmlText(std::string_view utf8);

struct PageFacts {
  std::string path;     // the company's folder, as given or found
  std::string made_at;  // when the report was made, UTC
  std::string version;  // the program's version
};

// What a company's page adds up, for its line of the index.
struct PageTotals {
  long customers = 0;
  std::int64_t receivables_cents = 0, past_due_cents = 0;
};
// What a company's page shows of its master and its transaction files, taken from their
// records as they are read, so that neither is kept whole.
struct PageSums;
struct ReportBooks {
  CompanyBooks books;              // without the bytes of the master and the transaction files
  std::shared_ptr<PageSums> sums;  // what the page shows of them
};
// The books as ReadCompanyBooks reads them, for a page.
ReportBooks ReadReportBooks(HostDosFiles& host, RunTimeErrors& errors, const std::string& company_dir,
                            const std::string& label, double wait_seconds);

// The page of a company, read or not, written to `out`: from `sums` where the books were read
// for a page, else from the records of the books read whole.
PageTotals WriteCompanyPage(HtmlOut& out, const CompanyBooks& books, const PageFacts& facts,
                            const PageSums* sums = nullptr);
// The same page as text.
std::string CompanyPage(const CompanyBooks& books, const PageFacts& facts);

// One company's line of the index.
struct IndexRow {
  std::string path, page;  // the company's folder; its page, relative to index.html
  std::string business_name, layout;
  bool read = false;
  std::string why;
  long customers = 0;
  std::int64_t receivables_cents = 0, past_due_cents = 0;
  long errors = 0, warnings = 0;
};
IndexRow IndexRowOf(const CompanyBooks& books, const PageTotals& totals, const std::string& path,
                    const std::string& page);
// The tree's index page, written a company's line at a time as the companies are given out,
// so that what it keeps does not grow with the tree: the totals, and the list of the
// companies that could not be read.
class IndexWriter {
 public:
  IndexWriter(HtmlOut& out, const PageFacts& facts);  // writes the page's head
  void Add(const IndexRow& row);
  void End();  // the totals, the companies not read, the sorting script

 private:
  HtmlOut& out_;
  IndexRow all_;
  long companies_ = 0;
  std::string not_read_;  // their list's items
};

}  // namespace velm::books
