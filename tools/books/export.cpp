// The export of the books: the plan of files to write, the guard against writing over an
// earlier export or into the company's folders, and one table per data file.
#include "tools/books/export.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/old_layouts.h"
#include "datafiles/record_count.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"
#include "datafiles/ytd_summary.h"
#include "platform/dos_names.h"
#include "tools/books/company_books.h"
#include "tools/books/fields.h"
#include "tools/books/layouts.h"
#include "tools/books/text_out.h"

namespace velm::books {
namespace {

namespace fs = std::filesystem;

// The size test comes first, so a name shorter than the ending gives false and the subtraction
// cannot wrap round.
bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

const char* Extension(Format f) { return f == Format::Csv ? ".csv" : ".json"; }

// Whether a name in the out folder is one an export writes: a DOS name, then .csv or .json,
// or such a name with ".part" behind it (a file an export stopped before it was whole).
bool LooksExported(std::string name) {
  if (EndsWith(name, ".part")) name.resize(name.size() - 5);
  std::string dos;
  if (EndsWith(name, ".csv")) {
    dos = name.substr(0, name.size() - 4);
  } else if (EndsWith(name, ".json")) {
    dos = name.substr(0, name.size() - 5);
  } else {
    return false;
  }
  const auto dot = dos.find('.');
  if (dot == std::string::npos || dot == 0 || dot > 8 || dos.size() - dot - 1 > 3 || dos.size() == dot + 1)
    return false;
  return std::all_of(dos.begin(), dos.end(),
                     [](char c) {
                       return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
                              c == '-' || c == '$';
                     }) &&
         dos.find('.', dot + 1) == std::string::npos;
}

Cell TextCell(const std::string& stored) { return {FieldText(stored), false}; }
template <class Number>
Cell NumberCell(Number v) {
  // The flag marks the cell as a number. An infinity or a NaN goes out as text, since JSON has no
  // number for either.
  return {NumberText(v), std::isfinite(v)};
}

// The columns of a record with its field list: the record's number in its file, then the
// fields in their order, a date followed by its ISO twin; `extra` goes in after the field
// it names.
struct Extra {
  // With `after` null there is no extra column, and `cell` is then never called. `cell` gets the
  // raw bytes, so it can show something that is not in the record's field list.
  const char* after = nullptr;
  const char* name = nullptr;
  std::function<Cell(codec::Bytes)> cell;
};

// Must push its names in the same order as Cells pushes its values, or the columns shift against
// their headings: field, ISO twin, then the extra column.
template <class Record>
std::vector<std::string> Header(FieldList<Record> fields, const Extra& extra) {
  std::vector<std::string> h{"Record"};
  for (const auto& f : fields) {
    h.push_back(f.name);
    // A field with any meaning but Plain gets a twin here, so Cells needs a branch that fills it
    // for each such meaning, and such a field has to be a string.
    if (f.meaning != Meaning::Plain) h.push_back(std::string(f.name) + "Iso");
    if (extra.after && std::strcmp(extra.after, f.name) == 0) h.push_back(extra.name);
  }
  return h;
}

template <class Record>
void Cells(const Record& rec, FieldList<Record> fields, long n, bool month_first, codec::Bytes bytes,
           const Extra& extra, std::vector<Cell>& out) {
  // The caller passes the same vector for each row, so the cells of the row before have to go
  // first.
  out.clear();
  out.push_back({std::to_string(n), true});
  for (const auto& f : fields) {
    // The list holds pointers to members, and the alternative held in the variant tells the
    // field's type: string, double, or else float. The last std::get throws for anything else, so
    // a new field type needs its own branch.
    if (const auto t = std::get_if<std::string Record::*>(&f.member)) {
      const std::string& stored = rec.*(*t);
      out.push_back(TextCell(stored));
      if (f.meaning == Meaning::Yymmdd) out.push_back({IsoDateOfYymmdd(stored), false});
      // A typed date needs the company's date order, as 3/4 can be the 4th of March or the 3rd of
      // April.
      if (f.meaning == Meaning::TypedDate) out.push_back({IsoDateOfTyped(stored, month_first), false});
    } else if (const auto d = std::get_if<double Record::*>(&f.member)) {
      out.push_back(NumberCell(rec.*(*d)));
    } else {
      out.push_back(NumberCell(rec.*std::get<float Record::*>(f.member)));
    }
    if (extra.after && std::strcmp(extra.after, f.name) == 0) out.push_back(extra.cell(bytes));
  }
}

// One data file to export: how long its records are, its columns and how a record's bytes
// become a row.
struct Table {
  // Both what is read and how the export is named start from this name; Write takes the folder off
  // it and puts it in upper case for the export.
  std::string dos;  // the DOS name as the programs form it
  std::size_t record_length;
  std::vector<std::string> header;
  std::function<void(codec::Bytes, long, std::vector<Cell>&)> row;
  bool single = false;  // a file of one record (VELM.SYS, VELM.SUM, a ".BSM"): what follows it is not read
};

// The file's own name without the data path: "DATA\\JAN.TRN" -> "JAN.TRN".
std::string OwnName(const std::string& dos) {
  // A colon ends a path too, so "B:JAN.TRN" also gives "JAN.TRN".
  const auto at = dos.find_last_of("\\/:");
  return at == std::string::npos ? dos : dos.substr(at + 1);
}

// The field list, the decoder and `extra` are captured by copy, because `row` is called long after
// this function has returned. Header and Cells get the same `fields` and `extra`, which keeps
// headings and values in step.
template <class Record, class Decode>
Table MakeTable(std::string dos, std::size_t record_length, FieldList<Record> fields, Decode decode,
                bool month_first, bool single, Extra extra = {}) {
  Table t{std::move(dos), record_length, Header(fields, extra), {}, single};
  t.row = [fields, decode, month_first, extra](codec::Bytes bytes, long n, std::vector<Cell>& out) {
    Cells(decode(bytes), fields, n, month_first, bytes, extra, out);
  };
  return t;
}

// The year-to-date files have a numbered row of totals instead of a field list. Headings count
// from 1 and the array from 0, so the heading YtdTotalName(1) stands over YtdTotal[0]. `totals`
// must not be more than the array holds.
template <class Decode>
Table YtdTable(std::string dos, std::size_t record_length, int totals, Decode decode) {
  Table t{std::move(dos), record_length, {"Record"}, {}, true};
  for (int i = 1; i <= totals; ++i) t.header.push_back(YtdTotalName(i));
  t.row = [decode, totals](codec::Bytes bytes, long n, std::vector<Cell>& out) {
    out.clear();
    out.push_back({std::to_string(n), true});
    const YtdSummaryRecord r = decode(bytes);
    for (int i = 0; i < totals; ++i) out.push_back(NumberCell(r.YtdTotal[static_cast<std::size_t>(i)]));
  };
  return t;
}

// The table of a file in its layout. A file before 3.00 has the first fields of the 3.00 record
// (the system file its first 13, a customer its first 18; the others all of them), its numbers
// read from MBF as UPGVELM reads them.
Table TableFor(FileKind kind, Layout layout, const std::string& dos, bool month_first) {
  // Any layout but Old is read as the current one, an undecided one included; the manifest says so
  // in its "layout" entry.
  const bool old = layout == Layout::Old;
  const std::size_t length = RecordLength(kind, layout);
  const Extra record_number{kRecordNumberFollows, "RecordNumber", [](codec::Bytes b) {
                              return Cell{std::to_string(RecordNumberOf(b)), true};
                            }};
  // System and customer files call MakeTable separately for each layout because the number of
  // fields differs too; for the other record files only the decoder and the record length change.
  switch (kind) {
    case FileKind::System:
      return old ? MakeTable(dos, length, SystemFields().first(kOldSystemFields), DecodeOldSystemRecord,
                             month_first, true)
                 : MakeTable(dos, length, SystemFields(), DecodeSystemRecord, month_first, true);
    case FileKind::Customers:
      return old ? MakeTable(dos, length, CustomerFields().first(kOldCustomerFields), DecodeOldCustomer,
                             month_first, false)
                 : MakeTable(dos, length, CustomerFields(), DecodeCustomer, month_first, false);
    case FileKind::SummaryCategories:
      return MakeTable(dos, length, SummaryCategoryFields(),
                       old ? DecodeOldSummaryCategory : DecodeSummaryCategory, month_first, false);
    case FileKind::TransCategories:
      return MakeTable(dos, length, TransCategoryFields(), old ? DecodeOldTransCategory : DecodeTransCategory,
                       month_first, false);
    case FileKind::YtdSummary:
    case FileKind::TransactionSummary:
      return old ? YtdTable(dos, length, kOldYtdTotalCount, DecodeOldYtdSummary)
                 : YtdTable(dos, length, kYtdTotalCount, DecodeYtdSummary);
    case FileKind::Transactions:
      return MakeTable(dos, length, TransactionFields(), old ? DecodeOldTransaction : DecodeTransaction,
                       month_first, false, record_number);
  }
  // A new kind needs a case of its own above: this empty table has a record length of 0, and Write
  // divides by it.
  return {};
}

class Exporter {
 public:
  Exporter(DosFiles& files, RunTimeErrors& errors, const ExportOptions& options)
      : files_(files), errors_(errors), o_(options) {}
  ExportResult Run();

