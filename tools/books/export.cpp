// The export of the books: the plan of files to write, the guard against writing over an
// earlier export or into the company's folders, and one table per data file.
#include "tools/books/export.h"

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

std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

const char* Extension(Format f) { return f == Format::Csv ? ".csv" : ".json"; }

// Whether a name in the out folder is one an export writes: a DOS name, then .csv or .json.
bool LooksExported(const std::string& name) {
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
  return {NumberText(v), std::isfinite(v)};
}

// The columns of a record with its field list: the record's number in its file, then the
// fields in their order, a date followed by its ISO twin; `extra` goes in after the field
// it names.
struct Extra {
  const char* after = nullptr;
  const char* name = nullptr;
  std::function<Cell(codec::Bytes)> cell;
};

template <class Record>
std::vector<std::string> Header(FieldList<Record> fields, const Extra& extra) {
  std::vector<std::string> h{"Record"};
  for (const auto& f : fields) {
    h.push_back(f.name);
    if (f.meaning != Meaning::Plain) h.push_back(std::string(f.name) + "Iso");
    if (extra.after && std::strcmp(extra.after, f.name) == 0) h.push_back(extra.name);
  }
  return h;
}

template <class Record>
void Cells(const Record& rec, FieldList<Record> fields, long n, bool month_first, codec::Bytes bytes,
           const Extra& extra, std::vector<Cell>& out) {
  out.clear();
  out.push_back({std::to_string(n), true});
  for (const auto& f : fields) {
    if (const auto t = std::get_if<std::string Record::*>(&f.member)) {
      const std::string& stored = rec.*(*t);
      out.push_back(TextCell(stored));
      if (f.meaning == Meaning::Yymmdd) out.push_back({IsoDateOfYymmdd(stored), false});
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
  std::string dos;  // the DOS name as the programs form it
  std::size_t record_length;
  std::vector<std::string> header;
  std::function<void(codec::Bytes, long, std::vector<Cell>&)> row;
  bool single = false;  // a file of one record (VELM.SYS, VELM.SUM, a ".BSM"): what follows it is not read
};

// The file's own name without the data path: "DATA\\JAN.TRN" -> "JAN.TRN".
std::string OwnName(const std::string& dos) {
  const auto at = dos.find_last_of("\\/:");
  return at == std::string::npos ? dos : dos.substr(at + 1);
}

template <class Record, class Decode>
Table MakeTable(std::string dos, std::size_t record_length, FieldList<Record> fields, Decode decode,
                bool month_first, bool single, Extra extra = {}) {
  Table t{std::move(dos), record_length, Header(fields, extra), {}, single};
  t.row = [fields, decode, month_first, extra](codec::Bytes bytes, long n, std::vector<Cell>& out) {
    Cells(decode(bytes), fields, n, month_first, bytes, extra, out);
  };
  return t;
}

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
  const bool old = layout == Layout::Old;
  const std::size_t length = RecordLength(kind, layout);
  const Extra record_number{kRecordNumberFollows, "RecordNumber", [](codec::Bytes b) {
                              return Cell{std::to_string(RecordNumberOf(b)), true};
                            }};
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
  return {};
}

class Exporter {
 public:
  Exporter(HostDosFiles& files, RunTimeErrors& errors, const ExportOptions& options)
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
  bool WriteManifest();

  HostDosFiles& files_;
  RunTimeErrors& errors_;
  const ExportOptions& o_;
  ExportResult result_;
  std::string manifest_files_;  // the manifest's entries so far
  SystemRecord sys_;            // VELM.SYS as read (one before 3.00 as the conversion makes it)
  fs::path out_;                // the out folder, once it is known to be one to write into
};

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
    const auto [b, o] = std::mismatch(base.begin(), base.end(), out.begin(), out.end());
    if (b == base.end()) {
      return Refuse(o_.out_dir +
                    " is in the company's folder or its data folder; an export is never written there");
    }
  }
  if (fs::exists(out, ec)) {
    if (!fs::is_directory(out, ec)) return Refuse(o_.out_dir + " is not a folder");
    std::vector<fs::path> earlier;
    for (const auto& e : fs::directory_iterator(out, ec)) {
      const std::string name = e.path().filename().string();
      if (name == kManifestName || LooksExported(name)) earlier.push_back(e.path());
    }
    if (ec) return Refuse("cannot read the folder " + o_.out_dir + ": " + ec.message());
    if (!earlier.empty() && !o_.force) {
      return Refuse(o_.out_dir + " already holds an export (" + earlier.front().filename().string() +
                    "); give --force to write over it");
    }
    for (const auto& p : earlier) {
      if (!fs::remove(p, ec) || ec) return Refuse("cannot remove " + p.string() + " of the earlier export");
    }
  } else if (!fs::create_directories(out, ec) || ec) {
    return Refuse("cannot make the folder " + o_.out_dir + (ec ? ": " + ec.message() : ""));
  }
  out_ = out;
  return true;
}

