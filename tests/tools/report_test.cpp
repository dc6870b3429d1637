// velm-report in a real browser: Debian's chromium, headless, renders the pages of the two
// samples, a damaged company, one with hostile and code page 437 names, and a tree; the DOM
// holds every customer and the totals the CSV export adds up to, the screenshot is not blank,
// the PDF print holds each customer once, nothing is fetched and no script error is told.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <set>

#include "company_fixture.h"
#include "datafiles/record_count.h"
#include "tool_commands.h"
#include "tools/books/report_page.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// Chromium as the brief for the tests has it: headless, no network of its own, a fresh profile.
std::string Chromium(const ScratchDir& scratch, const std::string& args) {
  static int profile = 0;
  const std::string dir = scratch.File("profile" + std::to_string(++profile));
  return "timeout 120 chromium --headless --disable-gpu --no-first-run --disable-background-networking "
         "--disable-component-update --disable-sync --enable-logging=stderr --v=0 --user-data-dir=" +
         Q(dir) + (::geteuid() == 0 ? " --no-sandbox " : " ") + args;
}

std::string ReportCommand(const std::string& args) { return Tool("velm-report") + " " + args; }

// Sums the CSV export gives: every customer's Total Account in cents, and their names.
struct FromCsv {
  long long total_cents = 0, past_due_cents = 0;
  std::vector<std::string> names, ids;
};
FromCsv SumsOf(const std::string& company, const ScratchDir& scratch) {
  const std::string out = scratch.File("csv");
  EXPECT_EQ(Shell(Tool("velm-export") + " --force " + Q(company) + " " + Q(out)).status, 0);
  const Ran py = Shell("python3 -c " + Q(R"(
import csv, decimal, sys
def cents(v):
    return int(decimal.Decimal(v).quantize(decimal.Decimal("0.01"), decimal.ROUND_HALF_EVEN) * 100)
rows = list(csv.DictReader(open(sys.argv[1], newline="", encoding="utf-8")))
print(sum(cents(float(r["Charges"]) + float(r["PresentBalance"]) + float(r["PastDue"])) for r in rows))
print(sum(cents(float(r["PastDue"])) for r in rows))
for r in rows: print(r["Id"] + "\t" + r["Name"])
)") + " " + Q(out + "/CUSTOMER.MAS.csv"));
  FromCsv s;
  std::istringstream lines(py.out);
  std::string line;
  std::getline(lines, line);
  s.total_cents = std::stoll(line);
  std::getline(lines, line);
  s.past_due_cents = std::stoll(line);
  while (std::getline(lines, line)) {
    s.ids.push_back(line.substr(0, line.find('\t')));
    s.names.push_back(line.substr(line.find('\t') + 1));
  }
  return s;
}

std::string Cents(long long c) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%lld.%02lld", c < 0 ? "-" : "", std::llabs(c) / 100, std::llabs(c) % 100);
  return buf;
}

// Text as a browser writes it in its DOM: & < > escaped, quotes not.
std::string DomText(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  }
  return out;
}

