// The opening of a data file for velm-check: the file opened and measured, its layout decided
// by its first records (and UPGVELM's rule beside it), its size and its record count told.
#include <algorithm>
#include <span>
#include <utility>

#include "datafiles/layout_check.h"
#include "datafiles/partial_record.h"
#include "datafiles/record_count.h"
#include "tools/books/check_context.h"

namespace velm::books::check {
namespace {

// The first bytes of an open file, read in one call, answering the reads that fall in them;
// other reads go to the file. A file's layout is told by its first records read one by one,
// and the file itself would read ahead a quarter of a megabyte for them.
class FirstBytes final : public DosFile {
 public:
  FirstBytes(DosFile& file, std::size_t most) : file_(file), bytes_(most) {
    bytes_.resize(most == 0 ? 0 : file.ReadRecord(1, bytes_));
  }
  std::int64_t Length() override { return file_.Length(); }
  std::size_t ReadRecord(long n, std::span<unsigned char> record) override {
    const std::size_t at = static_cast<std::size_t>(n - 1) * record.size();
    if (n < 1 || record.empty() || at + record.size() > bytes_.size()) return file_.ReadRecord(n, record);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at), record.size(), record.begin());
    return record.size();
  }
  bool WriteRecord(long n, std::span<const unsigned char> record) override {
    return file_.WriteRecord(n, record);
  }
  bool Flush() override { return file_.Flush(); }
  bool Close() override { return true; }  // the file stays open

 private:
  DosFile& file_;
  std::vector<unsigned char> bytes_;
};

// What the programs that read a file of this kind and layout do with its partial last record
// (counted as record `n`), each as the rule it decides by says.
std::string PartialRecordMeans(FileKind kind, Layout layout, long n) {
  std::vector<std::pair<Program, const char*>> readers;
  if (layout == Layout::Old) {
    if (kind == FileKind::Customers || kind == FileKind::TransCategories || kind == FileKind::Transactions) {
      readers.push_back({Program::Upgvelm, "UPGVELM"});
    }
  } else if (kind == FileKind::Transactions || kind == FileKind::TransCategories) {
    readers.push_back({Program::Unpost, "UNPOST"});
  } else if (kind == FileKind::Customers) {
    readers.push_back({Program::Unpost, "UNPOST"});
    readers.push_back({Program::Acctpurg, "ACCTPURG"});
  }
  std::string means = "the programs count it as record " + std::to_string(n);
  for (std::size_t i = 0; i < readers.size(); ++i) {
    means += i == 0 ? ": " : "; ";
    means += readers[i].second;
    means += PartialRecordUseOf(readers[i].first) == PartialRecordUse::Refused
                 ? " refuses it as a record that cannot be read"
                 : " reads its missing bytes as blanks";
  }
  return means;
}

}  // namespace

std::optional<CompanyCheck::Opened> CompanyCheck::Open(const std::string& name, FileKind kind,
                                                       Severity missing, const char* missing_means) {
  std::optional<Opened> o = OpenForReading(name, missing, missing_means);
  if (!o) return o;
  const std::size_t sample = static_cast<std::size_t>(kLayoutSampleRecords) *
                             std::max(RecordLength(kind, Layout::Old), RecordLength(kind, Layout::Current));
  FirstBytes first(*o->file, static_cast<std::size_t>(
                                 std::min<std::int64_t>(o->length, static_cast<std::int64_t>(sample))));
  TellLayout(name, kind, first, *o);
  TellSize(name, kind, first, *o);
  return o;
}

std::optional<CompanyCheck::Opened> CompanyCheck::OpenForReading(const std::string& name, Severity missing,
                                                                 const char* missing_means,
                                                                 const char* unreadable_means) {
  if (files.CheckName(name)) return std::nullopt;  // two host files answer to it
  if (files.Exists(name).Missing()) {
    Add(missing, "missing", name, 0, "", "the file is not there", missing_means);
    return std::nullopt;
  }
  const long before = errors.Count();
  Opened o;
  o.file = files.Open(name, OpenMode::RandomReadOnly);
  if (o.file) o.length = o.file->Length();
  if (!o.file || o.length < 0 || errors.Count() != before) {
    Add(Severity::Error, "unreadable", name, 0, "", "the file cannot be read: " + errors.Last().what,
        unreadable_means);
    return std::nullopt;
  }
  report.FileChecked();
  return o;
}

void CompanyCheck::TellLayout(const std::string& name, FileKind kind, DosFile& first, Opened& o) {
  const LayoutDecision decision = DecideLayout(kind, first, o.length);
  o.layout = decision.layout;
  if (decision.conflict) LayoutConflict(name, decision, o.length);
  if (decision.upgvelm_refuses) {
    Add(Severity::Error, "upgvelm-refuses", name, 0, "",
        "its records are in the 3.00 layout, but its size (" + std::to_string(o.length) +
            " bytes) is not a whole number of them, which by size alone would be a file before 3.00",
        "UPGVELM refuses to convert it and leaves it as it is");
  }
}

void CompanyCheck::TellSize(const std::string& name, FileKind kind, DosFile& first, Opened& o) {
  const std::size_t record_length = RecordLength(kind, o.layout);
  const auto len = static_cast<std::size_t>(o.length);
  const long whole = static_cast<long>(len / record_length);
  o.count = RecordCount(o.length, record_length);
  const std::string records =
      Count(whole, "record", "records") + " of " + std::to_string(record_length) + " bytes";
  if (o.layout == Layout::Unclear && o.length > 0) {
    // What UNPOST and ACCTPURG do with it, by the rule they read it by.
    const bool read_as_current =
        LayoutTheProgramsFind(kind, o.length, [&](const LayoutViews& views) {
          return JudgeLayout(first, o.length, views);
        }) == LayoutProgramsFind::Current;
    Add(Severity::Warning, "layout-unclear", name, 0, "",
        (whole == 0 ? std::string("no whole record to tell its layout by")
                    : std::string("as many of its records fit the layout before 3.00 as the 3.00 one")) +
            " (" + std::to_string(o.length) + " bytes)",
        std::string("UPGVELM cannot tell whether it needs converting; ") +
            (read_as_current ? "the other programs read it as 3.00 records"
                             : "UNPOST and ACCTPURG refuse to read it, and say so"));
  } else {
    Add(Severity::Note, "layout", name, 0, "",
        o.length == 0 ? std::string("an empty file") : LayoutName(o.layout) + ", " + records, "");
  }
  if (o.layout != Layout::Unclear && o.length > 0) layouts[name] = o.layout;
  if (const std::size_t rest = len % record_length; rest != 0 && o.layout != Layout::Unclear) {
    Add(Severity::Warning, "partial-record", name, whole + 1, "",
        "the last " + Count(static_cast<long>(rest), "byte is", "bytes are") + " only part of a record",
        o.count > whole
            ? PartialRecordMeans(kind, o.layout, o.count)
            : std::string("the programs do not count it, and a file rebuilt from this one leaves it out"));
  }
  if (o.count > kMostRecords) {
    Add(Severity::Error, "too-many-records", name, 0, "",
        "it holds " + std::to_string(o.count) + " records, more than the 32,767 a record number can reach",
        "the programs refuse the file or cannot reach the records past 32,767");
  }
}

}  // namespace velm::books::check