 private:
  // `why` in UTF-8, but for the host names in it, which are made so here.
  bool Refuse(const std::string& why) {
    result_.refusal = VisibleUtf8(why);
    return false;
  }
  bool Prepare(const std::string& data_dir);
  // Reads VELM.SYS in its layout; false (refused) when there is none to read.
  bool ReadSystem();
  bool Write(FileKind kind, const std::string& dos);
  // A data file open for the export: its length when opened, the run-time errors before that.
  struct OpenDataFile {
    DosFile& in;
    std::int64_t length;
    long errors_before;
  };
  // Writes the first `records` records of the open file to its table's file `name`.
  bool WriteRecords(const OpenDataFile& file, const Table& t, const std::string& name, long records);
  // One file's entry in the manifest: its name, then `rest_of_entry`.
  void AddToManifest(const std::string& dos, const std::string& rest_of_entry);
  bool WriteManifest();

  // Writes `text` (or, through `write`, a table) to `name` in the out folder: created new as
  // its ".part", then renamed into its name. False with the refusal set when it cannot be.
  bool WriteFile(const std::string& name, mode_t mode, const std::function<bool(std::FILE*)>& write,
                 const std::function<std::string()>& read_failure);

  DosFiles& files_;
  RunTimeErrors& errors_;
  const ExportOptions& o_;
  ExportResult result_;
  std::string manifest_files_;  // the manifest's entries so far
  SystemRecord sys_;            // VELM.SYS as read (one before 3.00 as the conversion makes it)
  std::optional<OutFolder> out_;  // the out folder, once it is known to be one to write into
  mode_t manifest_mode_ = 0666;   // no more readable than any file exported
};

// The permission bits an exported file gets: those of the data file it comes from, without
// the execute bits (and under the umask as any new file); 0600 when they cannot be read.
mode_t ModeOf(const std::optional<std::string>& host_path) {
  struct stat st {};
  if (!host_path || ::stat(host_path->c_str(), &st) != 0) return 0600;
  return st.st_mode & 0666;
}

bool Exporter::Prepare(const std::string& data_dir) {
  std::error_code ec;
  // The folder as it will be reached: "DATA/../DATA" and a link to the data folder are the
  // data folder.
  const fs::path out = fs::weakly_canonical(fs::absolute(o_.out_dir, ec), ec);
  if (ec) return Refuse("cannot find the folder " + o_.out_dir + ": " + ec.message());
  // Not even a folder of its own inside them: a new "data" beside "DATA" would make the data
  // path name two folders.
  for (const auto& own : {fs::path(o_.company_dir), fs::path(data_dir)}) {
    std::error_code own_ec;
    const fs::path base = fs::weakly_canonical(fs::absolute(own, own_ec), own_ec);
    if (own_ec) continue;
    if (LiesInside(base, out)) {
      return Refuse(o_.out_dir +
                    " is in the company's folder or its data folder; an export is never written there");
    }
  }
  std::string why;
  out_ = o_.out_parent ? o_.out_parent->Below(o_.out_below, why) : OutFolder::Open(o_.out_dir, why);
  if (!out_) return Refuse(why);
  const std::optional<std::vector<std::string>> names = out_->Names(why);
  if (!names) return Refuse(why);
  std::vector<std::string> earlier;
  for (const std::string& name : *names) {
    if (name == kManifestName || name == PartName(kManifestName) || LooksExported(name)) {
      earlier.push_back(name);
    }
  }
  std::sort(earlier.begin(), earlier.end());
  if (!earlier.empty() && !o_.force) {
    return Refuse(o_.out_dir + " already holds an export (" + earlier.front() +
                  "); give --force to write over it");
  }
  // Only the regular files of the names an export writes go; anything else under such a name
  // stops the export before a file is written.
  for (const std::string& name : earlier) {
    if (!out_->RemoveFile(name, why)) return Refuse(why + " (not removed by --force)");
  }
  return true;
}

bool Exporter::WriteFile(const std::string& name, mode_t mode, const std::function<bool(std::FILE*)>& write,
                         const std::function<std::string()>& read_failure) {
  const std::string part = PartName(name);
  std::string why;
  const int fd = out_->CreateNew(part, mode, why);
  if (fd < 0) return Refuse(why);
  std::FILE* f = ::fdopen(fd, "wb");
  if (!f) {
    ::close(fd);
    out_->RemoveFile(part, why);
    return Refuse("cannot write " + out_->Path() + "/" + part + ": " + std::strerror(errno));
  }
  const bool written = write(f);
  const bool closed = std::fclose(f) == 0;
  const std::string failure = read_failure();
  if (!failure.empty() || !written || !closed) {
    out_->RemoveFile(part, why);
    return Refuse(!failure.empty() ? failure
                                   : "cannot write " + out_->Path() + "/" + name + " (is the disk full?)");
  }
  if (!out_->Rename(part, name, false, why)) {
    out_->RemoveFile(part, why);
    return Refuse(why);
  }
  result_.written.push_back(name);
  return true;
}

bool Exporter::ReadSystem() {
  const SystemRead read = ReadSystemAnyLayout(files_, errors_, o_.company_dir);
  if (!read.read) return Refuse(read.why);
  sys_ = read.sys;
  return true;
}

// What of a file was not exported, as the notice tells it; "" when it was exported whole.
std::string LeftOutNotice(const std::string& dos, long whole, long records, std::size_t rest, bool single) {
  const std::string file = Utf8FromCp437(dos);
  if (whole > records && !single) {
    return file + ": it holds " + std::to_string(whole) +
           " records; the first 32,767, all that a record number reaches, were exported and the rest left "
           "out";
  }
  if (records == 0 && rest != 0) {
    return file + ": " + std::to_string(rest) + " bytes, less than one whole record; no record was exported";
  }
  if (rest != 0) {
    return file + (single ? ": the " + std::to_string(rest) + " bytes after its one record were left out"
                          : ": the last " + std::to_string(rest) +
                                " bytes are only part of a record and were left out");
  }
  return "";
}

void Exporter::AddToManifest(const std::string& dos, const std::string& rest_of_entry) {
  manifest_files_ += std::string(manifest_files_.empty() ? "\n" : ",\n") +
                     "    {\"file\": " + JsonString(Utf8FromCp437(dos)) + rest_of_entry + "}";
}

bool Exporter::WriteRecords(const OpenDataFile& file, const Table& t, const std::string& name, long records) {
  DosFile& in = file.in;
  const std::int64_t length = file.length;
  const long before = file.errors_before;
  std::string read_failure;
  const auto write = [&](std::FILE* f) {
    TableWriter w(o_.format, f, t.header);
    std::vector<unsigned char> bytes(t.record_length);
    std::vector<Cell> cells;
    for (long n = 1; n <= records; ++n) {
      const std::size_t read = in.ReadRecord(n, bytes);
      if (errors_.Count() != before) {
        read_failure = "cannot read " + Utf8FromCp437(t.dos) + ": " + errors_.Last().what;
        break;
      }
      if (read != t.record_length) {
        // The host read no further: the file was cut while it was read.
        const std::int64_t now = in.Length();
        read_failure = "cannot read " + Utf8FromCp437(t.dos) + ": it became shorter while it was read (" +
                       std::to_string(length) + " bytes when the export began, " +
                       (now >= 0 ? std::to_string(now) : std::string("unknown")) + " at record " +
                       std::to_string(n) + ")";
        break;
      }
      t.row(bytes, n, cells);
      w.Row(cells);
    }
    return w.Finish();
  };
  const mode_t mode = ModeOf(files_.HostPath(t.dos));
  manifest_mode_ &= mode;
  return WriteFile(name, mode, write, [&] { return read_failure; });
}

bool Exporter::Write(FileKind kind, const std::string& dos) {
  if (files_.CheckName(dos)) return Refuse(files_.CheckName(dos)->what);
  if (files_.Exists(dos).Missing()) {
    result_.notices.push_back(Utf8FromCp437(dos) + " is not there");
    AddToManifest(dos, ", \"missing\": true");
    return true;
  }
  const long before = errors_.Count();
  auto in = files_.Open(dos, OpenMode::RandomReadOnly);
  const std::int64_t length = in ? in->Length() : -1;
  if (!in || length < 0 || errors_.Count() != before) {
    return Refuse("cannot read " + Utf8FromCp437(dos) + ": " + errors_.Last().what);
  }
  const Layout layout = DecideLayout(kind, *in, length).layout;
  const Table t = TableFor(kind, layout, dos, sys_.DateOrder == "A");
  const std::string name = ExportName(FoldDosCase(OwnName(t.dos)), o_.format);
  const long whole = static_cast<long>(static_cast<std::size_t>(length) / t.record_length);
  // A record number reaches 32,767 records: what lies past them no program can reach (a file
  // of a few blocks can hold millions of holes).
  const long records = std::min(whole, t.single ? 1L : kMostRecords);
  const auto rest = static_cast<std::size_t>(length) - static_cast<std::size_t>(records) * t.record_length;
  const bool done = WriteRecords({*in, length, before}, t, name, records);
  in->Close();
  if (!done) return false;
  if (std::string notice = LeftOutNotice(dos, whole, records, rest, t.single); !notice.empty()) {
    result_.notices.push_back(std::move(notice));
  }
  AddToManifest(dos, ", \"layout\": " + JsonString(ExportedLayoutText(layout)) + ", \"records\": " +
                         std::to_string(records) + ", \"bytes_left_out\": " + std::to_string(rest) +
                         ", \"export\": " + JsonString(name));
  return true;
}

bool Exporter::WriteManifest() {
  const std::string text = "{\n  \"source\": " + JsonString(o_.company_dir) + ",\n  \"format\": " +
                           JsonString(o_.format == Format::Csv ? "csv" : "json") + ",\n  \"century_rule\": " +
                           JsonString(kCenturyRule) + ",\n  \"files\": [" + manifest_files_ +
                           (manifest_files_.empty() ? "]\n}\n" : "\n  ]\n}\n");
  const auto write = [&](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); };
  return WriteFile(kManifestName, manifest_mode_, write, [] { return std::string(); });
}

ExportResult Exporter::Run() {
  if (!ReadSystem()) return result_;
  const std::string prefix = DataPathPrefixOf(sys_.DataPath);
  if (const auto error = files_.CheckName(prefix)) {
    Refuse("the data path \"" + FieldText(sys_.DataPath) + "\" does not resolve: " + error->what);
    return result_;
  }
  const long before = errors_.Count();
  const std::vector<std::string> listing = files_.List(prefix, "");
  const auto data_dir = files_.HostPath(DataFolderName(prefix));
  if (errors_.Count() != before || !data_dir) {
    Refuse("the data path \"" + FieldText(sys_.DataPath) + "\" names no folder that can be read");
    return result_;
  }
  if (!Prepare(*data_dir)) return result_;

  std::vector<std::pair<FileKind, std::string>> files = {{FileKind::System, kSystemFileName}};
  for (auto& file : DataFilesOf(prefix, listing)) files.push_back(std::move(file));
  for (const auto& [kind, dos] : files) {
    if (!Write(kind, dos)) return result_;
  }
  result_.done = WriteManifest();
  return result_;
}

}  // namespace

std::string PartName(const std::string& export_name) { return export_name + ".part"; }

// The ending is added and does not replace the DOS extension, or JAN.TRN and JAN.BSM would both
// become JAN.csv.
std::string ExportName(const std::string& dos_file_name, Format format) {
  return dos_file_name + Extension(format);
}

ExportResult ExportCompany(DosFiles& files, RunTimeErrors& errors, const ExportOptions& options) {
  return Exporter(files, errors, options).Run();
}

}  // namespace velm::books
