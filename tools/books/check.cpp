// The checks of velm-check, file by file: the system file and its data path, the customer
// master, the category files, the year-to-date summary, every transaction file and its ".BSM",
// each in the layout UPGVELM would take it for, the company's layouts together, and what
// interrupted runs left behind. A record of a file before 3.00 is looked at as the 3.00 record
// UPGVELM makes of it.
#include "tools/books/check.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "datafiles/audit_trail.h"
#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/layout_check.h"
#include "datafiles/layout_rules.h"
#include "datafiles/old_layouts.h"
#include "datafiles/partial_record.h"
#include "datafiles/record_count.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"
#include "datafiles/unpost_takes.h"
#include "datafiles/unpost_journal.h"
#include "datafiles/work_names.h"
#include "datafiles/ytd_summary.h"
#include "platform/dos_names.h"
#include "platform/durable_replace.h"
#include "tools/books/fields.h"
#include "tools/books/history.h"
#include "tools/books/key_set.h"
#include "tools/books/layouts.h"
#include "tools/books/text_out.h"

namespace velm::books {
namespace {

// Whether a data file of that DOS name stands in a listing of upper-case host names: under its
// own name or as DOS cut it to 8.3, as the file layer finds it.
bool Listed(const std::set<std::string>& upper_names, std::string_view dos_name) {
  const std::string_view part = NamePart(dos_name);
  return upper_names.count(FoldDosCase(std::string(part))) != 0 ||
         upper_names.count(FoldDosCase(CutToDosName(part))) != 0;
}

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

std::string Quoted(std::string_view stored) { return "\"" + FieldText(stored) + "\""; }
std::string Count(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string KeyText(const PackedKey& key) { return "\"" + Utf8FromCp437(key.Bytes()) + "\""; }

// Records that were read at once: the record numbered `first + i` is Record(i), i below `size`.
struct Chunk {
  const unsigned char* data;
  std::size_t length;
  long first, size;
  codec::Bytes Record(long i) const {
    return codec::Bytes(data + static_cast<std::size_t>(i) * length, length);
  }
};

// Records 1 to `count` of an open file, read many at a time (one call of the file layer for
// 64 KiB of records, which it reads straight into `chunk`) and handed to `fn` a chunk at a
// time; what a record lacks at the end of the file reads as `blank` does. One `chunk` serves
// every file, so that its memory is asked of the system once.
template <class Fn>
void ForEachChunk(DosFile& file, codec::Bytes blank, long count, std::vector<unsigned char>& chunk, Fn&& fn) {
  const std::size_t length = blank.size();
  const auto kChunk = static_cast<long>((64 * 1024 + length - 1) / length);
  chunk.resize(static_cast<std::size_t>(kChunk) * length);
  for (long first = 1; first <= count; first += kChunk) {
    const std::size_t got = file.ReadRecord((first - 1) / kChunk + 1, chunk);
    const long in_chunk = std::min(kChunk, count - first + 1);
    for (long i = 0; i < in_chunk; ++i) {
      const std::size_t at = static_cast<std::size_t>(i) * length;
      if (at + length > got) {
        const std::size_t have = got > at ? got - at : 0;
        std::copy(blank.begin() + static_cast<std::ptrdiff_t>(have), blank.end(), chunk.data() + at + have);
      }
    }
    fn(Chunk{chunk.data(), length, first, in_chunk});
  }
}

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

// The numbers of a record, by their places: a number is not finite exactly when its exponent
// bits are all ones, so the bits are looked at where they stand and only a number that fails
// is decoded.
struct NumberPlaces {
  explicit NumberPlaces(const std::vector<FieldPlace>& places) {
    for (const auto& p : places) {
      if (p.kind == FieldPlace::Float64) wide.push_back(&p);
      if (p.kind == FieldPlace::Float32) narrow.push_back(&p);
    }
  }
  std::vector<const FieldPlace*> wide, narrow;
};

// What the check has learned so far, for the checks that look at more than one file.
class Checker {
 public:
  Checker(DosFiles& files, BooksClaims& claims, RunTimeErrors& errors, const BooksHolder* under_way)
      : files_(files), claims_(claims), errors_(errors), under_way_(under_way) {}

  Report Run();

 private:
  // An open data file, its layout and the count of records the programs see.
  struct Opened {
    std::unique_ptr<DosFile> file;
    std::int64_t length = 0;
    Layout layout = Layout::Current;
    long count = 0;
  };

  void Add(Severity s, const char* code, const std::string& file, long record, const std::string& field,
           std::string what, std::string means) {
    report_.Add(Finding{s, code, file, record, field, std::move(what), std::move(means)});
  }
  // A finding when reading the file raised a run-time error since `before`.
  void ReadToTheEnd(const std::string& name, long before) {
    if (errors_.Count() == before) return;
    Add(Severity::Error, "unreadable", name, 0, "",
        "the file could not be read to its end: " + errors_.Last().what,
        "the programs cannot read all of its records");
  }

  // Opens a data file for reading, decides its layout and looks at its size. Nothing when the
  // file is missing (a finding of `missing` severity), unreadable, or one of two host files
  // (told among the names that differ only in case).
  std::optional<Opened> Open(const std::string& name, FileKind kind, Severity missing,
                             const char* missing_means);
  // The file's records are in one layout and UPGVELM would take it for the other.
  void LayoutConflict(const std::string& name, const LayoutDecision& d, std::int64_t length) {
    const std::string size = std::to_string(length) + " bytes";
    if (d.layout == Layout::Current) {
      Add(Severity::Error, "layout-conflict", name, 0, "",
          "its records are in the 3.00 layout, but by its size (" + size +
              ") UPGVELM would take it for a file "
              "before 3.00",
          "converting it would garble it: do not run UPGVELM's step on it as it is");
    } else {
      Add(Severity::Error, "layout-conflict", name, 0, "",
          "its records are in the layout before 3.00, but by its size (" + size +
              ") UPGVELM takes it for one "
              "already converted",
          "UPGVELM leaves it as it is, and UNPOST and ACCTPURG would read its old records as 3.00 ones");
    }
  }
  bool CheckSystemFile();
  bool CheckDataPath();
  // `consequence` says what becomes of a number that is none; the package's loss of totals by default.
  void CheckNumber(double value, const char* field, const std::string& name, long n,
                   const char* consequence = nullptr);
  template <class Record>
  void CheckNumbers(const Record& rec, FieldList<Record> fields, const std::string& name, long n);
  // `amounts` stands for the consequence of a transaction's Amount, SalesTax or AuxAmount that is none.
  void CheckNumbers(codec::Bytes rec, const NumberPlaces& numbers, const std::string& name, long n,
                    const char* amounts = nullptr);
  void CheckMaster();
  void CheckTransCategories();
  void CheckSummaryCategories();
  void CheckYtdSummary(const std::string& name, FileKind kind, Severity missing);
  void CheckTransactionFile(const std::string& name);
  bool KnownCustomer(codec::Bytes t) const;
  void KnownCustomers(const Chunk& c, std::vector<PackedKey>& keys, std::vector<bool>& known) const;
  void CheckTransaction(codec::Bytes t, const std::string& name, long n, bool known_customer,
                        std::size_t held = kTransactionRecordLength);
  void CheckLayouts();
  void CheckJournal(const std::set<std::string>& data);
  // A journal file's bytes, read whole (none past the longest journal); nothing when it cannot
  // be read.
  std::optional<RecordBytes> JournalBytes(const std::string& name);
  void CheckLeftovers();
  void CheckLockFile();
  void CheckTrail();
  void CheckCaseTwins(const std::vector<std::string>& names, const std::string& prefix);

  DosFiles& files_;
  BooksClaims& claims_;  // for what stands under the claim's file
  RunTimeErrors& errors_;
  const BooksHolder* under_way_;  // the program whose run holds the books, or none
  Report report_;
  std::string prefix_;  // the data path prefix
  std::optional<SystemRecord> sys_;
  std::vector<std::string> listing_;            // the data directory's files, as the host spells them
  std::optional<KeySet> keys_;                  // the master's keys, once it was read
  std::optional<long> trans_categories_;        // TRANS.CAT's count, once it was read
  std::vector<std::string> transaction_bases_;  // upper-case base names of the ".TRN" files
  std::map<std::string, Layout> layouts_;       // each file's layout, by its DOS name
  std::vector<unsigned char> chunk_;            // records read at once (see ForEachChunk)
};

std::optional<Checker::Opened> Checker::Open(const std::string& name, FileKind kind, Severity missing,
                                             const char* missing_means) {
  if (files_.CheckName(name)) return std::nullopt;  // two host files answer to it
  if (files_.Exists(name).Missing()) {
    Add(missing, "missing", name, 0, "", "the file is not there", missing_means);
    return std::nullopt;
  }
  const long before = errors_.Count();
  Opened o;
  o.file = files_.Open(name, OpenMode::RandomReadOnly);
  if (o.file) o.length = o.file->Length();
  if (!o.file || o.length < 0 || errors_.Count() != before) {
    Add(Severity::Error, "unreadable", name, 0, "", "the file cannot be read: " + errors_.Last().what,
        "the programs cannot use it");
    return std::nullopt;
  }
  report_.FileChecked();
  const std::size_t sample = static_cast<std::size_t>(kLayoutSampleRecords) *
                             std::max(RecordLength(kind, Layout::Old), RecordLength(kind, Layout::Current));
  FirstBytes first(
      *o.file, static_cast<std::size_t>(std::min<std::int64_t>(o.length, static_cast<std::int64_t>(sample))));
  const LayoutDecision decision = DecideLayout(kind, first, o.length);
  o.layout = decision.layout;
  if (decision.conflict) LayoutConflict(name, decision, o.length);
  if (decision.upgvelm_refuses) {
    Add(Severity::Error, "upgvelm-refuses", name, 0, "",
        "its records are in the 3.00 layout, but its size (" + std::to_string(o.length) +
            " bytes) is not a whole number of them, which by size alone would be a file before 3.00",
        "UPGVELM refuses to convert it and leaves it as it is");
  }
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
  if (o.layout != Layout::Unclear && o.length > 0) layouts_[name] = o.layout;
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
  return o;
}

void Checker::CheckNumber(double value, const char* field, const std::string& name, long n,
                          const char* consequence) {
  if (std::isfinite(value)) return;
  Add(Severity::Error, "not-finite", name, n, field, "the number is " + NumberText(value),
      consequence != nullptr ? consequence
                             : "it is not a number the package can hold: every total made with it is lost "
                               "and it cannot be shown");
}

template <class Record>
void Checker::CheckNumbers(const Record& rec, FieldList<Record> fields, const std::string& name, long n) {
  for (const auto& f : fields) {
    if (const auto d = std::get_if<double Record::*>(&f.member)) {
      CheckNumber(rec.*(*d), f.name, name, n);
    } else if (const auto s = std::get_if<float Record::*>(&f.member)) {
      CheckNumber(static_cast<double>(rec.*(*s)), f.name, name, n);
    }
  }
}

void Checker::CheckNumbers(codec::Bytes rec, const NumberPlaces& numbers, const std::string& name, long n,
                           const char* amounts) {
  const auto is_amount = [](std::string_view field) {
    return field == "Amount" || field == "SalesTax" || field == "AuxAmount";
  };
  for (const FieldPlace* p : numbers.wide) {
    std::uint64_t bits;
    std::memcpy(&bits, rec.data() + p->offset, 8);
    if constexpr (std::endian::native == std::endian::big) bits = codec::GetU64(rec, p->offset);
    if ((bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull)
      CheckNumber(codec::GetFloat64(rec, p->offset), p->name, name, n,
                  is_amount(p->name) ? amounts : nullptr);
  }
  for (const FieldPlace* p : numbers.narrow) {
    std::uint32_t bits;
    std::memcpy(&bits, rec.data() + p->offset, 4);
    if constexpr (std::endian::native == std::endian::big) bits = codec::GetU32(rec, p->offset);
    if ((bits & 0x7F800000u) == 0x7F800000u) {
      CheckNumber(static_cast<double>(codec::GetFloat32(rec, p->offset)), p->name, name, n);
    }
  }
}

bool Checker::CheckSystemFile() {
  const std::string name = kSystemFileName;
  if (files_.CheckName(name)) return false;  // two host files answer to it: told with the names
  if (files_.Exists(name).Missing()) {
    Add(Severity::Error, "missing", name, 0, "", "the file is not there",
        "every program stops at its start with \"A SYSTEM file has not been found!!\"");
    return false;
  }
  const long before = errors_.Count();
  auto file = files_.Open(name, OpenMode::RandomReadOnly);
  const std::int64_t length = file ? file->Length() : -1;
  if (!file || length < 0 || errors_.Count() != before) {
    Add(Severity::Error, "unreadable", name, 0, "", "the file cannot be read: " + errors_.Last().what,
        "the programs refuse it");
    return false;
  }
  report_.FileChecked();
  const std::string size = Count(static_cast<long>(length), "byte", "bytes");
  if (length < static_cast<std::int64_t>(kOldSystemRecordLength)) {
    Add(Severity::Error, "system-short", name, 0, "",
        size + ", shorter than a system file of any version (168 bytes or more)",
        "UNPOST and ACCTPURG refuse it as a file of a version before 3.00, and it holds no data path to "
        "convert");
    return false;
  }
  const LayoutDecision decision = DecideLayout(FileKind::System, *file, length);
  const Layout layout = decision.layout;
  if (decision.conflict) LayoutConflict(name, decision, length);
  if (layout == Layout::Old) {
    OldSystemBytes old{};
    file->ReadRecord(1, old);
    file->Close();
    Add(Severity::Note, "layout", name, 0, "", LayoutName(layout) + ", " + size, "");
    Add(Severity::Warning, "system-old", name, 0, "", "a system file of a version before 3.00",
        "UNPOST and ACCTPURG refuse to start until UPGVELM has converted it");
    sys_ = DecodeOldSystemRecord(old);
  } else {
    file->Close();
    const ReadSystemFileResult read = ReadSystemFile(files_);
    if (read.state != SystemFileState::Current) {
      Add(Severity::Error, "unreadable", name, 0, "", "the file cannot be read whole: " + errors_.Last().what,
          "the programs refuse it");
      return false;
    }
    sys_ = read.sys.record;
    if (layout == Layout::Unclear) {
      Add(Severity::Warning, "layout-unclear", name, 0, "", size + " that fit neither layout",
          "UNPOST and ACCTPURG read its first 386 bytes as a 3.00 system file; UPGVELM cannot tell it");
    } else {
      Add(Severity::Note, "layout", name, 0, "", LayoutName(layout) + ", " + size, "");
    }
    if (length > static_cast<std::int64_t>(kSystemRecordLength)) {
      Add(Severity::Warning, "system-long", name, 0, "",
          size + ", longer than a 3.00 system file (386 bytes)",
          "UNPOST and ACCTPURG read its first 386 bytes and leave the rest; a conversion that goes by the "
          "size "
          "alone would take it for a file of a version before 3.00");
    }
  }
  if (layout != Layout::Unclear) layouts_[name] = layout;
  prefix_ = DataPathPrefixOf(sys_->DataPath);
  return true;
}

bool Checker::CheckDataPath() {
  if (const auto error = files_.CheckName(prefix_)) {
    Add(Severity::Error, "data-path", kSystemFileName, 0, "DataPath",
        "the data path " + Quoted(sys_->DataPath) + " does not resolve: " + error->what,
        "the programs refuse to start and touch nothing");
    return false;
  }
  const long before = errors_.Count();
  listing_ = files_.List(prefix_, "");
  if (errors_.Count() != before) {
    Add(Severity::Error, "data-path", kSystemFileName, 0, "DataPath",
        "the data path " + Quoted(sys_->DataPath) + " names no folder that can be read (" +
            errors_.Last().what + ")",
        "the programs find none of the data files");
    return false;
  }
  // The names of the data files start with the prefix's last part when it has no last backslash
  // (DATA: DATAJAN.TRN is the transaction file JAN of the data path DATA).
  const std::string lead = FoldDosCase(std::string(DataNameLead(prefix_)));
  std::set<std::string> bases;
  for (const auto& host : listing_) {
    const std::string up = FoldDosCase(host);
    if (up.size() > lead.size() + 4 && up.compare(0, lead.size(), lead) == 0 &&
        up.compare(up.size() - 4, 4, ".TRN") == 0) {
      bases.insert(up.substr(lead.size(), up.size() - lead.size() - 4));
    }
  }
  transaction_bases_.assign(bases.begin(), bases.end());
  return true;
}

// The pass over the master reads each record's key and numbers from its bytes: a master of
// 32,767 customers is checked in about the time it takes to read it. An old record is looked
// at as the 3.00 record its conversion gives.
void Checker::CheckMaster() {
  const std::string name = CustomerFileName(prefix_);
  auto o = Open(name, FileKind::Customers, Severity::Error, "UNPOST and ACCTPURG refuse to start without it");
  if (!o) return;
  const FieldPlace& id = PlaceOf(CustomerPlaces(), "Id");  // at the same place in both layouts
  const NumberPlaces numbers(CustomerPlaces());
  KeySet keys(static_cast<std::size_t>(std::clamp(o->count, 0L, kMostRecords)));
  PackedKey previous;
  std::vector<PackedKey> chunk_keys;
  const auto check = [&](codec::Bytes rec, long n) {
    const PackedKey key = PackKey(id.In(rec));
    if (n > 1 && key < previous) {
      Add(Severity::Error, "key-order", name, n, "Id",
          "the key " + KeyText(key) + " sorts before the key " + KeyText(previous) + " of record " +
              std::to_string(n - 1),
          "the customers are not in key order: UNPOST's binary search can miss customers that are there");
    } else if (n > 1 && key == previous) {
      Add(Severity::Warning, "duplicate-key", name, n, "Id",
          "the key " + KeyText(key) + " is also the key of record " + std::to_string(n - 1),
          "UNPOST takes a transaction of that customer back from whichever of the two its search meets");
    }
    CheckNumbers(rec, numbers, name, n);
    if (n <= kMostRecords) chunk_keys.push_back(key);
    previous = key;
  };
  const bool old = o->layout == Layout::Old;
  const long before = errors_.Count();
  const codec::Bytes blank = old ? codec::Bytes(BlankOldCustomerBytes()) : codec::Bytes(BlankCustomerBytes());
  ForEachChunk(*o->file, blank, o->count, chunk_, [&](const Chunk& c) {
    chunk_keys.clear();
    for (long i = 0; i < c.size; ++i) {
      if (old) {
        check(ConvertOldCustomer(c.Record(i)), c.first + i);
      } else {
        check(c.Record(i), c.first + i);
      }
    }
    keys.InsertAll(chunk_keys);
  });
  ReadToTheEnd(name, before);
  o->file->Close();
  keys_ = std::move(keys);
}

void Checker::CheckTransCategories() {
  const std::string name = TransCategoryFileName(prefix_);
  auto o = Open(name, FileKind::TransCategories, Severity::Error, "UNPOST refuses to start without it");
  if (!o) return;
  // An old record's numbers are MBF, and every MBF number is a finite one.
  if (o->layout != Layout::Old) {
    for (long n = 1; n <= o->count; ++n)
      CheckNumbers(ReadTransCategory(*o->file, n), TransCategoryFields(), name, n);
  }
  o->file->Close();
  trans_categories_ = o->count;
}

void Checker::CheckSummaryCategories() {
  const std::string name = SummaryCategoryFileName(prefix_);
  auto o = Open(name, FileKind::SummaryCategories, Severity::Error, "UNPOST refuses to start without it");
  if (!o) return;
  const bool old = o->layout == Layout::Old;
  const long expected = old ? kOldSummaryCategoryCount : kSummaryCategoryCount;
  if (o->count != expected) {
    Add(Severity::Warning, "summary-count", name, 0, "",
        "it holds " + Count(o->count, "summary category", "summary categories") + ", not " +
            std::to_string(expected),
        old ? "UPGVELM converts the first 22 (reading missing ones as blanks) and adds category 23"
        : o->count < kSummaryCategoryCount ? "UNPOST reads the missing ones as blanks and writes all 23 back"
                                           : "UNPOST uses the first 23 and leaves the rest alone");
  }
  for (long n = 1; !old && n <= std::min<long>(o->count, kSummaryCategoryCount); ++n) {
    SummaryCategoryBytes bytes = BlankSummaryCategoryBytes();
    o->file->ReadRecord(n, bytes);
    CheckNumbers(DecodeSummaryCategory(bytes), SummaryCategoryFields(), name, n);
  }
  o->file->Close();
}

void Checker::CheckYtdSummary(const std::string& name, FileKind kind, Severity missing) {
  auto o = Open(name, kind, missing,
                "nothing of UNPOST, UPGVELM or ACCTPURG needs it; UPGVELM's conversion skips it");
  if (!o) return;
  if (o->count != 1) {
    Add(Severity::Warning, "ytd-count", name, 0, "",
        "it holds " + Count(o->count, "record", "records") + " instead of the one year-to-date record",
        "only the first record is read");
  }
  if (o->layout != Layout::Old) {
    YtdSummaryBytes bytes{};
    o->file->ReadRecord(1, bytes);
    const YtdSummaryRecord t = DecodeYtdSummary(bytes);
    for (int i = 1; i <= kYtdTotalCount; ++i) {
      CheckNumber(t.YtdTotal[static_cast<std::size_t>(i - 1)], YtdTotalName(i).c_str(), name, 1);
    }
  }
  o->file->Close();
}
const FieldPlace& TransactionCustomer() {
  static const FieldPlace& customer = PlaceOf(TransactionPlaces(), "CustomerId");
  return customer;
}

// Whether the transaction's customer is in the master (or the master could not be read).
bool Checker::KnownCustomer(codec::Bytes t) const {
  return !keys_ || keys_->Contains(PackKey(TransactionCustomer().In(t)));
}

// The same for each transaction of a chunk, the keys (`keys` a scratch list) looked up together.
void Checker::KnownCustomers(const Chunk& c, std::vector<PackedKey>& keys, std::vector<bool>& known) const {
  if (!keys_) {
    known.assign(static_cast<std::size_t>(c.size), true);
    return;
  }
  keys.clear();
  for (long i = 0; i < c.size; ++i) keys.push_back(PackKey(TransactionCustomer().In(c.Record(i))));
  keys_->ContainsAll(keys, known);
}

// Each transaction is looked at in its bytes, as the master's records are.
// `held`: how many of the record's bytes the file holds (fewer for a partial last record of a
// 3.00 file, whose missing bytes `t` holds as blanks).
void Checker::CheckTransaction(codec::Bytes t, const std::string& name, long n, bool known_customer,
                               std::size_t held) {
  static const std::vector<FieldPlace>& places = TransactionPlaces();
  static const NumberPlaces numbers(places);
  static const FieldPlace& customer = PlaceOf(places, "CustomerId");
  static const FieldPlace& summary = PlaceOf(places, "SummaryCategory");
  static const FieldPlace& category = PlaceOf(places, "TransCategory");
  struct FlagField {
    const FieldPlace& place;
    const char* other;  // what a program takes any character but "0" and "1" for
  };
  static const FlagField flags[] = {{PlaceOf(places, "Posted"), "posted"},
                                    {PlaceOf(places, "Billed"), "not billed"},
                                    {PlaceOf(places, "Deleted"), "not deleted"}};
  // What UNPOST's own rule says of amounts that are no numbers.
  static const FieldPlace& amount = PlaceOf(places, "Amount");
  static const FieldPlace& sales_tax = PlaceOf(places, "SalesTax");
  static const FieldPlace& aux_amount = PlaceOf(places, "AuxAmount");
  TransactionRecord amounts;
  amounts.SummaryCategory = 22.0f;  // one that needs no transaction category: only the amounts are asked
  amounts.Amount = codec::GetFloat64(t, amount.offset);
  amounts.SalesTax = codec::GetFloat64(t, sales_tax.offset);
  amounts.AuxAmount = codec::GetFloat64(t, aux_amount.offset);
  CheckNumbers(
      t, numbers, name, n,
      CanTake(amounts, 0) == Takeable::AmountNotANumber
          ? "UNPOST refuses to take this transaction back (\"CANNOT UNPOST: AN AMOUNT IS NOT A NUMBER\"); "
            "it cannot be shown"
          : nullptr);
  // The flags are one character each.
  const char posted = static_cast<char>(t[flags[0].place.offset]),
             billed = static_cast<char>(t[flags[1].place.offset]),
             deleted = static_cast<char>(t[flags[2].place.offset]);
  const bool unpostable =
      posted != kFlagDoesNotHold[0] && billed != kFlagHolds[0] && deleted != kFlagHolds[0];
  // A record UNPOST does not hold whole is refused before anything it holds is looked at.
  const bool partial_refused =
      held < kTransactionRecordLength && PartialRecordUseOf(Program::Unpost) == PartialRecordUse::Refused;
  static const std::string kPartialRefused =
      "UNPOST refuses this record as one that cannot be read (the file holds only part of it)";
  if (!known_customer) {
    const std::string what = "the customer " + Quoted(customer.In(t)) + " is not in the customer master";
    if (partial_refused) {
      Add(Severity::Note, "unknown-customer", name, n, customer.name, what, kPartialRefused);
    } else if (unpostable) {
      Add(Severity::Error, "unknown-customer", name, n, customer.name, what,
          "UNPOST stops with \"CUSTOMER NOT FOUND\" when this transaction is taken back");
    } else {
      Add(Severity::Note, "unknown-customer", name, n, customer.name, what,
          "UNPOST refuses this transaction (billed, deleted or not posted) before it looks for the customer");
    }
  }
  const float c = codec::GetFloat32(t, summary.offset);
  const float m = codec::GetFloat32(t, category.offset);
  // What UNPOST's own rule says of the categories, asked only off the usual case.
  const auto unpost_takes = [&] {
    TransactionRecord probe;
    probe.SummaryCategory = c;
    probe.TransCategory = m;
    return CanTake(probe, trans_categories_ ? *trans_categories_ : 0);
  };
  const bool plain =
      c >= 1.0f && c <= 23.0f && c == static_cast<float>(static_cast<int>(c));  // the usual case
  if (!plain && std::isfinite(c)) {
    const auto i = CategoryIndex(c);
    if (unpost_takes() == Takeable::NoSummaryCategory) {
      Add(Severity::Error, "summary-category", name, n, summary.name,
          "the summary category " + NumberText(c) + " does not round to a category 1 to 23",
          "UNPOST cannot take the transaction back: there are 23 summary categories");
    } else if (static_cast<float>(*i) != c) {
      Add(Severity::Warning, "summary-category-fraction", name, n, summary.name,
          "the summary category " + NumberText(c) + " is not a whole number",
          "UNPOST compares it as it stands when it takes the transaction back from the customer, but takes "
          "the "
          "amount out of category " +
              std::to_string(*i));
    }
  }
  const bool plain_record = m >= 1.0f && m <= 32767.0f && m == static_cast<float>(static_cast<int>(m)) &&
                            trans_categories_ &&
                            static_cast<long>(m) <= *trans_categories_;  // the usual case
  if (trans_categories_ && !plain_record && std::isfinite(m)) {
    if (unpost_takes() == Takeable::NoTransCategory) {
      Add(Severity::Error, "trans-category", name, n, category.name,
          "the transaction category " + NumberText(m) + " names no record of TRANS.CAT (it holds " +
              Count(*trans_categories_, "record", "records") + ")",
          "UNPOST cannot take the transaction out of its category's count and totals");
    }
  }
  for (const auto& f : flags) {
    // A flag past the end of the file holds nothing: the partial-record finding tells of it.
    if (f.place.offset >= held) continue;
    const char v = static_cast<char>(t[f.place.offset]);
    if (v != kFlagHolds[0] && v != kFlagDoesNotHold[0]) {
      const auto byte = static_cast<unsigned char>(v);
      const std::string shown = byte == ' ' ? std::string("a space")
                               : byte < 32 ? "the byte " + std::to_string(byte)
                                           : Quoted(f.place.In(t));
      Add(Severity::Warning, "flag", name, n, f.place.name,
          "the flag holds " + shown + ", neither \"0\" nor \"1\"",
          partial_refused ? kPartialRefused : std::string("the programs take it for ") + f.other);
    }
  }
}

void Checker::CheckTransactionFile(const std::string& name) {
  auto o = Open(name, FileKind::Transactions, Severity::Error, "");
  if (!o) return;
  const long before = errors_.Count();
  if (o->layout == Layout::Old) {
    ForEachChunk(*o->file, BlankOldTransactionBytes(), o->count, chunk_, [&](const Chunk& c) {
      for (long i = 0; i < c.size; ++i) {
        const TransactionBytes t = ConvertOldTransaction(c.Record(i));
        CheckTransaction(t, name, c.first + i, KnownCustomer(t));
      }
    });
  } else {
    // A chunk's customers are looked up together first (see KeySet).
    std::vector<PackedKey> keys;
    std::vector<bool> known;
    const auto record_length = static_cast<std::int64_t>(kTransactionRecordLength);
    const long whole = static_cast<long>(o->length / record_length);
    const auto held = [&](long n) {
      return n <= whole ? kTransactionRecordLength : static_cast<std::size_t>(o->length % record_length);
    };
    ForEachChunk(*o->file, BlankTransactionBytes(), o->count, chunk_, [&](const Chunk& c) {
      KnownCustomers(c, keys, known);
      for (long i = 0; i < c.size; ++i) {
        const long n = c.first + i;
        CheckTransaction(c.Record(i), name, n, known[static_cast<std::size_t>(i)], held(n));
      }
    });
  }
  ReadToTheEnd(name, before);
  o->file->Close();
}

// A company whose files are in both layouts: a conversion was left half done.
void Checker::CheckLayouts() {
  std::string old, current;
  for (const auto& [name, layout] : layouts_) {
    std::string& list = layout == Layout::Old ? old : current;
    list += (list.empty() ? "" : ", ") + Utf8FromCp437(name);
  }
  if (old.empty() || current.empty()) return;
  Add(Severity::Error, "mixed-layouts", "", 0, "",
      "files in the layout before 3.00 (" + old + ") beside files in the 3.00 layout (" + current + ")",
      "a conversion was left half done: UNPOST and ACCTPURG refuse to read the old files as 3.00 ones; "
      "run UPGVELM on the old ones first");
}

// A torn journal is read as it stands and decodes to nothing; one that cannot be read is none.
std::optional<RecordBytes> Checker::JournalBytes(const std::string& name) {
  RecordBytes bytes;
  if (files_.CheckName(name)) return std::nullopt;
  const long before = errors_.Count();
  if (auto f = files_.Open(name, OpenMode::RandomReadOnly)) {
    const std::int64_t length = f->Length();
    if (length > 0 && length <= static_cast<std::int64_t>(kLongestJournal)) {
      bytes.resize(static_cast<std::size_t>(length));
      bytes.resize(f->ReadRecord(1, bytes));
    }
    f->Close();
  }
  if (errors_.Count() != before) return std::nullopt;
  return bytes;
}

// UNPOST's journal: an unposting that was confirmed and may not have been finished; and the
// journals a start of UNPOST set aside.
void Checker::CheckJournal(const std::set<std::string>& data) {
  const std::string name = JournalFileName(prefix_);
  const auto of = [](const std::string& file, std::uint32_t record) {
    return "record " + std::to_string(record) + " of " + Utf8FromCp437(file);
  };
  // The transaction a journal's bytes name: the whole journal's, else its fixed part's.
  const auto names = [&](const std::optional<RecordBytes>& bytes) -> std::optional<std::string> {
    if (!bytes) return std::nullopt;
    if (const std::optional<JournalHead> head = DecodeJournalHead(*bytes))
      return of(head->entries.back().file, head->entries.back().record_number);
    return std::nullopt;
  };
  if (Listed(data, name)) {
    const std::optional<RecordBytes> bytes = JournalBytes(name);
    const std::optional<Journal> journal = bytes ? DecodeJournal(*bytes) : std::nullopt;
    const std::optional<std::string> named = names(bytes);
    if (!bytes) {
      Add(Severity::Error, "unreadable", name, 0, "",
          "UNPOST's journal cannot be read: " + errors_.Last().what,
          "the start of UNPOST keeps it and ends, for the unposting it records may be half done; nothing "
          "can be unposted until it can be read");
    } else if (journal && !journal->entries.empty()) {
      Add(Severity::Warning, "journal", name, 0, "",
          "UNPOST's journal of the unposting of " + *named + ": the run was interrupted",
          "the next start of UNPOST completes that unposting when the books hold what it could have left "
          "(otherwise it writes nothing and sets the journal aside as SETASIDE.Jnn); UPGVELM and ACCTPURG "
          "refuse to start until it is done, so run UNPOST first");
    } else if (named) {
      Add(Severity::Warning, "journal", name, 0, "",
          "a damaged journal of UNPOST, of the unposting of " + *named + ": the run was interrupted",
          "the next start of UNPOST removes it only if every record it names still holds its bytes before "
          "the unposting, completes the unposting where what is left of the journal shows it, and "
          "otherwise sets it aside as SETASIDE.Jnn; UPGVELM and ACCTPURG refuse to start until then");
    } else {
      Add(Severity::Error, "journal", name, 0, "", "a damaged journal of UNPOST that names no record",
          "an unposting may be half done: the next start of UNPOST sets the journal aside as SETASIDE.Jnn "
          "and writes nothing; check the last transactions unposted. UPGVELM and ACCTPURG refuse to start "
          "until then");
    }
  }
  for (const std::string& host : listing_) {
    if (!IsSetAsideJournalName(host)) continue;
    const std::string aside = std::string(FolderPart(prefix_)) + FoldDosCase(host);
    const std::optional<std::string> named = names(JournalBytes(aside));
    Add(Severity::Warning, "set-aside-journal", aside, 0, "",
        named ? "UNPOST's journal of the unposting of " + *named +
                    ", set aside by a start of UNPOST: the books were not as that unposting could have left "
                    "them, or the journal did not show enough to complete it"
              : "a journal set aside by a start of UNPOST, which names no record this check could read",
        "UNPOST wrote nothing from it and refuses to unpost the record it names while it is there; check "
        "that record, then move the file away");
  }
  if (Listed(data, JournalWorkName(prefix_))) {
    Add(Severity::Warning, "work-file", JournalWorkName(prefix_), 0, "",
        "UNPOST's work file of its journal: a run was interrupted before the unposting began",
        "the next start of UNPOST removes it; no file of the books was changed");
  }
}

void Checker::CheckCaseTwins(const std::vector<std::string>& names, const std::string& prefix) {
  std::map<std::string, std::vector<std::string>> by_upper;
  for (const auto& n : names) by_upper[FoldDosCase(n)].push_back(n);
  for (auto& [upper, spellings] : by_upper) {
    if (spellings.size() < 2) continue;
    std::sort(spellings.begin(), spellings.end());
    std::string list;
    for (const auto& s : spellings) list += (list.empty() ? "" : " and ") + Utf8FromCp437(s);
    Add(Severity::Error, "case-twins", prefix + upper, 0, "",
        "host files whose names differ only in case: " + list,
        "a DOS name cannot tell them apart: the programs refuse the name, and this check could not look at "
        "the file");
  }
}

void Checker::CheckLeftovers() {
  const auto upper_listing = [](const std::vector<std::string>& names) {
    std::set<std::string> up;
    for (const auto& n : names) up.insert(FoldDosCase(n));
    return up;
  };
  const long before = errors_.Count();
  const std::vector<std::string> current = files_.List("", "");
  const std::set<std::string> here =
      errors_.Count() == before ? upper_listing(current) : std::set<std::string>{};
  const std::set<std::string> data = upper_listing(listing_);

  // The work file of the run that holds the books is that run's, not a leftover.
  const auto work_file = [&](const std::string& name, const char* program, std::string what,
                             std::string means) {
    if (under_way_ != nullptr && under_way_->program == program) {
      Add(Severity::Note, "work-file", name, 0, "",
          std::string(program) + "'s work file of its run under way (process " +
              std::to_string(under_way_->pid) + ")",
          "that run writes it while it goes; it becomes part of the books only at the run's swap");
      return;
    }
    // A link planted under a work file's name is never followed by the programs: it is removed.
    // It is no run's leftover, and is told as what it is.
    const Existence found = files_.Exists(name);
    if (found.not_a_file)
      what = "no file a program wrote stands under this work file's name: " + found.reason;
    Add(Severity::Warning, "work-file", name, 0, "", std::move(what), std::move(means));
  };
  // Each file a program rebuilds, once for each base name where the row goes by one.
  const auto each_rebuild = [&](const auto& look) {
    for (const RebuiltFile& row : RebuiltFiles()) {
      if (!row.per_base) {
        look(row, std::string());
        continue;
      }
      for (const auto& base : transaction_bases_) look(row, base);
    }
  };
  std::set<std::string> told;  // a name two rows share (CUSTOMER.OLD, base.NEW) is told once
  each_rebuild([&](const RebuiltFile& row, const std::string& base) {
    const std::string work = base + row.work;
    const std::string name = (row.in_data ? prefix_ : std::string()) + work;
    // UNPOST's work file is told with its journal. The listings hold regular files only: a link
    // under the name is looked for on its own.
    if (row.which == Rebuilt::Journal) return;
    const bool there = row.in_data ? Listed(data, prefix_ + work) : here.count(work) != 0;
    if (!there && !files_.Exists(name).not_a_file) return;
    if (!told.insert(name).second) return;
    const std::string of = *row.what != '\0' ? row.what : row.per_base ? base + row.file : "";
    const std::string whose = std::string(row.program) + "'s work file" + (of.empty() ? "" : " of " + of);
    work_file(name, row.program, whose + ": " + row.stopped,
              std::string(row.per_base ? "the next conversion of " + of : "the next run") +
                  " writes over it; what it holds is not part of the books");
  });
  // The swap's own names beside a backup, and a backup that is a second name of its file (a
  // swap stopped between making the backup and the replace): the next start of any program
  // takes them up.
  each_rebuild([&](const RebuiltFile& row, const std::string& base) {
    if (*row.backup == '\0') return;
    const std::string front = row.in_data ? prefix_ : std::string();
    const std::string file = front + base + row.file;
    const std::string backup = front + base + row.backup;
    const std::vector<std::string> own = SwapNamesOf(base + row.backup);
    const char* held[] = {"the earlier backup of ", "a backup of ", "the replaced "};
    for (std::size_t i = 0; i < own.size(); ++i) {
      // An earlier version's replaced file waits only beside ACCTPURG's master.
      if (i == 2 && row.rule != BackupRule::ReplaceOld) continue;
      const bool there = row.in_data ? Listed(data, front + own[i]) : here.count(own[i]) != 0;
      if (!there || !told.insert(front + own[i]).second) continue;
      Add(Severity::Warning, "swap-name", front + own[i], 0, "",
          std::string(row.program) + "'s swap of " + base + row.file + " was stopped: this holds " + held[i] +
              base + row.file + (i == 1 ? " in the making" : ""),
          "the next start of UNPOST, UPGVELM or ACCTPURG takes it up (nothing of the books is lost)");
    }
    const bool backup_there = row.in_data ? Listed(data, backup) : here.count(base + row.backup) != 0;
    if (backup_there && files_.OneFile(file, backup) &&
        told.insert("second:" + backup).second) {
      Add(Severity::Error, "backup-second-name", backup, 0, "",
          "a second name of " + base + row.file + ", not a copy: a change of one changes the other",
          "a swap was stopped before its replace; the next start of UNPOST, UPGVELM or ACCTPURG removes it");
    }
  });
  // What is no file (a symbolic link, a folder) under a backup's name or a swap's own is never
  // followed nor removed by the programs: a swap that would keep its backup there is refused,
  // and the books stay as they are until it is moved away.
  std::map<std::string, std::set<std::string>> blocked;  // the name, the programs it stops
  std::map<std::string, std::string> blocked_of;
  each_rebuild([&](const RebuiltFile& row, const std::string& base) {
    if (*row.backup == '\0' || row.which == Rebuilt::UndonePurge) return;
    const std::string front = row.in_data ? prefix_ : std::string();
    // UPGVELM keeps a backup only of a file that still needs converting.
    if (std::string_view(row.program) == "UPGVELM") {
      const auto layout = layouts_.find(front + base + row.file);
      if (layout == layouts_.end() || layout->second != Layout::Old) return;
    }
    // The backup itself and the earlier one set aside while the new one is made; the other names
    // of the swap a start clears (a link there is removed) or no swap of this version uses.
    const std::string names[] = {base + row.backup, SwapNamesOf(base + row.backup).front()};
    for (const std::string& n : names) {
      if (!files_.Exists(front + n).not_a_file) continue;
      blocked[front + n].insert(row.program);
      blocked_of.emplace(front + n, base + row.file);
    }
  });
  for (const auto& [name, programs] : blocked) {
    std::string who;
    for (const std::string& p : programs) who += (who.empty() ? "" : " and ") + p;
    Add(Severity::Error, "name-in-the-way", name, 0, "",
        "no file, under a name the swap of " + blocked_of[name] + " keeps a backup by: " +
            VisibleUtf8(files_.Exists(name).reason),
        who + " change" + (programs.size() == 1 ? "s" : "") + " nothing of " + blocked_of[name] +
            " while it is there (it is never followed nor removed): move it away");
  }
  CheckJournal(data);

  // A backup stops UPGVELM's step only while its file still needs converting.
  struct Backup {
    std::string name;
    bool in_data;
    std::string of;
  };
  std::vector<Backup> backups;
  each_rebuild([&](const RebuiltFile& row, const std::string& base) {
    if (*row.backup == '\0') return;
    const Backup b{base + row.backup, row.in_data, base + row.file};
    if (told.insert((b.in_data ? prefix_ : std::string()) + b.name).second) backups.push_back(b);
  });
  for (const auto& b : backups) {
    if (!(b.in_data ? Listed(data, prefix_ + b.name) : here.count(b.name) != 0)) continue;
    const std::string name = (b.in_data ? prefix_ : std::string()) + b.name;
    const auto layout = layouts_.find((b.in_data ? prefix_ : std::string()) + b.of);
    const std::string of = (b.in_data ? prefix_ : std::string()) + b.of;
    if (layout != layouts_.end() && layout->second == Layout::Old) {
      // As UPGVELM's step finds it, by the rule it decides by.
      if (BackupStateOf(files_, of, name) == BackupState::SameBytes) {
        Add(Severity::Note, "backup", name, 0, "",
            "a copy of " + b.of + " byte for byte, left by a conversion stopped before its swap",
            "UPGVELM gives it up and converts " + b.of + " (nothing is lost: the file holds the same bytes)");
      } else {
        Add(Severity::Error, "backup-in-the-way", name, 0, "",
            "the backup of " + b.of + " that an earlier run kept",
            "UPGVELM does not convert " + b.of + " while " + b.name +
                " is there: move the backup away first");
      }
    } else {
      Add(Severity::Note, "backup", name, 0, "", "the backup of " + b.of + " that an earlier run kept", "");
    }
  }
  CheckCaseTwins(current, "");
  if (!FolderPart(prefix_).empty()) CheckCaseTwins(listing_, std::string(FolderPart(prefix_)));
}

// The claim's file, when what stands under its name is none a program would take.
void Checker::CheckLockFile() {
  const LockFileFault fault = claims_.BooksLockFault(prefix_);
  if (fault == LockFileFault::None) return;
  Add(Severity::Error, "lock-file", prefix_ + kBooksLockName, 0, "",
      std::string(kBooksLockName) + " " + LockFileFaultText(fault),
      "every program refuses to claim the books while it is there: move it away");
}

// The audit trail: its chain whole, a change left open by a stop, and each file as the trail's
// last word on it left it.
void Checker::CheckTrail() {
  const std::string name = TrailFileName(prefix_);
  if (files_.CheckName(name)) return;  // told among the names that differ only in case
  const TrailRead trail = ReadTrail(files_, name);
  if (trail.state == TrailRead::State::Missing) return;
  if (trail.state == TrailRead::State::Unreadable) {
    Add(Severity::Error, "unreadable", name, 0, "",
        "the audit trail cannot be read: " + VisibleUtf8(trail.reason),
        "the programs make no change while they cannot write the trail (unless started with "
        "VELM_NO_TRAIL=1)");
    return;
  }
  report_.FileChecked();
  const ChainVerdict chain = VerifyChain(trail);
  for (const TrailFault& torn : chain.torn) {
    Add(Severity::Warning, "trail-torn", name, torn.line, "", torn.what,
        "the change that line began was never made: its program stopped before it");
  }
  if (chain.broken) {
    Add(Severity::Error, "trail-broken", name, chain.broken->line, "", chain.broken->what,
        "the trail no longer shows every change in its order: a line was removed, changed or moved by hand");
  }
  const TrailLine* open = OpenChange(trail);
  std::set<std::string> named_by_open;
  if (open != nullptr) {
    std::string means;
    if ((*open)["change"].Str() == "unpost" && !files_.Exists(JournalFileName(prefix_)).Missing()) {
      means = "its journal stands: UNPOST's next start completes the unposting from it and records that";
    } else {
      const OpenJudged judged = JudgeOpenChange(files_, prefix_, *open->json);
      if (judged.unreadable) {
        means = "a file it names cannot be read: the next start cannot settle it";
      } else if (judged.outcome == TrailOutcome::Done) {
        means = "its files are as after it: the next start of any program records it as done";
      } else if (judged.outcome == TrailOutcome::NotMade) {
        means = "its files are as before it: the next start of any program records it as not made";
      } else {
        std::string list;
        for (const auto& f : judged.differ) list += (list.empty() ? "" : ", ") + Utf8FromCp437(f);
        means = "its files are neither as before nor as after it (" + list +
                "): the next start records that; check them by hand";
      }
    }
    for (const TrailJson& item : (*open)["files"].Items()) {
      if (const auto t = TouchOfJson(item)) named_by_open.insert(FoldDosCase(t->file));
    }
    Add(Severity::Warning, "trail-open", name, open->number, "",
        "a change was begun and not closed (a stop during it): " + books::EntrySentence(*open), means);
  }
  for (const RecordedState& r : LastRecordedStates(trail)) {
    if (named_by_open.count(FoldDosCase(r.state.file))) continue;
    const std::string file = TrailedFileName(prefix_, r.state.file, r.state.package_folder);
    const std::optional<bool> holds = StateHolds(files_, prefix_, r.state);
    if (holds.value_or(false)) continue;
    const std::string recorded = "line " + std::to_string(r.line) + " of the trail (" +
                                 books::MinuteOf(r.when) + ", " + r.program + ")";
    std::string what;
    if (r.state.record > 0) {
      what = "changed since the last recorded change, outside these programs: record " +
             std::to_string(r.state.record) + " is not what " + recorded + " left it";
    } else {
      const FileDigest now = DigestOfFile(files_, file);
      const auto state = [](const FileDigest& d) {
        return d.Read() ? std::to_string(d.size) + " bytes, SHA-256 " + d.sha256.substr(0, 12) + "..."
                        : std::string(d.state == FileDigest::State::Missing ? "no file" : "unreadable");
      };
      what = "changed since the last recorded change, outside these programs: " + recorded + " left it " +
             state(r.state.after) + ", it is now " + state(now);
    }
    Add(Severity::Warning, "changed-outside", file, r.state.record, "", what,
        "a hand edit, a copy from elsewhere or another program changed it; the trail does not say what");
  }
}

Report Checker::Run() {
  if (CheckSystemFile() && CheckDataPath()) {
    CheckMaster();
    CheckTransCategories();
    CheckSummaryCategories();
    CheckYtdSummary(YtdSummaryFileName(prefix_), FileKind::YtdSummary, Severity::Note);
    const std::set<std::string> data = [this] {
      std::set<std::string> up;
      for (const auto& n : listing_) up.insert(FoldDosCase(n));
      return up;
    }();
    for (const auto& base : transaction_bases_) {
      CheckTransactionFile(TransactionFileName(prefix_, base));
      if (Listed(data, TransactionSummaryFileName(prefix_, base))) {
        CheckYtdSummary(TransactionSummaryFileName(prefix_, base), FileKind::TransactionSummary,
                        Severity::Note);
      }
    }
    CheckLayouts();
    CheckLeftovers();
    CheckLockFile();
    CheckTrail();
  } else {
    // Without a data path to go by, only what stands beside the system file can be looked at.
    const long before = errors_.Count();
    const auto current = files_.List("", "");
    if (errors_.Count() == before) CheckCaseTwins(current, "");
  }
  return std::move(report_);
}

}  // namespace

Report CheckCompany(DosFiles& files, BooksClaims& claims, RunTimeErrors& errors,
                    const BooksHolder* under_way) {
  return Checker(files, claims, errors, under_way).Run();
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