bool Exporter::ReadSystem() {
  const SystemRead read = ReadSystemAnyLayout(files_, errors_, o_.company_dir);
  if (!read.read) return Refuse(read.why);
  sys_ = read.sys;
  return true;
}

bool Exporter::Write(FileKind kind, const std::string& dos) {
  if (files_.CheckName(dos)) return Refuse(files_.CheckName(dos)->what);
  if (files_.Exists(dos).Missing()) {
    result_.notices.push_back(Utf8FromCp437(dos) + " is not there");
    manifest_files_ += std::string(manifest_files_.empty() ? "\n" : ",\n") + "    {\"file\": " +
                       JsonString(Utf8FromCp437(dos)) + ", \"missing\": true}";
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
  const std::string name = ExportName(Upper(OwnName(t.dos)), o_.format);
  const fs::path final_path = out_ / name;
  const fs::path part = out_ / (name + ".part");
  std::FILE* f = std::fopen(part.c_str(), "wb");
  if (!f) return Refuse("cannot write " + part.string() + ": " + std::strerror(errno));
  long records = static_cast<long>(static_cast<std::size_t>(length) / t.record_length);
  if (t.single) records = std::min(records, 1L);
  const auto rest = static_cast<std::size_t>(length) - static_cast<std::size_t>(records) * t.record_length;
  TableWriter w(o_.format, f, t.header);
  std::vector<unsigned char> bytes(t.record_length);
  std::vector<Cell> cells;
  bool read_ok = true;
  for (long n = 1; n <= records && read_ok; ++n) {
    read_ok = in->ReadRecord(n, bytes) == t.record_length && errors_.Count() == before;
    t.row(bytes, n, cells);
    w.Row(cells);
  }
  in->Close();
  const bool written = w.Finish();
  const bool closed = std::fclose(f) == 0;
  std::error_code ec;
  if (!read_ok) {
    fs::remove(part, ec);
    return Refuse("cannot read " + Utf8FromCp437(dos) + ": " + errors_.Last().what);
  }
  if (!written || !closed) {
    fs::remove(part, ec);
    return Refuse("cannot write " + final_path.string() + " (is the disk full?)");
  }
  fs::rename(part, final_path, ec);
  if (ec) return Refuse("cannot write " + final_path.string() + ": " + ec.message());
  result_.written.push_back(name);
  if (records == 0 && rest != 0) {
    result_.notices.push_back(Utf8FromCp437(dos) + ": " + std::to_string(rest) +
                              " bytes, less than one whole record; no record was exported");
  } else if (rest != 0) {
    result_.notices.push_back(Utf8FromCp437(dos) + (t.single ? ": the " + std::to_string(rest) +
                                                                   " bytes after its one record were left out"
                                                : ": the last " + std::to_string(rest) +
                                                      " bytes are only part of a record and were left out"));
  }
  manifest_files_ += std::string(manifest_files_.empty() ? "\n" : ",\n") +
                     "    {\"file\": " + JsonString(Utf8FromCp437(dos)) + ", \"layout\": " +
                     JsonString(layout == Layout::Old       ? "before 3.00"
                                : layout == Layout::Current ? "3.00"
                                                            : "unclear, read as 3.00") +
                     ", \"records\": " + std::to_string(records) +
                     ", \"bytes_left_out\": " + std::to_string(rest) + ", \"export\": " + JsonString(name) +
                     "}";
  return true;
}

bool Exporter::WriteManifest() {
  const std::string text = "{\n  \"source\": " + JsonString(o_.company_dir) + ",\n  \"format\": " +
                           JsonString(o_.format == Format::Csv ? "csv" : "json") + ",\n  \"century_rule\": " +
                           JsonString(kCenturyRule) + ",\n  \"files\": [" + manifest_files_ +
                           (manifest_files_.empty() ? "]\n}\n" : "\n  ]\n}\n");
  const fs::path path = out_ / kManifestName;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return Refuse("cannot write " + path.string() + ": " + std::strerror(errno));
  const bool written = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  if (std::fclose(f) != 0 || !written) return Refuse("cannot write " + path.string());
  result_.written.push_back(kManifestName);
  return true;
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

std::string ExportName(const std::string& dos_file_name, Format format) {
  return dos_file_name + Extension(format);
}

ExportResult ExportCompany(HostDosFiles& files, RunTimeErrors& errors, const ExportOptions& options) {
  return Exporter(files, errors, options).Run();
}

}  // namespace velm::books
