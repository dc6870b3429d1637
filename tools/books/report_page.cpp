// The pages of velm-report: a company's head, health, receivables and transactions, each table
// with header cells, each chart an inline SVG with a title and its figures in a table beside it.
#include "tools/books/report_page.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "datafiles/category_files.h"
#include "tools/books/meaning.h"
#include "tools/books/text_out.h"

namespace velm::books {
namespace {

constexpr char kStyle[] = R"(<style>
body{font-family:sans-serif;color:#111;background:#fff;margin:1.5em;line-height:1.35}
h1{font-size:1.6em;margin:0 0 .2em}h2{font-size:1.25em;border-bottom:2px solid #333;margin-top:1.6em}
h3{font-size:1.05em;margin-top:1.2em}
table{border-collapse:collapse;margin:.4em 0 1em}th,td{border:1px solid #777;padding:.15em .45em;
vertical-align:top}th{background:#e4e4e4;text-align:left}td.n,th.n{text-align:right;
font-variant-numeric:tabular-nums;white-space:nowrap}tfoot td,tfoot th{font-weight:bold;border-top:2px solid #111}
.error{font-weight:bold}.warning{font-style:italic}.note{color:#333}
figure{margin:.6em 0;break-inside:avoid;page-break-inside:avoid}figcaption{font-weight:bold}
dl{display:grid;grid-template-columns:max-content auto;gap:.1em 1em}dt{font-weight:bold}dd{margin:0}
.key span{display:inline-block;margin-right:1.2em}.sw{display:inline-block;width:.9em;height:.9em;
border:1px solid #000;margin-right:.3em;vertical-align:middle}
@media print{body{margin:0;font-size:8pt}thead{display:table-header-group}tr{break-inside:avoid}
h2{break-after:avoid}table.wide td{white-space:nowrap}}
@page{margin:15mm}
</style>)";

// Fills told apart without colour too: black, a hatch, white.
constexpr char kPatterns[] = R"(<defs><pattern id="hatch" width="6" height="6" patternUnits="userSpaceOnUse">)"
                             R"(<rect width="6" height="6" fill="#fff"/><path d="M0 6L6 0" stroke="#000" )"
                             R"(stroke-width="1.5"/></pattern></defs>)";
constexpr const char* kFills[] = {"#222", "url(#hatch)", "#fff"};

std::string Amount(double v) {
  const std::string shown = AmountAsShown(v);
  return shown.empty() ? NumberText(v) : shown;
}
std::string Cents(std::int64_t cents) {
  const bool negative = cents < 0;
  const std::uint64_t a = negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
  std::string frac = std::to_string(a % 100);
  if (frac.size() < 2) frac = "0" + frac;
  return (negative ? "-" : "") + std::to_string(a / 100) + "." + frac;
}
std::int64_t CentsOr0(double v) { return CentsAsShown(v).value_or(0); }

std::string Td(const std::string& text) { return "<td>" + HtmlText(text) + "</td>"; }
std::string TdN(const std::string& text) { return "<td class=\"n\">" + text + "</td>"; }
std::string Th(const std::string& text, bool number = false) {
  return std::string(number ? "<th scope=\"col\" class=\"n\">" : "<th scope=\"col\">") + HtmlText(text) + "</th>";
}
std::string Head(std::initializer_list<std::pair<const char*, bool>> cols) {
  std::string out = "<thead><tr>";
  for (const auto& [name, number] : cols) out += Th(name, number);
  return out + "</tr></thead>";
}

std::string Begin(const std::string& title) {
  return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>" +
         HtmlText(title) + "</title>" + kStyle + "</head><body>\n";
}

// A horizontal bar chart of rows of up to three parts (drawn from 0, the negative parts
// left of it), with a title and a key; the same figures stand in the table that follows it.
struct Bar {
  std::string label;
  std::vector<std::int64_t> parts;
};
std::string BarChart(const std::string& title, const std::vector<std::string>& keys, const std::vector<Bar>& bars) {
  const int row = 18, label_w = 130, width = 620, plot = width - label_w - 10;
  std::int64_t most = 1;
  for (const Bar& b : bars) {
    std::int64_t pos = 0, neg = 0;
    for (auto p : b.parts) (p > 0 ? pos : neg) += p > 0 ? p : -p;
    most = std::max({most, pos, neg});
  }
  bool any_negative = false;
  for (const Bar& b : bars)
    for (auto p : b.parts) any_negative |= p < 0;
  const int zero = label_w + (any_negative ? plot / 3 : 0);
  const double scale = static_cast<double>(any_negative ? plot * 2 / 3 : plot) / static_cast<double>(most);
  const int height = static_cast<int>(bars.size()) * row + 10;
  std::string svg = "<figure><figcaption>" + HtmlText(title) + "</figcaption><svg" +
                    " role=\"img\" width=\"" + std::to_string(width) + "\" height=\"" + std::to_string(height) +
                    "\" viewBox=\"0 0 " + std::to_string(width) + " " + std::to_string(height) + "\"><title>" +
                    HtmlText(title) + "</title>" + kPatterns;
  int y = 5;
  for (const Bar& b : bars) {
    svg += "<text x=\"" + std::to_string(label_w - 4) + "\" y=\"" + std::to_string(y + 12) +
           "\" text-anchor=\"end\" font-size=\"11\">" + HtmlText(b.label) + "</text>";
    double right = zero, left = zero;
    for (std::size_t i = 0; i < b.parts.size(); ++i) {
      const double w = std::fabs(static_cast<double>(b.parts[i])) * scale;
      if (w <= 0) continue;
      const double x = b.parts[i] > 0 ? right : left - w;
      (b.parts[i] > 0 ? right : left) += b.parts[i] > 0 ? w : -w;
      char rect[200];
      std::snprintf(rect, sizeof rect,
                    "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"%s\" stroke=\"#000\"/>", x, y + 2,
                    w, row - 4, kFills[i % 3]);
      svg += rect;
    }
    y += row;
  }
  svg += "<line x1=\"" + std::to_string(zero) + "\" y1=\"0\" x2=\"" + std::to_string(zero) + "\" y2=\"" +
         std::to_string(height) + "\" stroke=\"#000\"/></svg><div class=\"key\">";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    svg += "<span><span class=\"sw\" style=\"background:" +
           std::string(i == 1 ? "repeating-linear-gradient(45deg,#000 0 1px,#fff 1px 4px)" : kFills[i % 3]) +
           "\"></span>" + HtmlText(keys[i]) + "</span>";
  }
  return svg + "</div></figure>\n";
}

struct Customer {
  CustomerRecord r;
  double total;
};

std::string HeadSection(const CompanyBooks& b, const PageFacts& f) {
  const SystemRecord& s = b.system.sys;
  std::string out = "<header><h1>" + HtmlText(b.system.read ? FieldText(s.CompanyName) : f.path) + "</h1>";
  if (b.system.read) {
    out += "<p>";
    for (const std::string* line : {&s.CompanyAddress1, &s.CompanyAddress2}) {
      if (!FieldText(*line).empty()) out += HtmlText(FieldText(*line)) + "<br>";
    }
    out += HtmlText(FieldText(s.CompanyCity) + " " + FieldText(s.CompanyState) + " " + FieldText(s.CompanyZip)) +
           "<br>" + HtmlText(FieldText(s.CompanyTelephone)) + "</p>";
  }
  out += "<dl><dt>Company folder</dt><dd>" + HtmlText(VisibleUtf8(f.path)) + "</dd>";
  if (b.system.read) {
    out += "<dt>Data path</dt><dd>" + HtmlText(FieldText(s.DataPath).empty() ? "(the company's folder)"
                                                                             : FieldText(s.DataPath)) +
           "</dd><dt>Layout</dt><dd>" + HtmlText(LayoutName(b.system.layout)) + "</dd>";
  }
  out += "<dt>Books read</dt><dd>" + HtmlText(b.read_at) + "</dd><dt>Report made</dt><dd>" + HtmlText(f.made_at) +
         "</dd><dt>Made by</dt><dd>velm-report " + HtmlText(f.version) + "</dd></dl></header>\n";
  if (!b.files.empty()) {
    out += "<section><h2>Files read</h2><table>" +
           Head({{"File", false}, {"Layout", false}, {"Bytes", true}, {"Records", true}, {"Bytes left out", true}}) +
           "<tbody>";
    for (const BookFile& file : b.files) {
      out += "<tr>" + Td(Utf8FromCp437(file.dos));
      if (file.missing) {
        out += "<td colspan=\"4\">not there</td></tr>";
        continue;
      }
      out += Td(LayoutName(file.layout)) + TdN(std::to_string(file.length)) + TdN(std::to_string(file.records)) +
             TdN(std::to_string(file.left_out)) + "</tr>";
    }
    out += "</tbody></table></section>\n";
  }
  return out;
}

std::string HealthSection(const Report& r) {
  std::string out = "<section><h2>Health</h2><p>velm-check: " + std::to_string(r.Count(Severity::Error)) +
                    " errors, " + std::to_string(r.Count(Severity::Warning)) + " warnings, " +
                    std::to_string(r.Count(Severity::Note)) + " notes.</p>";
  std::vector<const Finding*> found = r.Ordered();
  std::stable_sort(found.begin(), found.end(),
                   [](const Finding* a, const Finding* b) { return a->severity > b->severity; });
  if (!found.empty()) {
    out += "<table>" +
           Head({{"Severity", false}, {"Kind", false}, {"File", false}, {"Record", true}, {"Field", false},
                 {"What is there", false}, {"What it means", false}}) +
           "<tbody>";
    for (const Finding* f : found) {
      out += std::string("<tr class=\"") + SeverityName(f->severity) + "\">" + Td(SeverityName(f->severity)) +
             Td(f->code) + Td(Utf8FromCp437(f->file)) + TdN(f->record ? std::to_string(f->record) : "") +
             Td(f->field) + Td(f->what) + Td(f->means) + "</tr>";
    }
    out += "</tbody></table>";
  }
  for (const auto& [kind, count] : r.Unlisted()) {
    out += "<p>" + HtmlText(Utf8FromCp437(kind.first)) + ": " + std::to_string(count) + " more of the kind " +
           HtmlText(kind.second) + "</p>";
  }
  return out + "</section>\n";
}

std::string ReceivablesSection(const CompanyBooks& b) {
  std::vector<Customer> customers;
  const bool month_first = MonthFirst(b.system.sys);
  for (const BookFile& f : b.files) {
    if (f.kind != FileKind::Customers || f.missing) continue;
    customers.reserve(static_cast<std::size_t>(f.records));
    for (long n = 1; n <= f.records; ++n) {
      CustomerRecord r = CustomerAt(f, n);
      customers.push_back({r, TotalAccountOf(r)});
    }
  }
  // Largest first: the records stay where they are, their order is sorted.
  std::vector<std::size_t> order(customers.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t c) {
    const double x = customers[a].total, y = customers[c].total;
    return (std::isnan(x) ? -INFINITY : x) > (std::isnan(y) ? -INFINITY : y);
  });
  std::int64_t charges = 0, present = 0, past = 0, total = 0, last = 0;
  long with_balance = 0;
  for (const Customer& c : customers) {
    charges += CentsOr0(c.r.Charges);
    present += CentsOr0(c.r.PresentBalance);
    past += CentsOr0(c.r.PastDue);
    total += CentsOr0(c.total);
    last += CentsOr0(c.r.LastPayment);
    if (CentsOr0(c.total) != 0) ++with_balance;
  }
  std::string out = "<section><h2>Receivables</h2><table><tbody><tr><th scope=\"row\">Total Account, all "
                    "customers</th>" +
                    TdN(Cents(total)) + "</tr><tr><th scope=\"row\">Past Due</th>" + TdN(Cents(past)) +
                    "</tr><tr><th scope=\"row\">Customers with a balance</th>" + TdN(std::to_string(with_balance)) +
                    " </tr><tr><th scope=\"row\">Customers</th>" + TdN(std::to_string(customers.size())) +
                    "</tr></tbody></table>\n";
  std::vector<Bar> bars;
  for (std::size_t i = 0; i < order.size() && i < 20; ++i) {
    const Customer& c = customers[order[i]];
    bars.push_back({FieldText(c.r.Id), {CentsOr0(c.r.Charges), CentsOr0(c.r.PresentBalance), CentsOr0(c.r.PastDue)}});
  }
  const std::vector<std::string> keys = {"Charges", "Present Balance", "Past Due"};
  if (!bars.empty()) {
    out += BarChart("The balance of the largest " + std::to_string(bars.size()) + " accounts", keys, bars);
    out += BarChart("The balance of all accounts", keys, {{"All", {charges, present, past}}});
    out += "<table><caption>The figures of the charts</caption>" +
           Head({{"Id", false}, {"Charges", true}, {"Present Balance", true}, {"Past Due", true}}) + "<tbody>";
    for (const Bar& bar : bars) {
      out += "<tr>" + Td(bar.label) + TdN(Cents(bar.parts[0])) + TdN(Cents(bar.parts[1])) +
             TdN(Cents(bar.parts[2])) + "</tr>";
    }
    out += "<tr><th scope=\"row\">All</th>" + TdN(Cents(charges)) + TdN(Cents(present)) + TdN(Cents(past)) +
           "</tr></tbody></table>\n";
  }
  out += "<h3>Customers, largest Total Account first</h3><table class=\"wide\">" +
         Head({{"Id", false}, {"Name", false}, {"City", false}, {"Telephone", false}, {"Charges", true},
               {"Present Balance", true}, {"Past Due", true}, {"Total Account", true}, {"Last Payment", true},
               {"Payment Date", false}}) +
         "<tbody>";
  out.reserve(out.size() + customers.size() * 400);
  for (const std::size_t i : order) {
    const Customer& c = customers[i];
    const std::string iso = PaymentDateIso(c.r, month_first);
    out += "<tr>" + Td(FieldText(c.r.Id)) + Td(FieldText(c.r.Name)) + Td(FieldText(c.r.City)) +
           Td(FieldText(c.r.Telephone)) + TdN(Amount(c.r.Charges)) + TdN(Amount(c.r.PresentBalance)) +
           TdN(Amount(c.r.PastDue)) + TdN(Amount(c.total)) + TdN(Amount(c.r.LastPayment)) +
           Td(iso.empty() ? FieldText(c.r.PaymentDate) : iso) + "</tr>";
  }
  out += "</tbody><tfoot><tr><th scope=\"row\" colspan=\"4\">Totals</th>" + TdN(Cents(charges)) +
         TdN(Cents(present)) + TdN(Cents(past)) + TdN(Cents(total)) + TdN(Cents(last)) +
         "<td></td></tr></tfoot></table></section>\n";
  return out;
}

std::string TransactionsSection(const CompanyBooks& b) {
  std::map<int, std::string> names;  // summary categories' names
  std::string out = "<section><h2>Transactions</h2>";
  struct Sums {
    long count = 0, posted = 0, billed = 0, deleted = 0;
    std::int64_t amount = 0, posted_c = 0, billed_c = 0, deleted_c = 0;
  };
  std::map<std::string, std::int64_t[2]> months;  // "1988-02" -> charges, payments
  std::string files;
  for (const BookFile& f : b.files) {
    if (f.kind == FileKind::SummaryCategories && !f.missing) {
      for (long n = 1; n <= f.records; ++n) names[static_cast<int>(n)] = FieldText(SummaryCategoryAt(f, n).SummaryName);
    }
  }
  for (const BookFile& f : b.files) {
    if (f.kind != FileKind::Transactions || f.missing) continue;
    std::map<int, Sums> per;
    for (long n = 1; n <= f.records; ++n) {
      const TransactionRecord t = TransactionAt(f, n);
      const int cat = CategoryNumber(t.SummaryCategory).value_or(0);
      Sums& s = per[cat];
      const std::int64_t cents = CentsOr0(t.Amount);
      ++s.count;
      s.amount += cents;
      if (IsPosted(t)) ++s.posted, s.posted_c += cents;
      if (IsBilledAsRead(t)) ++s.billed, s.billed_c += cents;
      if (IsDeletedAsRead(t)) ++s.deleted, s.deleted_c += cents;
      const std::string iso = TransactionDateIso(t);
      const std::string_view role = SummaryCategoryRole(cat);
      if (!iso.empty() && !IsDeletedAsRead(t) && (role == "payment" || role == "charge"))
        months[iso.substr(0, 7)][role == "charge" ? 0 : 1] += cents;
    }
    files += "<h3>" + HtmlText(f.name) + ": " + std::to_string(f.records) + " records</h3><table>" +
             Head({{"Summary category", false}, {"Records", true}, {"Amount", true}, {"Posted", true},
                   {"Posted amount", true}, {"Billed", true}, {"Billed amount", true}, {"Deleted", true},
                   {"Deleted amount", true}}) +
             "<tbody>";
    for (const auto& [cat, s] : per) {
      const std::string name = names.count(cat) ? " " + names[cat] : "";
      files += "<tr>" + Td(cat ? std::to_string(cat) + name : "none") + TdN(std::to_string(s.count)) +
               TdN(Cents(s.amount)) + TdN(std::to_string(s.posted)) + TdN(Cents(s.posted_c)) +
               TdN(std::to_string(s.billed)) + TdN(Cents(s.billed_c)) + TdN(std::to_string(s.deleted)) +
               TdN(Cents(s.deleted_c)) + "</tr>";
    }
    files += "</tbody></table>\n";
  }
  if (!months.empty()) {
    std::vector<Bar> bars;
    for (const auto& [month, sums] : months) bars.push_back({month, {sums[0], sums[1]}});
    out += BarChart("Charges and payments month by month, all transaction files", {"Charges", "Payments"}, bars);
    out += "<table><caption>The figures of the chart</caption>" +
           Head({{"Month", false}, {"Charges", true}, {"Payments", true}}) + "<tbody>";
    for (const Bar& bar : bars) out += "<tr>" + Td(bar.label) + TdN(Cents(bar.parts[0])) + TdN(Cents(bar.parts[1])) + "</tr>";
    out += "</tbody></table>\n";
  }
  out += files;
  for (const BookFile& f : b.files) {
    if (f.kind != FileKind::YtdSummary || f.missing || f.records == 0) continue;
    const YtdSummaryRecord y = YtdSummaryAt(f, 1);
    out += "<h3>Year to date (" + HtmlText(f.name) + ")</h3><table>" +
           Head({{"Summary category", false}, {"Year to date", true}}) + "<tbody>";
    const int totals = f.layout == Layout::Old ? 22 : 23;
    for (int i = 1; i <= totals; ++i) {
      out += "<tr>" + Td(std::to_string(i) + (names.count(i) ? " " + names[i] : "")) +
             TdN(Amount(y.YtdTotal[static_cast<std::size_t>(i - 1)])) + "</tr>";
    }
    out += "</tbody></table>\n";
  }
  for (const BookFile& f : b.files) {
    if (f.kind != FileKind::TransCategories || f.missing) continue;
    out += "<h3>Transaction categories</h3><table>" +
           Head({{"Record", true}, {"Name", false}, {"Count", true}, {"Total", true}, {"Second total", true}}) +
           "<tbody>";
    for (long n = 1; n <= f.records; ++n) {
      const TransCategoryRecord c = TransCategoryAt(f, n);
      out += "<tr>" + TdN(std::to_string(n)) + Td(FieldText(c.CategoryName)) + TdN(NumberText(c.CategoryCount)) +
             TdN(Amount(c.CategoryTotal)) + TdN(Amount(c.CategoryAuxTotal)) + "</tr>";
    }
    out += "</tbody></table>\n";
  }
  return out + "</section>\n";
}

}  // namespace

std::string HtmlText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// The audit trail's changes, as velm-check --history tells them; nothing without a trail.
std::string HistorySection(const CompanyBooks& b) {
  if (b.history.empty() && b.trail_broken.empty()) return "";
  std::string out = "<section><h2>History</h2>";
  if (!b.trail_broken.empty()) {
    out += "<p class=\"error\">The audit trail's chain breaks: " + HtmlText(b.trail_broken) + "</p>";
  }
  out += "<ol>";
  for (const std::string& line : b.history) out += "<li>" + HtmlText(line) + "</li>";
  return out + "</ol></section>\n";
}

std::string CompanyPage(const CompanyBooks& b, const PageFacts& f) {
  std::string out = Begin(b.system.read ? FieldText(b.system.sys.CompanyName) : f.path);
  out += HeadSection(b, f);
  if (!b.read) out += "<p class=\"error\">The books could not be read: " + HtmlText(b.why) + "</p>\n";
  out += HealthSection(b.report);
  if (b.read) out += ReceivablesSection(b) + TransactionsSection(b) + HistorySection(b);
  return out + "</body></html>\n";
}

IndexRow IndexRowOf(const CompanyBooks& b, const std::string& path, const std::string& page) {
  IndexRow r;
  r.path = path;
  r.page = page;
  r.read = b.read;
  r.why = b.why;
  r.errors = b.report.Count(Severity::Error);
  r.warnings = b.report.Count(Severity::Warning);
  if (b.system.read) {
    r.business_name = FieldText(b.system.sys.CompanyName);
    r.layout = LayoutName(b.system.layout);
  }
  for (const BookFile& f : b.files) {
    if (f.kind != FileKind::Customers || f.missing) continue;
    for (long n = 1; n <= f.records; ++n) {
      const CustomerRecord c = CustomerAt(f, n);
      ++r.customers;
      r.receivables_cents += CentsOr0(TotalAccountOf(c));
      r.past_due_cents += CentsOr0(c.PastDue);
    }
  }
  return r;
}

std::string IndexPage(const std::vector<IndexRow>& rows, const PageFacts& f) {
  std::string out = Begin("The companies of " + f.path);
  out += "<header><h1>The companies of " + HtmlText(VisibleUtf8(f.path)) + "</h1><dl><dt>Report made</dt><dd>" +
         HtmlText(f.made_at) + "</dd><dt>Made by</dt><dd>velm-report " + HtmlText(f.version) + "</dd></dl></header>";
  out += "<table id=\"companies\">" +
         Head({{"Company", false}, {"Business name", false}, {"Layout", false}, {"Customers", true},
               {"Receivables", true}, {"Past due", true}, {"Errors", true}, {"Warnings", true}}) +
         "<tbody>";
  long customers = 0, errors = 0, warnings = 0;
  std::int64_t receivables = 0, past = 0;
  std::string not_read;
  for (const IndexRow& r : rows) {
    out += "<tr><td><a href=\"" + HtmlText(r.page) + "\">" + HtmlText(VisibleUtf8(r.path)) + "</a></td>" +
           Td(r.business_name) + Td(r.layout) + TdN(std::to_string(r.customers)) + TdN(Cents(r.receivables_cents)) +
           TdN(Cents(r.past_due_cents)) + TdN(std::to_string(r.errors)) + TdN(std::to_string(r.warnings)) + "</tr>";
    customers += r.customers;
    receivables += r.receivables_cents;
    past += r.past_due_cents;
    errors += r.errors;
    warnings += r.warnings;
    if (!r.read) not_read += "<li>" + HtmlText(VisibleUtf8(r.path)) + ": " + HtmlText(r.why) + "</li>";
  }
  out += "</tbody><tfoot><tr><th scope=\"row\" colspan=\"3\">Totals, " + std::to_string(rows.size()) +
         " companies</th>" + TdN(std::to_string(customers)) + TdN(Cents(receivables)) + TdN(Cents(past)) +
         TdN(std::to_string(errors)) + TdN(std::to_string(warnings)) + "</tr></tfoot></table>\n";
  if (!not_read.empty()) out += "<h2>Companies that could not be read</h2><ul>" + not_read + "</ul>\n";
  // Sorting by a column, for a reader with scripts; the page reads the same without.
  out += R"(<script>
document.querySelectorAll('#companies thead th').forEach(function(th, i) {
  th.style.cursor = 'pointer';
  th.addEventListener('click', function() {
    var body = document.querySelector('#companies tbody');
    var rows = Array.prototype.slice.call(body.rows);
    var number = th.classList.contains('n');
    var down = th.dataset.down !== '1';
    th.dataset.down = down ? '1' : '0';
    rows.sort(function(a, b) {
      var x = a.cells[i].textContent, y = b.cells[i].textContent;
      var c = number ? parseFloat(x) - parseFloat(y) : x.localeCompare(y);
      return down ? -c : c;
    });
    rows.forEach(function(r) { body.appendChild(r); });
  });
});
</script>
)";
  return out + "</body></html>\n";
}

}  // namespace velm::books
