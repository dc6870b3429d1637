// The report of velm-check: the summary line, then the findings file by file.
#include "tools/books/findings.h"

#include <algorithm>

#include "tools/books/text_out.h"

namespace velm::books {

// Collects findings and turns them into the text or JSON report. Add counts each finding, keeps
// the first few of a kind and tallies the rest; Text and Json both take their findings from
// Ordered and their totals from the counters, so the totals include findings that are not listed.
// File names are stored as the DOS bytes and become UTF-8 only when a report is written, while the
// free texts are converted on the way in.
const char* SeverityName(Severity s) {
  switch (s) {
    case Severity::Note: return "note";
    case Severity::Warning: return "warning";
    case Severity::Error: return "error";
  }
  return "?";
}

void Report::Add(Finding f) {
  // What a finding says may name host paths, whose bytes need not be UTF-8.
  f.what = VisibleUtf8(f.what);
  f.means = VisibleUtf8(f.means);
  // Counted before the cap below, so the exit status and the totals do not depend on what is kept.
  // The severity is the index, which ties the enum's order to counts_.
  ++counts_[static_cast<int>(f.severity)];
  if (std::find(file_order_.begin(), file_order_.end(), f.file) == file_order_.end())
    file_order_.push_back(f.file);
  const auto kind = std::make_pair(f.file, f.code);
  // With a cap of 10, the eleventh finding of a kind is the first to be left out: 13 of them give
  // 10 kept and an unlisted count of 3.
  if (++per_kind_[kind] > kKeptPerKind) {
    ++unlisted_[kind];
    return;
  }
  findings_.push_back(std::move(f));
}

bool Report::Has(const std::string& file, const std::string& code) const {
  // Add makes the entry on the first finding of a kind, so its presence is enough.
  return per_kind_.count(std::make_pair(file, code)) > 0;
}

// The pointers lead into findings_, and a later Add may move its elements, so use the result
// before adding more.
std::vector<const Finding*> Report::Ordered() const {
  std::vector<const Finding*> out;
  std::vector<std::string> files = file_order_;
  // The company as a whole comes first.
  std::stable_partition(files.begin(), files.end(), [](const std::string& f) { return f.empty(); });
  for (const auto& file : files) {
    for (const auto& f : findings_) {
      if (f.file == file) out.push_back(&f);
    }
  }
  return out;
}

namespace {

std::string Plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Gives "record 3, Zip", either part alone, or nothing for a finding about a whole file.
std::string Place(const Finding& f) {
  std::string place;
  if (f.record > 0) place = "record " + std::to_string(f.record);
  if (!f.field.empty()) place += (place.empty() ? "" : ", ") + f.field;
  return place;
}

}  // namespace

std::string Report::Text(const std::string& dir) const {
  std::string out = "velm-check " + VisibleUtf8(dir) + ": " + Plural(files_checked_, "file", "files") +
                    " checked, " +
                    Plural(Count(Severity::Error), "error", "errors") + ", " +
                    Plural(Count(Severity::Warning), "warning", "warnings") + "\n";
  const auto ordered = Ordered();
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const Finding& f = *ordered[i];
    if (i == 0 || ordered[i - 1]->file != f.file) {
      out += "\n" + (f.file.empty() ? std::string("The company") : Utf8FromCp437(f.file)) + "\n";
    }
    const std::string place = Place(f);
    out += std::string("  ") + SeverityName(f.severity) + ": " + (place.empty() ? "" : place + ": ") +
           f.what + " [" + f.code + "]\n";
    if (!f.means.empty()) out += "      " + f.means + "\n";
    // After a file's last finding come its leftover counts. A kind has leftovers only once ten of
    // it are kept, so a file with leftovers is sure to reach this point.
    if (i + 1 == ordered.size() || ordered[i + 1]->file != f.file) {
      for (const auto& [kind, n] : unlisted_) {
        if (kind.first == f.file) {
          out += "  ... and " + Plural(n, "more finding", "more findings") + " [" + kind.second + "]\n";
        }
      }
    }
  }
  return out;
}

std::string Report::Json(const std::string& dir) const {
  std::string out = "{\n  \"directory\": " + JsonString(dir) +
                    ",\n  \"files_checked\": " + std::to_string(files_checked_) +
                    ",\n  \"errors\": " + std::to_string(Count(Severity::Error)) +
                    ",\n  \"warnings\": " + std::to_string(Count(Severity::Warning)) +
                    ",\n  \"notes\": " + std::to_string(Count(Severity::Note)) + ",\n  \"findings\": [";
  const auto ordered = Ordered();
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    const Finding& f = *ordered[i];
    out += i ? ",\n    {" : "\n    {";
    out += "\"severity\": " + JsonString(SeverityName(f.severity));
    out += ", \"code\": " + JsonString(f.code);
    out += ", \"file\": " + JsonString(Utf8FromCp437(f.file));
    // Record 0 and an empty field name mean "not one in particular", which JSON shows as null.
    out += ", \"record\": " + (f.record > 0 ? std::to_string(f.record) : std::string("null"));
    out += ", \"field\": " + (f.field.empty() ? std::string("null") : JsonString(f.field));
    out += ", \"what\": " + JsonString(f.what);
    out += ", \"means\": " + JsonString(f.means) + "}";
  }
  // An empty list closes on the same line as "[]"; otherwise the bracket gets a line of its own.
  out += ordered.empty() ? "],\n" : "\n  ],\n";
  out += "  \"unlisted\": [";
  bool first = true;
  for (const auto& [kind, n] : unlisted_) {
    out += first ? "\n    {" : ",\n    {";
    first = false;
    out += "\"file\": " + JsonString(Utf8FromCp437(kind.first)) + ", \"code\": " + JsonString(kind.second) +
           ", \"count\": " + std::to_string(n) + "}";
  }
  out += first ? "]\n}\n" : "\n  ]\n}\n";
  return out;
}

}  // namespace velm::books
