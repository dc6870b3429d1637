// The pages of velm-report: a company's head, health, receivables and transactions, each table
// with header cells, each chart an inline SVG with a title and its figures in a table beside it.
// A page is written as it is made (tools/books/html_out.h); the customers' table, the one that
// grows with the books, is written in blocks of rows a browser lays out only as they come into
// view, and its rows carry no markup their table's style sheet can give them.
#include "tools/books/report_page.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <type_traits>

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
font-variant-numeric:tabular-nums;white-space:nowrap}
tfoot td,tfoot th{font-weight:bold;border-top:2px solid #111}
.error{font-weight:bold}.warning{font-style:italic}.note{color:#333}
figure{margin:.6em 0;break-inside:avoid;page-break-inside:avoid}figcaption{font-weight:bold}
dl{display:grid;grid-template-columns:max-content auto;gap:.1em 1em}dt{font-weight:bold}dd{margin:0}
.key span{display:inline-block;margin-right:1.2em}.sw{display:inline-block;width:.9em;height:.9em;
border:1px solid #000;margin-right:.3em;vertical-align:middle}
.k0{background:#222}.k2{background:#fff}
.k1{background:repeating-linear-gradient(45deg,#000 0 1px,#fff 1px 4px)}
.cv{content-visibility:auto;contain-intrinsic-size:auto 5000px}
table.cu{table-layout:fixed;width:100%;margin:0;font-size:.9em}.cu td{overflow-wrap:anywhere}
.cu th:nth-child(1){width:8%}.cu th:nth-child(2){width:18%}.cu th:nth-child(3){width:11%}
.cu th:nth-child(4){width:10%}.cu th:nth-child(n+5){width:8.6%}.cu th:nth-child(10){width:8%}
.cu th:nth-child(n+5):not(:last-child){text-align:right}.cu th.n{white-space:normal}
.cu td:nth-child(n+5):not(:last-child){text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}
@media print{body{margin:0;font-size:8pt}thead{display:table-header-group}tr{break-inside:avoid}
h2{break-after:avoid}.cv{content-visibility:visible}table.cu{font-size:6.5pt}
.cu td,.cu th{padding:.1em .25em}}
@page{margin:15mm}#companies thead th{cursor:pointer}
</style>)";

// Fills told apart without colour too: black, a hatch, white.
constexpr char kPatterns[] =
    R"(<defs><pattern id="hatch" width="6" height="6" patternUnits="userSpaceOnUse">)"
    R"(<rect width="6" height="6" fill="#fff"/><path d="M0 6L6 0" stroke="#000" )"
    R"(stroke-width="1.5"/></pattern></defs>)";
// Picked by a part's place modulo 3, as the key's classes k0 to k2 are, so the two must keep one
// order. The second entry names the pattern by the id kPatterns gives it.
constexpr const char* kFills[] = {"#222", "url(#hatch)", "#fff"};

// The customers' rows in a block of the table (content-visibility's unit: a browser lays out a
// block once it comes near the view).
constexpr std::size_t kRowsPerBlock = 200;

// A value the screens show no cents of (not a number, infinite, 1e15 and beyond) adds nothing to a
// sum.
std::int64_t CentsOr0(double v) { return CentsAsShown(v).value_or(0); }

struct Col {
  const char* name;
  bool number = false;
};
// The names go out as they stand, so they must be literals fit for HTML. A `number` column gets
// the class n, which aligns it right and, in the index, makes the sort script compare its cells as
// numbers.
void Head(HtmlOut& out, std::initializer_list<Col> cols) {
  out << "<thead><tr>";
  for (const Col& c : cols)
    out << (c.number ? "<th scope=\"col\" class=\"n\">" : "<th scope=\"col\">") << c.name << "</th>";
  out << "</tr></thead>";
}
void Td(HtmlOut& out, std::string_view utf8) {
  out << "<td>";
  out.Text(utf8) << "</td>";
}
// For text as the books store it, in code page 437; text that is already UTF-8 goes through Td.
void TdField(HtmlOut& out, std::string_view cp437) {
  out << "<td>";
  out.Field(cp437) << "</td>";
}
void TdN(HtmlOut& out, long long n) {
  out << "<td class=\"n\">";
  out.Number(n) << "</td>";
}
// For figures already in whole cents, such as the sums. TdAmount takes a double straight from a
// record instead.
void TdCents(HtmlOut& out, std::int64_t c) {
  out << "<td class=\"n\">";
  out.Cents(c) << "</td>";
}
void TdAmount(HtmlOut& out, double v) {
  out << "<td class=\"n\">";
  out.Amount(v) << "</td>";
}

// Leaves the body open; WriteCompanyPage and IndexWriter::End write the closing tags.
void Begin(HtmlOut& out, const std::string& title) {
  out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
  out.Text(title) << "</title>" << kStyle << "</head><body>\n";
}

// A horizontal bar chart of rows of up to three parts (drawn from 0, the negative parts
// left of it), with a title and a key; the same figures stand in the table that follows it.
struct Bar {
  std::string label;
  // In cents, in the order of the chart's keys; the sign decides on which side of the zero line a
  // part is drawn.
  std::vector<std::int64_t> parts;
};
struct ChartScale {
  int zero;
  double scale;
};
constexpr int kBarRow = 18, kLabelWidth = 130, kChartWidth = 620;
// All bars of a chart share one scale, set by the longest stack on either side of zero. The plot
// is 620 - 130 - 10 = 480 pixels wide. Without negative parts zero lies at 130 and `most` takes
// the 480 pixels; with one, zero moves to 130 + 160 = 290 and `most` takes 320.
ChartScale ScaleOf(const std::vector<Bar>& bars) {
  const int plot = kChartWidth - kLabelWidth - 10;
  // Starts at 1, so that a chart whose parts are all zero does not divide by zero below.
  std::int64_t most = 1;
  bool any_negative = false;
  for (const Bar& b : bars) {
    std::int64_t pos = 0, neg = 0;
    for (auto p : b.parts) (p > 0 ? pos : neg) += p > 0 ? p : -p;
    most = std::max({most, pos, neg});
    for (auto p : b.parts) any_negative |= p < 0;
  }
  return {kLabelWidth + (any_negative ? plot / 3 : 0),
          static_cast<double>(any_negative ? plot * 2 / 3 : plot) / static_cast<double>(most)};
}
void BarParts(HtmlOut& out, const Bar& b, const ChartScale& s, int y) {
  // Both edges start at the zero line and move outwards as parts are stacked. For the parts 500,
  // -200 and 300 as the only bar, ScaleOf gives zero 290 and 320 / 800 = 0.4 pixels a cent: the
  // first is drawn from 290 to 490, the second from 210 to 290 and the third from 490 to 610.
  double right = s.zero, left = s.zero;
  for (std::size_t i = 0; i < b.parts.size(); ++i) {
    const double w = std::fabs(static_cast<double>(b.parts[i])) * s.scale;
    // A zero part draws nothing, not even an outline, but still uses up its index, so the parts
    // after it keep the fills the key shows for them.
    if (w <= 0) continue;
    const double x = b.parts[i] > 0 ? right : left - w;
    (b.parts[i] > 0 ? right : left) += b.parts[i] > 0 ? w : -w;
    char rect[200];
    std::snprintf(rect, sizeof rect,
                  "<rect x=\"%.1f\" y=\"%d\" width=\"%.1f\" height=\"%d\" fill=\"%s\" stroke=\"#000\"/>", x,
                  y + 2, w, kBarRow - 4, kFills[i % 3]);
    out << rect;
  }
}
void BarChart(HtmlOut& out, const std::string& title, const std::vector<std::string>& keys,
              const std::vector<Bar>& bars) {
  const ChartScale s = ScaleOf(bars);
  // Each bar takes 18 pixels, with 5 left free above and below: 20 bars make a height of 370.
  const int height = static_cast<int>(bars.size()) * kBarRow + 10;
  out << "<figure><figcaption>";
  out.Text(title) << "</figcaption><svg role=\"img\" width=\"";
  out.Number(kChartWidth) << "\" height=\"";
  out.Number(height) << "\" viewBox=\"0 0 ";
  out.Number(kChartWidth) << " ";
  out.Number(height) << "\"><title>";
  out.Text(title) << "</title>" << kPatterns;
  int y = 5;
  for (const Bar& b : bars) {
    out << "<text x=\"";
    out.Number(kLabelWidth - 4) << "\" y=\"";
    out.Number(y + 12) << "\" text-anchor=\"end\" font-size=\"11\">";
    out.Text(b.label) << "</text>";
    BarParts(out, b, s, y);
    y += kBarRow;
  }
  // SVG paints in the order written, so the zero line comes after the bars to lie on top of them.
  out << "<line x1=\"";
  out.Number(s.zero) << "\" y1=\"0\" x2=\"";
  out.Number(s.zero) << "\" y2=\"";
  out.Number(height) << "\" stroke=\"#000\"/></svg><div class=\"key\">";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The remainder is taken before the addition, so the view is the single character "0", "1" or
    // "2" and the class becomes k0, k1 or k2.
    out << "<span><span class=\"sw k" << std::string_view("012" + i % 3, 1) << "\"></span>";
    out.Text(keys[i]) << "</span>";
  }
  out << "</div></figure>\n";
}

void FilesRead(HtmlOut& out, const CompanyBooks& b) {
  if (b.files.empty()) return;
  out << "<section><h2>Files read</h2><table>";
  Head(out, {{"File"}, {"Layout"}, {"Bytes", true}, {"Records", true}, {"Bytes left out", true}});
  out << "<tbody>";
  for (const BookFile& file : b.files) {
    out << "<tr>";
    TdField(out, file.dos);
    if (file.missing) {
      // One cell stands in for the four columns after the file's name.
      out << "<td colspan=\"4\">not there</td></tr>";
      continue;
    }
    Td(out, LayoutName(file.layout));
    TdN(out, file.length);
    TdN(out, file.records);
    TdN(out, static_cast<long long>(file.left_out));
    out << "</tr>";
  }
  out << "</tbody></table></section>\n";
}

void HeadSection(HtmlOut& out, const CompanyBooks& b, const PageFacts& f) {
  const SystemRecord& s = b.system.sys;
  out << "<header><h1>";
  // Without a readable system file there is no company name, and the folder's path heads the page
  // instead.
  out.Text(b.system.read ? FieldText(s.CompanyName) : f.path) << "</h1>";
  if (b.system.read) {
    out << "<p>";
    for (const std::string* line : {&s.CompanyAddress1, &s.CompanyAddress2}) {
      if (!FieldText(*line).empty()) out.Field(*line) << "<br>";
    }
    out.Text(FieldText(s.CompanyCity) + " " + FieldText(s.CompanyState) + " " + FieldText(s.CompanyZip))
        << "<br>";
    out.Field(s.CompanyTelephone) << "</p>";
  }
  out << "<dl><dt>Company folder</dt><dd>";
  out.Text(VisibleUtf8(f.path)) << "</dd>";
  if (b.system.read) {
    out << "<dt>Data path</dt><dd>";
    out.Text(FieldText(s.DataPath).empty() ? "(the company's folder)" : FieldText(s.DataPath));
    out << "</dd><dt>Layout</dt><dd>";
    out.Text(LayoutName(b.system.layout)) << "</dd>";
  }
  out << "<dt>Books read</dt><dd>";
  out.Text(b.read_at) << "</dd><dt>Report made</dt><dd>";
  out.Text(f.made_at) << "</dd><dt>Made by</dt><dd>velm-report ";
  out.Text(f.version) << "</dd></dl></header>\n";
  FilesRead(out, b);
}

void HealthSection(HtmlOut& out, const Report& r) {
  out << "<section><h2>Health</h2><p>velm-check: ";
  out.Number(r.Count(Severity::Error)) << " errors, ";
  out.Number(r.Count(Severity::Warning)) << " warnings, ";
  out.Number(r.Count(Severity::Note)) << " notes.</p>";
  std::vector<const Finding*> found = r.Ordered();
  // Larger severity values come first. The sort is stable, so within one severity the findings
  // keep the order that Ordered gave them.
  std::stable_sort(found.begin(), found.end(),
                   [](const Finding* a, const Finding* b) { return a->severity > b->severity; });
  if (!found.empty()) {
    out << "<table>";
    Head(out, {{"Severity"},
               {"Kind"},
               {"File"},
               {"Record", true},
               {"Field"},
               {"What is there"},
               {"What it means"}});
    out << "<tbody>";
    for (const Finding* f : found) {
      out << "<tr class=\"" << SeverityName(f->severity) << "\">";
      Td(out, SeverityName(f->severity));
      Td(out, f->code);
      TdField(out, f->file);
      out << "<td class=\"n\">";
      // A record number of 0 leaves the cell empty; the cell itself is still written, so that the
      // later columns stay in place.
      if (f->record) out.Number(f->record);
      out << "</td>";
      Td(out, f->field);
      Td(out, f->what);
      Td(out, f->means);
      out << "</tr>";
    }
    out << "</tbody></table>";
  }
  for (const auto& [kind, count] : r.Unlisted()) {
    out << "<p>";
    out.Field(kind.first) << ": ";
    out.Number(count) << " more of the kind ";
    out.Text(kind.second) << "</p>";
  }
  out << "</section>\n";
}

// The customers as the master's records are read: each adds to the sums and keeps only what its
// row shows (its texts in one arena, its amounts), and their order by Total Account is sorted
// when the rows are written.
struct Ranked {
  double total;       // for the order: not a number goes last
  std::uint32_t row;  // the customer's place in the file's order, which breaks a tie
};
struct ShownRow {
  // Charges, Present Balance, Past Due, Total Account and Last Payment in cents as the screens
  // show them, or, where they show no cents of it (its bit in `no_cents`), the value's bits.
  std::int64_t amount[5];
  std::uint32_t text;         // where its texts start in the arena
  // One byte each, which limits a kept text to 255 bytes; AddCustomer cuts longer ones.
  std::uint8_t width[5];      // Id, Name, City, Telephone, Payment Date
  // Bit i belongs to amount[i]: 0b01000 says that amount[3], the Total Account, holds the bits of
  // a double and must not be added or shown as cents.
  std::uint8_t no_cents;
  std::int64_t CentsOr0(int i) const { return no_cents & (1u << i) ? 0 : amount[i]; }
};
struct Receivables {
  // Not to be reordered, since Ranked::row is an index into it. A row likewise finds its texts by
  // an offset into `texts`, which stays right when the string grows and moves, where a pointer
  // would not.
  std::vector<ShownRow> rows;  // in the file's order
  std::string texts;           // the rows' texts, one after another
  std::vector<Ranked> order;   // largest Total Account first, once sorted
  // Sums of the rounded cents, so they agree with the cents the rows show. For the same reason
  // `total` can differ from the first three added up: three amounts of 0.004 count as 0.00 each,
  // while their Total Account of 0.012 counts as 0.01.
  std::int64_t charges = 0, present = 0, past = 0, total = 0, last = 0;
  long with_balance = 0;
};

// A customer's amounts in cents as the screens show them, each taken once (none for a value
// the screens show no cents of).
struct CustomerCents {
  std::optional<std::int64_t> charges, present, past, total, last;
};

// Where the 3.00 master's layout table puts a member of the record: a row reads the few fields
// it shows straight from the record's bytes, without decoding the rest of it.
struct Place {
  std::size_t offset, width;
};
// Worked out while compiling. The walk passes over layout entries without a member, and compares
// only members of the same type, because the comparison would not compile for others. A member the
// table does not hold leaves the offset at SIZE_MAX and reaches the throw, which a constant
// evaluation cannot carry out: the build stops there instead of a row reading from a wrong place.
template <class Member>
consteval Place PlaceOf(Member member) {
  Place at{SIZE_MAX, 0};
  kCustomerLayout.ForEach([&](const auto& f) {
    if constexpr (requires { f.member; }) {
      if constexpr (std::is_same_v<std::remove_cvref_t<decltype(f.member)>, Member>) {
        if (f.member == member) at = {f.offset, codec::WidthOf(f)};
      }
    }
  });
  if (at.offset == SIZE_MAX) throw "a member the layout does not hold";
  return at;
}
using C = CustomerRecord;
constexpr Place kIdAt = PlaceOf(&C::Id), kNameAt = PlaceOf(&C::Name), kCityAt = PlaceOf(&C::City),
                kTelephoneAt = PlaceOf(&C::Telephone), kPaymentDateAt = PlaceOf(&C::PaymentDate),
                kChargesAt = PlaceOf(&C::Charges), kPresentBalanceAt = PlaceOf(&C::PresentBalance),
                kPastDueAt = PlaceOf(&C::PastDue), kLastPaymentAt = PlaceOf(&C::LastPayment);

// A customer as its row shows it: its texts as stored, and a record holding only the amounts
// and the payment date, for the rules of tools/books/meaning.h. A master before 3.00 is
// decoded whole, as UPGVELM would convert it.
struct ShownCustomer {
  // Views, not copies: into the record's bytes, or into `decoded` for an old master. They hold
  // only until the next ShowCustomer on the same object or until the bytes go away, so AddCustomer
  // copies the texts at once.
  std::string_view id, name, city, telephone;
  CustomerRecord shown;    // Charges, PresentBalance, PastDue, LastPayment and PaymentDate
  CustomerRecord decoded;  // the whole record, for a master before 3.00
};
void ShowCustomer(Layout layout, codec::Bytes b, ShownCustomer& s) {
  // Just the four amounts and the payment date are set in `shown`. A rule that reads another
  // member of the record must have it filled here first, in both branches.
  CustomerRecord& c = s.shown;
  if (layout == Layout::Old) {
    // Decoded into the caller's object and not into a local one, because the views set below point
    // into its strings.
    s.decoded = DecodeOldCustomer(b);
    const CustomerRecord& d = s.decoded;
    s.id = d.Id, s.name = d.Name, s.city = d.City, s.telephone = d.Telephone;
    c.Charges = d.Charges, c.PresentBalance = d.PresentBalance, c.PastDue = d.PastDue;
    c.LastPayment = d.LastPayment, c.PaymentDate = d.PaymentDate;
    return;
  }
  const auto text = [&](Place p) {
    return std::string_view(reinterpret_cast<const char*>(b.data()) + p.offset, p.width);
  };
  s.id = text(kIdAt), s.name = text(kNameAt), s.city = text(kCityAt), s.telephone = text(kTelephoneAt);
  c.Charges = codec::GetFloat64(b, kChargesAt.offset);
  c.PresentBalance = codec::GetFloat64(b, kPresentBalanceAt.offset);
  c.PastDue = codec::GetFloat64(b, kPastDueAt.offset);
  c.LastPayment = codec::GetFloat64(b, kLastPaymentAt.offset);
  c.PaymentDate.assign(text(kPaymentDateAt));
}

// `total` is handed in because AddCustomer also needs the unrounded value, for the order and for a
// total without cents.
CustomerCents CentsOf(const CustomerRecord& c, double total) {
  return {CentsAsShown(c.Charges), CentsAsShown(c.PresentBalance), CentsAsShown(c.PastDue),
          CentsAsShown(total), CentsAsShown(c.LastPayment)};
}

// HTML allows the end tags of td and tr to be left out, so the next cell or row closes the one
// before. `scratch` belongs to the caller, so that one string serves the rows in turn; its
// PaymentDate is the only member set here.
void CustomerRowText(HtmlOut& out, const Receivables& r, const ShownRow& row, bool month_first,
                     CustomerRecord& scratch) {
  const std::string_view texts(r.texts);
  // The texts lie one behind another, so each is found by adding up the widths before it. With
  // widths of 6, 20, 12 and 14 the Payment Date starts at row.text + 52.
  std::size_t at = row.text;
  out << "<tr>";
  for (int i = 0; i < 4; ++i) {
    out << "<td>";
    out.Field(texts.substr(at, row.width[i]));
    at += row.width[i];
  }
  for (int i = 0; i < 5; ++i) {
    out << "<td>";
    // With the bit set the number is no count of cents but the bits of a double, as AddCustomer
    // stored them, and has to be turned back before it is written.
    if (row.no_cents & (1u << i))
      out.Amount(std::bit_cast<double>(row.amount[i]));
    else
      out.Cents(row.amount[i]);
  }
  out << "<td>";
  scratch.PaymentDate.assign(texts.substr(at, row.width[4]));
  // A text that is no date of the calendar is shown as it is stored. An ISO date holds only digits
  // and hyphens, so it needs no escaping.
  const std::string iso = PaymentDateIso(scratch, month_first);
  if (iso.empty())
    out.Field(scratch.PaymentDate);
  else
    out.Raw(iso);
  out << "\n";
}

void AddCustomer(const ShownCustomer& s, Receivables& r) {
  const CustomerRecord& c = s.shown;
  const double total = TotalAccountOf(c);
  const CustomerCents cents = CentsOf(c, total);
  // Not a number compares false with everything, which would break the strict order std::sort
  // relies on, so it is ranked as minus infinity. The index is the number of rows before this one
  // is added, which is the place the row will get.
  r.order.push_back({std::isnan(total) ? -INFINITY : total, static_cast<std::uint32_t>(r.rows.size())});
  ShownRow row{{}, static_cast<std::uint32_t>(r.texts.size()), {}, 0};
  // The order here fixes what amount[i] means for CustomerRowText and the charts. `values` must
  // list the same five in the same order, or a value without cents would be stored under another's
  // column.
  const std::optional<std::int64_t>* const shown[] = {&cents.charges, &cents.present, &cents.past,
                                                      &cents.total, &cents.last};
  const double values[] = {c.Charges, c.PresentBalance, c.PastDue, total, c.LastPayment};
  for (int i = 0; i < 5; ++i) {
    if (*shown[i]) {
      row.amount[i] = **shown[i];
    } else {
      // The value is kept whole in the same eight bytes, so a row can still show an amount that
      // has no cents.
      row.amount[i] = std::bit_cast<std::int64_t>(values[i]);
      row.no_cents |= static_cast<std::uint8_t>(1u << i);
    }
  }
  std::uint8_t* width = row.width;
  for (const std::string_view text : {s.id, s.name, s.city, s.telephone, std::string_view(c.PaymentDate)}) {
    // The width is stored in one byte, so the text is cut before both are kept. A longer text with
    // a shortened width would shift the start of each text after it in the row.
    const std::string_view kept = text.substr(0, 255);
    r.texts.append(kept);
    *width++ = static_cast<std::uint8_t>(kept.size());
  }
  r.rows.push_back(row);
  // Amounts without cents add nothing here, though their rows still show them.
  r.charges += cents.charges.value_or(0);
  r.present += cents.present.value_or(0);
  r.past += cents.past.value_or(0);
  r.total += cents.total.value_or(0);
  r.last += cents.last.value_or(0);
  // Anything but zero counts, a credit of -5.00 too. A total that rounds to 0.00, or one with no
  // cents to show, does not.
  if (cents.total.value_or(0) != 0) ++r.with_balance;
}

// The records of the master from its record `first`, as they are read.
void TakeCustomers(const BookFile& f, codec::Bytes records, long first, Receivables& r) {
  // Only the call that brings record 1 reserves room, and it does so for the whole file, so that
  // later calls for the same file find the memory there.
  if (first == 1) {
    r.rows.reserve(r.rows.size() + static_cast<std::size_t>(f.records));
    r.order.reserve(r.order.size() + static_cast<std::size_t>(f.records));
    r.texts.reserve(r.texts.size() + static_cast<std::size_t>(f.records) *
                                         (kIdAt.width + kNameAt.width + kCityAt.width + kTelephoneAt.width +
                                          kPaymentDateAt.width));
  }
  ShownCustomer shown;  // one for every customer in turn
  // Bytes at the end that are short of a whole record are left out. With a record length of 100
  // and 250 bytes, the records at 0 and 100 are taken, and 200 + 100 lies beyond the end.
  for (std::size_t at = 0; at + f.record_length <= records.size(); at += f.record_length) {
    ShowCustomer(f.layout, records.subspan(at, f.record_length), shown);
    AddCustomer(shown, r);
  }
}

// Largest first: the rows stay where they are, their order is sorted.
void SortCustomers(Receivables& r) {
  // Equal totals fall back on the file's order, so no two entries rank the same and the result is
  // fixed even though std::sort is not stable.
  std::sort(r.order.begin(), r.order.end(), [](const Ranked& a, const Ranked& c) {
    return a.total != c.total ? a.total > c.total : a.row < c.row;
  });
}

// Opens the section that CustomerTable closes, so the parts have to be written in the order
// ReceivablesSection calls them.
void ReceivablesSummary(HtmlOut& out, const Receivables& r) {
  out << "<section><h2>Receivables</h2><table><tbody><tr><th scope=\"row\">Total Account, all customers</th>";
  TdCents(out, r.total);
  out << "</tr><tr><th scope=\"row\">Past Due</th>";
  TdCents(out, r.past);
  out << "</tr><tr><th scope=\"row\">Customers with a balance</th>";
  TdN(out, r.with_balance);
  out << "</tr><tr><th scope=\"row\">Customers</th>";
  TdN(out, static_cast<long long>(r.order.size()));
  out << "</tr></tbody></table>\n";
}

void ReceivablesCharts(HtmlOut& out, const Receivables& r) {
  std::vector<Bar> bars;
  // Relies on SortCustomers having run: the first entries of `order` are then the largest
  // accounts.
  for (std::size_t i = 0; i < r.order.size() && i < 20; ++i) {
    const ShownRow& c = r.rows[r.order[i].row];
    bars.push_back({FieldText(std::string_view(r.texts).substr(c.text, c.width[0])),
                    {c.CentsOr0(0), c.CentsOr0(1), c.CentsOr0(2)}});
  }
  if (bars.empty()) return;
  const std::vector<std::string> keys = {"Charges", "Present Balance", "Past Due"};
  BarChart(out, "The balance of the largest " + std::to_string(bars.size()) + " accounts", keys, bars);
  // A single bar of the sums over all customers, drawn to a scale of its own. The row "All" in the
  // table below takes the same sums, so with more than 20 customers it covers more than the rows
  // above it.
  BarChart(out, "The balance of all accounts", keys, {{"All", {r.charges, r.present, r.past}}});
  out << "<table><caption>The figures of the charts</caption>";
  Head(out, {{"Id"}, {"Charges", true}, {"Present Balance", true}, {"Past Due", true}});
  out << "<tbody>";
  for (const Bar& bar : bars) {
    out << "<tr>";
    Td(out, bar.label);
    for (const std::int64_t part : bar.parts) TdCents(out, part);
    out << "</tr>";
  }
  out << "<tr><th scope=\"row\">All</th>";
  for (const std::int64_t part : {r.charges, r.present, r.past}) TdCents(out, part);
  out << "</tr></tbody></table>\n";
}

// The customers' table: blocks of rows, each a table of its own with the same header cells
// and column widths, the last with the totals.
void CustomerTable(HtmlOut& out, const Receivables& r, bool month_first) {
  out << "<h3>Customers, largest Total Account first</h3>\n";
  std::size_t i = 0;
  CustomerRecord scratch;  // a row's Payment Date, for its meaning
  constexpr std::size_t kRowsAhead = 16, kTextsAhead = 8;
  // Runs at least once, so books without customers still get the header cells and a line of zero
  // totals. With 450 customers there are blocks of 200, 200 and 50 rows and the third holds the
  // totals; with exactly 400 the second does.
  do {
    out << "<div class=\"cv\"><table class=\"cu\">";
    Head(out, {{"Id"},
               {"Name"},
               {"City"},
               {"Telephone"},
               {"Charges", true},
               {"Present Balance", true},
               {"Past Due", true},
               {"Total Account", true},
               {"Last Payment", true},
               {"Payment Date"}});
    out << "<tbody>\n";
    const std::size_t end = std::min(r.order.size(), i + kRowsPerBlock);
    for (; i < end; ++i) {
      // The rows are kept in the file's order and written in another: a row's amounts and then
      // its texts are asked of memory some rows before they are written, so that writing them
      // does not wait for them. (In a routine of its own, the compiler takes the asking for a
      // routine that does nothing and leaves it out.)
      if (i + kRowsAhead < r.order.size()) __builtin_prefetch(&r.rows[r.order[i + kRowsAhead].row]);
      // Finding the texts means reading the row first. This look ahead is therefore the shorter
      // one: the row itself was asked for eight rows earlier.
      if (i + kTextsAhead < r.order.size()) {
        const char* const texts = r.texts.data() + r.rows[r.order[i + kTextsAhead].row].text;
        __builtin_prefetch(texts);
        __builtin_prefetch(texts + 64);
      }
      CustomerRowText(out, r, r.rows[r.order[i].row], month_first, scratch);
    }
    out << "</tbody>";
    if (i == r.order.size()) {
      out << "<tfoot><tr><th scope=\"row\" colspan=\"4\">Totals</th>";
      for (const std::int64_t sum : {r.charges, r.present, r.past, r.total, r.last}) TdCents(out, sum);
      out << "<td></td></tr></tfoot>";
    }
    out << "</table></div>\n";
  } while (i < r.order.size());
  out << "</section>\n";
}

PageTotals ReceivablesSection(HtmlOut& out, const CompanyBooks& b, const Receivables& r) {
  ReceivablesSummary(out, r);
  ReceivablesCharts(out, r);
  CustomerTable(out, r, MonthFirst(b.system.sys));
  // The same figures the page shows, handed on for the company's line in the index.
  return {static_cast<long>(r.order.size()), r.total, r.past};
}

// The transaction files, one table each, and the month by month chart over them all.
using SummaryNames = std::map<int, std::string>;
using Months = std::map<int, std::int64_t[2]>;  // 198802 -> charges, payments
struct Sums {
  // The counts overlap: one record can be posted, billed and deleted at once and is then in all of
  // them, so they need not add up to `count`.
  long count = 0, posted = 0, billed = 0, deleted = 0;
  std::int64_t amount = 0, posted_c = 0, billed_c = 0, deleted_c = 0;
};

SummaryNames SummaryNamesOf(const CompanyBooks& b) {
  SummaryNames names;
  for (const BookFile& f : b.files) {
    if (f.kind != FileKind::SummaryCategories || f.missing) continue;
    // A category's number is the place of its record in the file, counted from 1.
    for (long n = 1; n <= f.records; ++n)
      names[static_cast<int>(n)] = FieldText(SummaryCategoryAt(f, n).SummaryName);
  }
  return names;
}
std::string CategoryText(int category, const SummaryNames& names) {
  // A category numbered 7 and named PARTS gives "7 PARTS"; a number that has no record in the
  // names file is written alone.
  const auto name = names.find(category);
  return std::to_string(category) + (name != names.end() ? " " + name->second : "");
}

// The records of a transaction file, as they are read.
void TakeTransactions(const BookFile& f, codec::Bytes records, std::map<int, Sums>& per, Months& months) {
  for (std::size_t at = 0; at + f.record_length <= records.size(); at += f.record_length) {
    const codec::Bytes bytes = records.subspan(at, f.record_length);
    const TransactionRecord t =
        f.layout == Layout::Old ? DecodeOldTransaction(bytes) : DecodeTransaction(bytes);
    // Entry 0 gathers the records whose stored category gives no number, together with those that
    // round to 0; TransactionFileTable writes it as "none".
    const int cat = CategoryNumber(t.SummaryCategory).value_or(0);
    Sums& s = per[cat];
    const std::int64_t cents = CentsOr0(t.Amount);
    // Each record counts in these two figures, a deleted one as well.
    ++s.count;
    s.amount += cents;
    if (IsPosted(t)) ++s.posted, s.posted_c += cents;
    if (IsBilledAsRead(t)) ++s.billed, s.billed_c += cents;
    const bool deleted = IsDeletedAsRead(t);
    if (deleted) ++s.deleted, s.deleted_c += cents;
    const std::string_view role = SummaryCategoryRole(cat);
    // The months leave out deleted records, sales tax, applied credits and numbers outside 1 to
    // 23, so the chart's figures need not match the amounts in the files' tables.
    if (deleted || (role != "payment" && role != "charge")) continue;
    const std::string iso = TransactionDateIso(t);  // YYYY-MM-DD
    // A Date that is no date of the calendar gives an empty text. Such a record stays in its
    // file's table but belongs to no month.
    if (iso.size() != 10) continue;
    int month = 0;
    // The digits of year and month are read as one number: 1988-02-17 gives 198802. As the map's
    // key it puts the months in order of time, across years too.
    for (const char c : iso.substr(0, 4) + iso.substr(5, 2)) month = month * 10 + (c - '0');
    // A month met for the first time starts with both sums at zero, because the map
    // value-initialises a new entry.
    months[month][role == "charge" ? 0 : 1] += cents;
  }
}

void TransactionFileTable(HtmlOut& out, const BookFile& f, const std::map<int, Sums>& per,
                          const SummaryNames& names) {
  out << "<h3>";
  out.Text(f.name) << ": ";
  out.Number(f.records) << " records</h3><table>";
  Head(out, {{"Summary category"},
             {"Records", true},
             {"Amount", true},
             {"Posted", true},
             {"Posted amount", true},
             {"Billed", true},
             {"Billed amount", true},
             {"Deleted", true},
             {"Deleted amount", true}});
  out << "<tbody>";
  for (const auto& [cat, s] : per) {
    out << "<tr>";
    // Any number other than 0 gets a row of its own, also one outside the categories the books
    // name; the map gives the rows in ascending order.
    Td(out, cat ? CategoryText(cat, names) : "none");
    TdN(out, s.count);
    TdCents(out, s.amount);
    TdN(out, s.posted);
    TdCents(out, s.posted_c);
    TdN(out, s.billed);
    TdCents(out, s.billed_c);
    TdN(out, s.deleted);
    TdCents(out, s.deleted_c);
    out << "</tr>";
  }
  out << "</tbody></table>\n";
}

void MonthsChart(HtmlOut& out, const Months& months) {
  if (months.empty()) return;
  std::vector<Bar> bars;
  for (const auto& [month, sums] : months) {
    char label[16];
    // Undoes the key made in TakeTransactions: 198802 / 100 is 1988 and 198802 % 100 is 2, written
    // as 1988-02. A month without charges or payments has no entry and so no bar, which means
    // neighbouring bars may lie more than a month apart.
    std::snprintf(label, sizeof label, "%04d-%02d", month / 100, month % 100);
    bars.push_back({label, {sums[0], sums[1]}});
  }
  BarChart(out, "Charges and payments month by month, all transaction files", {"Charges", "Payments"}, bars);
  out << "<table><caption>The figures of the chart</caption>";
  Head(out, {{"Month"}, {"Charges", true}, {"Payments", true}});
  out << "<tbody>";
  for (const Bar& bar : bars) {
    out << "<tr>";
    Td(out, bar.label);
    TdCents(out, bar.parts[0]);
    TdCents(out, bar.parts[1]);
    out << "</tr>";
  }
  out << "</tbody></table>\n";
}

void YearToDate(HtmlOut& out, const CompanyBooks& b, const SummaryNames& names) {
  for (const BookFile& f : b.files) {
    // Only the first record of the file is used, so a file without records has to be passed over
    // here.
    if (f.kind != FileKind::YtdSummary || f.missing || f.records == 0) continue;
    const YtdSummaryRecord y = YtdSummaryAt(f, 1);
    out << "<h3>Year to date (";
    out.Text(f.name) << ")</h3><table>";
    Head(out, {{"Summary category"}, {"Year to date", true}});
    out << "<tbody>";
    // The old layout ends at category 22, so category 23 gets no line for it. Categories count
    // from 1 and the array from 0, hence the i - 1 below.
    const int totals = f.layout == Layout::Old ? 22 : 23;
    for (int i = 1; i <= totals; ++i) {
      out << "<tr>";
      Td(out, CategoryText(i, names));
      TdAmount(out, y.YtdTotal[static_cast<std::size_t>(i - 1)]);
      out << "</tr>";
    }
    out << "</tbody></table>\n";
  }
}

void TransactionCategories(HtmlOut& out, const CompanyBooks& b) {
  for (const BookFile& f : b.files) {
    if (f.kind != FileKind::TransCategories || f.missing) continue;
    out << "<h3>Transaction categories</h3><table>";
    Head(out, {{"Record", true}, {"Name"}, {"Count", true}, {"Total", true}, {"Second total", true}});
    out << "<tbody>";
    for (long n = 1; n <= f.records; ++n) {
      const TransCategoryRecord c = TransCategoryAt(f, n);
      out << "<tr>";
      TdN(out, n);
      TdField(out, c.CategoryName);
      out << "<td class=\"n\">";
      out.Text(NumberText(c.CategoryCount)) << "</td>";
      TdAmount(out, c.CategoryTotal);
      TdAmount(out, c.CategoryAuxTotal);
      out << "</tr>";
    }
    out << "</tbody></table>\n";
  }
}

}  // namespace

// One company's figures, filled record by record through TakeRecords. ReadReportBooks fills one
// while the books are read; WriteCompanyPage fills its own when it is given none.
struct PageSums {
  Receivables customers;
  Months months;
  std::map<std::string, std::map<int, Sums>> per_file;  // by the file's name as the programs give it
};

namespace {

// May be called several times for one file: the sums are added to, and a transaction file's entry
// in per_file is made by its first call. Files of other kinds are ignored.
void TakeRecords(const BookFile& f, codec::Bytes records, long first, PageSums& sums) {
  if (f.kind == FileKind::Customers) TakeCustomers(f, records, first, sums.customers);
  if (f.kind == FileKind::Transactions) TakeTransactions(f, records, sums.per_file[f.dos], sums.months);
}

void TransactionsSection(HtmlOut& out, const CompanyBooks& b, const PageSums& sums) {
  const SummaryNames names = SummaryNamesOf(b);
  out << "<section><h2>Transactions</h2>";
  MonthsChart(out, sums.months);
  for (const BookFile& f : b.files) {
    if (f.kind != FileKind::Transactions || f.missing) continue;
    const auto per = sums.per_file.find(f.dos);
    // `sums` is const, so the entry is looked up and not made. A file from which no records were
    // taken has none and gets a table with only its header cells.
    TransactionFileTable(out, f, per != sums.per_file.end() ? per->second : std::map<int, Sums>{}, names);
  }
  YearToDate(out, b, names);
  TransactionCategories(out, b);
  out << "</section>\n";
}

// The audit trail's changes, as velm-check --history tells them; nothing without a trail.
void HistorySection(HtmlOut& out, const CompanyBooks& b) {
  // A broken chain is reported even when there are no changes to list.
  if (b.history.empty() && b.trail_broken.empty()) return;
  out << "<section><h2>History</h2>";
  if (!b.trail_broken.empty()) {
    out << "<p class=\"error\">The audit trail's chain breaks: ";
    out.Text(b.trail_broken) << "</p>";
  }
  out << "<ol>";
  for (const std::string& line : b.history) {
    out << "<li>";
    out.Text(line) << "</li>";
  }
  out << "</ol></section>\n";
}

}  // namespace

std::string HtmlText(std::string_view utf8) {
  HtmlOut out;
  out.Text(utf8);
  return out.Take();
}

// Has to name the same kinds that TakeRecords handles, or records would be handed over and
// dropped.
bool StreamsForPage(FileKind kind) { return kind == FileKind::Customers || kind == FileKind::Transactions; }

ReportBooks ReadReportBooks(HostDosFiles& host, RunTimeErrors& errors, const std::string& company_dir,
                            const std::string& label, double wait_seconds) {
  ReportBooks r;
  r.sums = std::make_shared<PageSums>();
  PageSums& sums = *r.sums;
  // The records go straight into `sums` as they arrive. The object is held by r.sums, so the
  // figures stay valid after this function has returned.
  const RecordStream stream{StreamsForPage, [&sums](const BookFile& f, codec::Bytes records, long first) {
                              TakeRecords(f, records, first, sums);
                            }};
  r.books = ReadCompanyBooks(host, errors, company_dir, label, wait_seconds, &stream);
  // Sorted once, after the reading has ended, because a record read later could belong anywhere in
  // the order. WriteCompanyPage takes streamed sums as already sorted.
  SortCustomers(sums.customers);
  return r;
}

PageTotals WriteCompanyPage(HtmlOut& out, const CompanyBooks& b, const PageFacts& f,
                            const PageSums* streamed) {
  // Books read whole give their customers and transactions here.
  PageSums held;
  // Each file's bytes are handed over in one run from record 1, by the same routine that takes
  // streamed records, and the customers are then sorted here, since ReadReportBooks had no part in
  // it.
  if (!streamed && b.read) {
    for (const BookFile& file : b.files) {
      if (StreamsForPage(file.kind) && !file.missing && !file.bytes.empty())
        TakeRecords(file, {reinterpret_cast<const unsigned char*>(file.bytes.data()), file.bytes.size()}, 1,
                    held);
    }
    SortCustomers(held.customers);
  }
  const PageSums& sums = streamed ? *streamed : held;
  Begin(out, b.system.read ? FieldText(b.system.sys.CompanyName) : f.path);
  HeadSection(out, b, f);
  if (!b.read) {
    out << "<p class=\"error\">The books could not be read: ";
    out.Text(b.why) << "</p>\n";
  }
  HealthSection(out, b.report);
  // For books that could not be read the totals keep their initial values, and the page ends after
  // the health section.
  PageTotals totals;
  if (b.read) {
    totals = ReceivablesSection(out, b, sums.customers);
    TransactionsSection(out, b, sums);
    HistorySection(out, b);
  }
  out << "</body></html>\n";
  return totals;
}

std::string CompanyPage(const CompanyBooks& b, const PageFacts& f) {
  HtmlOut out;
  WriteCompanyPage(out, b, f);
  return out.Take();
}

IndexRow IndexRowOf(const CompanyBooks& b, const PageTotals& totals, const std::string& path,
                    const std::string& page) {
  // The name and the layout stay empty when the system file was not read; the path and the link to
  // the page are filled in either way.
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
  r.customers = totals.customers;
  r.receivables_cents = totals.receivables_cents;
  r.past_due_cents = totals.past_due_cents;
  return r;
}

namespace {

// Sorting by a column, for a reader with scripts; the page reads the same without, and the
// script does nothing until a head is clicked.
constexpr char kSortScript[] = R"(<script>
document.querySelector('#companies thead').addEventListener('click', function(e) {
  var th = e.target.closest('th');
  if (!th) return;
  var i = th.cellIndex;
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
</script>
)";

// The cells must follow the order of the header cells in the constructor, because the script sorts
// by a cell's place in its row.
void IndexLine(HtmlOut& out, const IndexRow& r) {
  out << "<tr><td><a href=\"";
  out.Text(r.page) << "\">";
  out.Text(VisibleUtf8(r.path)) << "</a></td>";
  Td(out, r.business_name);
  Td(out, r.layout);
  TdN(out, r.customers);
  TdCents(out, r.receivables_cents);
  TdCents(out, r.past_due_cents);
  TdN(out, r.errors);
  TdN(out, r.warnings);
  out << "</tr>";
}

}  // namespace

// The index is written as the companies come: the constructor leaves the table's body open, each
// Add writes one row into it, and End closes it, so End has to come once, after the last Add.
// `out` is kept by reference and must outlive the writer.
IndexWriter::IndexWriter(HtmlOut& out, const PageFacts& f) : out_(out) {
  Begin(out, "The companies of " + f.path);
  out << "<header><h1>The companies of ";
  out.Text(VisibleUtf8(f.path)) << "</h1><dl><dt>Report made</dt><dd>";
  out.Text(f.made_at) << "</dd><dt>Made by</dt><dd>velm-report ";
  out.Text(f.version) << "</dd></dl></header>";
  out << "<table id=\"companies\">";
  // The class that `number` sets also steers the script: a column without it is sorted as text,
  // which would put 10 before 9. The first click on a head sorts downwards, the next one upwards.
  Head(out, {{"Company"},
             {"Business name"},
             {"Layout"},
             {"Customers", true},
             {"Receivables", true},
             {"Past due", true},
             {"Errors", true},
             {"Warnings", true}});
  out << "<tbody>";
}

void IndexWriter::Add(const IndexRow& r) {
  IndexLine(out_, r);
  // A company that could not be read is counted as well and has its row; the figures it brings are
  // added like those of the others.
  ++companies_;
  all_.customers += r.customers;
  all_.receivables_cents += r.receivables_cents;
  all_.past_due_cents += r.past_due_cents;
  all_.errors += r.errors;
  all_.warnings += r.warnings;
  if (r.read) return;
  // The table is still being written to out_, so the line is made in a writer of its own and kept
  // until End. It is finished HTML by then, with its texts already escaped, and goes out as it
  // stands.
  HtmlOut line;
  line << "<li>";
  line.Text(VisibleUtf8(r.path)) << ": ";
  line.Text(r.why) << "</li>";
  not_read_ += line.Written();
}

void IndexWriter::End() {
  // The label spans the three text columns, so the sums stand under their own. The totals lie in
  // the foot, which the script does not touch: it moves only the rows of the body.
  out_ << "</tbody><tfoot><tr><th scope=\"row\" colspan=\"3\">Totals, ";
  out_.Number(companies_) << " companies</th>";
  TdN(out_, all_.customers);
  TdCents(out_, all_.receivables_cents);
  TdCents(out_, all_.past_due_cents);
  TdN(out_, all_.errors);
  TdN(out_, all_.warnings);
  out_ << "</tr></tfoot></table>\n";
  if (!not_read_.empty()) out_ << "<h2>Companies that could not be read</h2><ul>" << not_read_ << "</ul>\n";
  // The script looks for the table as soon as it runs, so it has to come after it in the page.
  out_ << kSortScript << "</body></html>\n";
}

}  // namespace velm::books