long Count(const std::string& text, const std::string& what) {
  long n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// The customers' table as the browser built it: each row's Id and name ("Id\tName", as the DOM
// writes them), and the cells of its totals row.
struct DomCustomers {
  std::multiset<std::string> rows;
  std::vector<std::string> totals;
};
DomCustomers CustomersInDom(const std::string& dom) {
  DomCustomers d;
  const auto cell = [&](std::size_t& at) {
    const std::size_t open = dom.find('>', dom.find("<td", at)) + 1, close = dom.find("</td>", open);
    at = close + 5;
    return dom.substr(open, close - open);
  };
  for (std::size_t table = dom.find("<table class=\"cu\">"); table != std::string::npos;
       table = dom.find("<table class=\"cu\">", table + 1)) {
    const std::size_t end = dom.find("</table>", table), body = dom.find("</tbody>", table);
    for (std::size_t at = dom.find("<tr><td>", table); at < body; at = dom.find("<tr><td>", at)) {
      const std::string id = cell(at);
      d.rows.insert(id + "\t" + cell(at));
    }
    const std::size_t foot = dom.find("Totals</th>", table);
    if (foot >= end) continue;
    for (std::size_t at = foot; dom.find("<td", at) < dom.find("</tr>", foot);) d.totals.push_back(cell(at));
  }
  return d;
}

// Every customer of the export once in the page's table, and its totals those the export adds up
// to: Charges, Present Balance, Past Due, Total Account, Last Payment.
void HoldsEveryCustomerOnce(const std::string& dom, const FromCsv& sums) {
  const DomCustomers d = CustomersInDom(dom);
  std::multiset<std::string> expected;
  for (std::size_t i = 0; i < sums.ids.size(); ++i)
    expected.insert(DomText(sums.ids[i]) + "\t" + DomText(sums.names[i]));
  EXPECT_EQ(d.rows.size(), expected.size());
  EXPECT_TRUE(d.rows == expected) << "the table's customers are not the export's";
  ASSERT_EQ(d.totals.size(), 6u);
  EXPECT_EQ(d.totals[2], Cents(sums.past_due_cents));
  EXPECT_EQ(d.totals[3], Cents(sums.total_cents));
}

// Renders one page as DOM, screenshot and PDF, and checks what every page must hold.
void RendersWhole(const std::string& page, const FromCsv& sums, const ScratchDir& scratch) {
  const std::string html = ReadBytes(page);
  for (const char* fetched : {"http:", "https:", "//"})
    EXPECT_EQ(html.find(fetched), std::string::npos) << fetched;
  const Ran dom = Shell(Chromium(scratch, "--dump-dom " + Q("file://" + page)), true);
  ASSERT_EQ(dom.status, 0) << dom.out.substr(0, 2000);
  EXPECT_EQ(dom.out.find("CONSOLE"), std::string::npos) << "the page told an error";
  HoldsEveryCustomerOnce(dom.out, sums);

  const std::string png = scratch.File("page.png");
  ASSERT_EQ(
      Shell(Chromium(scratch, "--screenshot=" + Q(png) + " --window-size=1200,1600 " + Q("file://" + page)),
            true)
          .status,
      0);
  // Not blank: the picture holds dark pixels as well as white ones.
  const Ran pixels = Shell("python3 -c " + Q(R"(
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
w, h = struct.unpack(">II", data[16:24])
raw = b"".join(data[i + 8:i + 8 + struct.unpack(">I", data[i:i + 4])[0]]
               for i in range(8, len(data)) if data[i + 4:i + 8] == b"IDAT")
raw = zlib.decompress(raw)
print(sum(1 for b in raw[: len(raw) // 4] if b < 64) > 1000)
)") + " " + Q(png));
  EXPECT_EQ(pixels.out, "True\n") << pixels.out;

  const std::string pdf = scratch.File("page.pdf");
  ASSERT_EQ(
      Shell(Chromium(scratch, "--no-pdf-header-footer --print-to-pdf=" + Q(pdf) + " " + Q("file://" + page)),
            true)
          .status,
      0);
  const std::string text = Shell("pdftotext -layout " + Q(pdf) + " -").out;
  EXPECT_GT(Count(text, "\f"), 0) << "no pages";
  for (const auto& name : sums.names) EXPECT_EQ(Count(text, name), 1) << name;
}

TEST(Report, TheSamplesRenderInABrowserWithTheExportsTotals) {
  for (const auto version : {Company::Current, Company::BeforeThree}) {
    Company c(version);
    ScratchDir scratch;
    const std::string dir = c.vm.dir.path().string();
    const std::string page = scratch.File("books.html");
    const Ran ran = Shell(ReportCommand(Q(dir) + " " + Q(page)), true);
    EXPECT_EQ(ran.status, version == Company::Current ? 0 : 1)
        << ran.out;  // the old system file is a warning
    RendersWhole(page, SumsOf(dir, scratch), scratch);
    // A page that is there is replaced only with --force.
    EXPECT_EQ(Shell(ReportCommand(Q(dir) + " " + Q(page))).status, 2);
    if (version == Company::Current) {
      // The picture in the README is made here, from the sample as the tests see it.
      const char* keep = std::getenv("VELM_REPORT_SCREENSHOT");
      if (keep && *keep) fs::copy_file(scratch.File("page.png"), keep, fs::copy_options::overwrite_existing);
    }
  }
}

// Names that are markup or code page 437 show as text; a damaged company's findings come first.
TEST(Report, HostileAndForeignNamesShowAsTextAndErrorsFirst) {
  Company c;
  c.EditCustomer(1, [](CustomerRecord& r) { r.Name = "<script>alert(1)</script>"; });
  c.EditCustomer(2, [](CustomerRecord& r) { r.Name = "Caf\x82 M\x81ller"; });
  c.EditCustomer(4, [](CustomerRecord& r) { r.Id = "ZZZ"; });  // out of key order: an error
  ScratchDir scratch;
  const std::string dir = c.vm.dir.path().string();
  const std::string page = scratch.File("books.html");
  EXPECT_EQ(Shell(ReportCommand(Q(dir) + " " + Q(page))).status, 1);
  const std::string html = ReadBytes(page);
  EXPECT_EQ(html.find("<script>alert"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(html.find("Caf\xc3\xa9 M\xc3\xbcller"), std::string::npos);
  EXPECT_LT(html.find("<td>error</td>"), html.find("<td>note</td>"));
  RendersWhole(page, SumsOf(dir, scratch), scratch);
}

// A tree: index.html with a row per company, a total row, the one that cannot be read with why,
// and each company's page.
TEST(Report, ATreeGetsAnIndexAndAPagePerCompany) {
  ScratchDir tree, scratch;
  std::string error;
  ASSERT_TRUE(sample::WriteCompany(tree.File("2024/acme"), sample::SmallCompany(), error));
  ASSERT_TRUE(sample::WriteCompany(tree.File("2024/beta"), sample::OldCompany(), error));
  ASSERT_TRUE(sample::WriteCompany(tree.File("broken"), sample::SmallCompany(), error));
  WriteBytes(tree.File("broken/VELM.SYS"), ByteString(10, 'x'));
  const std::string out = scratch.File("report");
  const Ran ran = Shell(ReportCommand("--recurse -j 2 " + Q(tree.path().string()) + " " + Q(out)), true);
  EXPECT_EQ(ran.status, 2) << ran.out;
  const std::string index = ReadBytes(out + "/index.html");
  EXPECT_NE(index.find("href=\"2024/acme/report.html\""), std::string::npos) << index.substr(0, 3000);
  EXPECT_TRUE(fs::exists(out + "/2024/beta/report.html"));
  EXPECT_TRUE(fs::exists(out + "/broken/report.html"));
  EXPECT_NE(index.find("too short"), std::string::npos);
  const FromCsv acme = SumsOf(tree.File("2024/acme"), scratch);
  const FromCsv beta = SumsOf(tree.File("2024/beta"), scratch);
  EXPECT_NE(index.find("Totals, 3 companies"), std::string::npos);
  EXPECT_NE(index.find(Cents(acme.total_cents + beta.total_cents)), std::string::npos);
  const Ran dom = Shell(Chromium(scratch, "--dump-dom " + Q("file://" + out + "/index.html")), true);
  EXPECT_EQ(dom.status, 0);
  EXPECT_EQ(dom.out.find("CONSOLE"), std::string::npos) << "the index's script told an error";
  EXPECT_NE(dom.out.find("Harbour Lane Hardware"), std::string::npos);
}

// The largest company a master holds (32,767 customers and as many transactions), rendered once:
// the DOM holds every customer once and the export's totals, and the page paints.
TEST(Report, TheLargestCompanyHoldsEveryCustomerOnceWithTheExportsTotals) {
  ScratchDir books, scratch;
  std::string error;
  const std::string dir = books.File("large");
  ASSERT_TRUE(sample::WriteCompany(dir, sample::LargeCompany(static_cast<int>(kMostRecords)), error))
      << error;
  const std::string page = scratch.File("large.html");
  const Ran ran = Shell(ReportCommand(Q(dir) + " " + Q(page)), true);
  EXPECT_EQ(ran.status, 0) << ran.out;
  const FromCsv sums = SumsOf(dir, scratch);
  ASSERT_EQ(sums.ids.size(), static_cast<std::size_t>(kMostRecords));
  const Ran dom = Shell(Chromium(scratch, "--dump-dom " + Q("file://" + page)), true);
  ASSERT_EQ(dom.status, 0) << dom.out.substr(0, 2000);
  EXPECT_EQ(dom.out.find("CONSOLE"), std::string::npos) << "the page told an error";
  HoldsEveryCustomerOnce(dom.out, sums);
}

// The books read for a page stream the master and the transaction files (their bytes are not
// kept) and give the page the books read whole give, byte for byte: both layouts, and a master
// with damaged amounts and a part record at its end.
TEST(Report, BooksStreamedForThePageGiveThePageOfTheBooksReadWhole) {
  const auto streamed_kind = [](FileKind kind) {
    return kind == FileKind::Customers || kind == FileKind::Transactions;
  };
  for (const int v : {0, 1, 2}) {
    SCOPED_TRACE(v);
    Company c(v == 1 ? Company::BeforeThree : Company::Current);
    if (v == 2) {
      std::string master = ReadBytes(c.Data("CUSTOMER.MAS"));
      ASSERT_GT(master.size(), 400u);
      master.replace(200, 40, std::string(40, '\xff'));
      master.resize(master.size() - 7);
      WriteBytes(c.Data("CUSTOMER.MAS"), master);
    }
    const books::CompanyBooks whole = books::ReadCompanyBooks(c.vm.host_files, c.vm.errors, ".", "test", 0);
    books::ReportBooks read = books::ReadReportBooks(c.vm.host_files, c.vm.errors, ".", "test", 0);
    ASSERT_TRUE(whole.read && read.books.read) << whole.why << read.books.why;
    read.books.read_at = whole.read_at;  // the two readings may fall on either side of a second
    int streamed = 0;
    for (const books::BookFile& f : read.books.files) {
      if (f.missing || !streamed_kind(f.kind)) continue;
      ++streamed;
      EXPECT_TRUE(f.bytes.empty()) << f.name;
      EXPECT_GT(f.records, 0) << f.name;
    }
    EXPECT_GE(streamed, 2);
    const books::PageFacts facts{"c", "2027-01-04T18:00:00Z", "3.0.0"};
    books::HtmlOut from_whole, from_stream;
    books::WriteCompanyPage(from_whole, whole, facts);
    books::WriteCompanyPage(from_stream, read.books, facts, read.sums.get());
    const std::string page = from_whole.Take();
    EXPECT_EQ(from_stream.Take(), page);
    EXPECT_NE(page.find("<h3>Customers, largest Total Account first</h3>"), std::string::npos);
  }
}

// The tree of the README's worked example, after its conversion: the index has a line per
// company with a link to its page and the totals of the four exports, and each page holds its
// company's customers.
TEST(Report, TheReadmesWorkedExampleGetsAnIndexAndAPagePerCompany) {
  ScratchDir scratch;
  const std::string clients = scratch.File("clients"), report = scratch.File("report");
  const std::vector<std::string> companies = {"2019/acme", "2019/bolt", "2020/acme", "2024/acme"};
  std::string error;
  for (const std::string& c : companies) {
    ASSERT_TRUE(sample::WriteCompany(
        clients + "/" + c, c == "2024/acme" ? sample::SmallCompany() : sample::OldCompany(), error));
  }
  WriteBytes(clients + "/2019/bolt/DATA/CUSTOMER.OLD", "");  // a backup left in the way
  EXPECT_EQ(Shell(Tool("upgvelm") + " --batch --recurse -j 8 " + Q(clients)).status, 1);
  const Ran ran = Shell(ReportCommand("--recurse " + Q(clients) + " " + Q(report)), true);
  EXPECT_EQ(ran.status, 1) << ran.out;  // the company left partly converted is found
  const std::string index = ReadBytes(report + "/index.html");
  long long receivables = 0, past_due = 0;
  for (const std::string& c : companies) {
    const std::string page = report + "/" + c + "/report.html";
    EXPECT_NE(index.find("<a href=\"" + c + "/report.html\">"), std::string::npos) << c;
    const FromCsv sums = SumsOf(clients + "/" + c, scratch);
    receivables += sums.total_cents;
    past_due += sums.past_due_cents;
    const Ran dom = Shell(Chromium(scratch, "--dump-dom " + Q("file://" + page)), true);
    ASSERT_EQ(dom.status, 0) << c;
    EXPECT_EQ(dom.out.find("CONSOLE"), std::string::npos) << c;
    HoldsEveryCustomerOnce(dom.out, sums);
  }
  const Ran dom = Shell(Chromium(scratch, "--dump-dom " + Q("file://" + report + "/index.html")), true);
  ASSERT_EQ(dom.status, 0);
  EXPECT_EQ(dom.out.find("CONSOLE"), std::string::npos);
  const std::size_t totals = dom.out.find("Totals, 4 companies");
  ASSERT_NE(totals, std::string::npos) << dom.out.substr(0, 3000);
  EXPECT_NE(dom.out.find(">" + Cents(receivables) + "<", totals), std::string::npos);
  EXPECT_NE(dom.out.find(">" + Cents(past_due) + "<", totals), std::string::npos);
}

}  // namespace
}  // namespace velm::test
