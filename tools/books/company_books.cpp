// Reading a company's books whole: the system file in its layout, the data files' records, and
// the check of them, under one claim.
#include "tools/books/company_books.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

#include "datafiles/audit_trail.h"
#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/old_layouts.h"
#include "datafiles/record_count.h"
#include "datafiles/transaction_file.h"
#include "datafiles/ytd_summary.h"
#include "platform/dos_names.h"
#include "platform/host_books_claims.h"
#include "platform/listing_cache.h"
#include "tools/books/check.h"
#include "tools/books/history.h"
#include "tools/books/reading.h"
#include "tools/books/text_out.h"

namespace velm::books {
namespace {

bool EndsWith(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string OwnName(const std::string& dos) {
  const auto at = dos.find_last_of("\\/:");
  return at == std::string::npos ? dos : dos.substr(at + 1);
}

bool OneRecord(FileKind kind) {
  return kind == FileKind::System || kind == FileKind::YtdSummary || kind == FileKind::TransactionSummary;
}


// Reads the whole records of a data file: into its `bytes`, or, for a file `stream` streams,
// through `buffer` (reused from file to file) to the stream. False (with `why`) when it cannot be
// read.
bool ReadFile(DosFiles& files, RunTimeErrors& errors, BookFile& f, const RecordStream* stream,
              std::vector<unsigned char>& buffer, std::string& why) {
  if (const auto error = files.CheckName(f.dos)) {
    why = error->what;
    return false;
  }
  if (files.Exists(f.dos).Missing()) {
    f.missing = true;
    return true;
  }
  const long before = errors.Count();
  auto in = files.Open(f.dos, OpenMode::RandomReadOnly);
  f.length = in ? in->Length() : -1;
  if (!in || f.length < 0 || errors.Count() != before) {
    why = "cannot read " + Utf8FromCp437(f.dos) + ": " + errors.Last().what;
    return false;
  }
  f.layout = DecideLayout(f.kind, *in, f.length).layout;
  f.record_length = RecordLength(f.kind, f.layout);
  const auto length = static_cast<std::size_t>(f.length);
  f.whole_records = static_cast<long>(length / f.record_length);
  // A record number reaches 32,767 records: what lies past them no program can reach, and a
  // sparse file of a few blocks can hold millions of them.
  f.records = std::min(f.whole_records, OneRecord(f.kind) ? 1L : kMostRecords);
  f.left_out = length - static_cast<std::size_t>(f.records) * f.record_length;
  const bool streamed = stream && stream->streams(f.kind);
  // Read in chunks of whole records (64 KiB or so, each read straight into place, or into the
  // buffer for a stream), then the records after the last whole chunk one by one.
  const long per_chunk = std::max(1L, static_cast<long>((64u << 10) / f.record_length));
  const std::size_t chunk = static_cast<std::size_t>(per_chunk) * f.record_length;
  if (streamed) {
    if (buffer.size() < chunk) buffer.resize(chunk);
  } else {
    f.bytes.assign(static_cast<std::size_t>(f.records) * f.record_length, '\0');
  }
  unsigned char* const into = reinterpret_cast<unsigned char*>(f.bytes.data());
  const auto place = [&](long first, std::size_t bytes) -> std::span<unsigned char> {
    if (streamed) return {buffer.data(), bytes};
    return {into + static_cast<std::size_t>(first - 1) * f.record_length, bytes};
  };
  const auto read = [&](long record, long first, std::size_t bytes) {
    const std::span<unsigned char> at = place(first, bytes);
    if (in->ReadRecord(record, at) != bytes || errors.Count() != before) return false;
    if (streamed) stream->take(f, at, first);
    return true;
  };
  const long chunks = f.records / per_chunk;
  bool read_ok = true;
  for (long c = 1; c <= chunks && read_ok; ++c) read_ok = read(c, (c - 1) * per_chunk + 1, chunk);
  for (long n = chunks * per_chunk + 1; n <= f.records && read_ok; ++n) read_ok = read(n, n, f.record_length);
  in->Close();
  if (!read_ok) {
    why = "cannot read " + Utf8FromCp437(f.dos) + ": " + errors.Last().what;
    return false;
  }
  return true;
}

}  // namespace

std::string UtcNow() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return text;
}

codec::Bytes RecordBytes(const BookFile& f, long n) {
  return {reinterpret_cast<const unsigned char*>(f.bytes.data()) +
              static_cast<std::size_t>(n - 1) * f.record_length,
          f.record_length};
}
namespace {

// The record `n` of `f`, decoded as its layout says.
template <auto kDecodeOld, auto kDecode>
auto DecodedAt(const BookFile& f, long n) {
  return f.layout == Layout::Old ? kDecodeOld(RecordBytes(f, n)) : kDecode(RecordBytes(f, n));
}

}  // namespace

CustomerRecord CustomerAt(const BookFile& f, long n) {
  return DecodedAt<DecodeOldCustomer, DecodeCustomer>(f, n);
}
TransactionRecord TransactionAt(const BookFile& f, long n) {
  return DecodedAt<DecodeOldTransaction, DecodeTransaction>(f, n);
}
SummaryCategoryRecord SummaryCategoryAt(const BookFile& f, long n) {
  return DecodedAt<DecodeOldSummaryCategory, DecodeSummaryCategory>(f, n);
}
TransCategoryRecord TransCategoryAt(const BookFile& f, long n) {
  return DecodedAt<DecodeOldTransCategory, DecodeTransCategory>(f, n);
}
YtdSummaryRecord YtdSummaryAt(const BookFile& f, long n) {
  return DecodedAt<DecodeOldYtdSummary, DecodeYtdSummary>(f, n);
}

SystemRead ReadSystemAnyLayout(DosFiles& files, RunTimeErrors& errors, const std::string& company_dir) {
  SystemRead r;
  const std::string name = kSystemFileName;
  if (const auto error = files.CheckName(name)) {
    r.why = VisibleUtf8(error->what);
    return r;
  }
  if (files.Exists(name).Missing()) {
    r.why = VisibleUtf8("no VELM.SYS in " + company_dir);
    return r;
  }
  const long before = errors.Count();
  auto f = files.Open(name, OpenMode::RandomReadOnly);
  const std::int64_t length = f ? f->Length() : -1;
  if (!f || length < 0 || errors.Count() != before) {
    r.why = VisibleUtf8("VELM.SYS cannot be read: " + errors.Last().what);
    return r;
  }
  r.length = length;
  if (length < static_cast<std::int64_t>(kOldSystemRecordLength)) {
    r.why = "VELM.SYS is too short to be a system file of any version (" + std::to_string(length) + " bytes)";
    return r;
  }
  if (DecideLayout(FileKind::System, *f, length).layout == Layout::Old) {
    OldSystemBytes old{};
    const bool read = f->ReadRecord(1, old) == old.size();
    f->Close();
    if (!read) {
      r.why = VisibleUtf8("VELM.SYS cannot be read whole: " + errors.Last().what);
      return r;
    }
    r.sys = DecodeOldSystemRecord(old);
    r.layout = Layout::Old;
    r.read = true;
    return r;
  }
  f->Close();
  const ReadSystemFileResult read = ReadSystemFile(files);
  if (read.state != SystemFileState::Current) {
    r.why = VisibleUtf8("VELM.SYS cannot be read whole: " + errors.Last().what);
    return r;
  }
  r.sys = read.sys.record;
  r.read = true;
  return r;
}

std::vector<std::pair<FileKind, std::string>> DataFilesOf(const std::string& prefix,
                                                         const std::vector<std::string>& listing) {
  std::vector<std::pair<FileKind, std::string>> files = {
      {FileKind::Customers, CustomerFileName(prefix)},
      {FileKind::SummaryCategories, SummaryCategoryFileName(prefix)},
      {FileKind::TransCategories, TransCategoryFileName(prefix)},
      {FileKind::YtdSummary, YtdSummaryFileName(prefix)},
  };
  std::set<std::string> bases, names;
  // The names of the data files start with the prefix's last part when it has no last backslash
  // (DATA: DATAJAN.TRN is the transaction file JAN of the data path DATA).
  const std::string lead = FoldDosCase(std::string(DataNameLead(prefix)));
  for (const auto& host : listing) {
    const std::string up = FoldDosCase(host);
    if (up.compare(0, lead.size(), lead) != 0) continue;
    names.insert(up.substr(lead.size()));
    if (up.size() > lead.size() + 4 && (EndsWith(up, ".TRN") || EndsWith(up, ".BSM")))
      bases.insert(up.substr(lead.size(), up.size() - lead.size() - 4));
  }
  for (const auto& base : bases) {
    if (names.count(base + ".TRN"))
      files.emplace_back(FileKind::Transactions, TransactionFileName(prefix, base));
    if (names.count(base + ".BSM"))
      files.emplace_back(FileKind::TransactionSummary, TransactionSummaryFileName(prefix, base));
  }
  return files;
}

CompanyBooks ReadCompanyBooks(HostDosFiles& host, RunTimeErrors& errors, const std::string& company_dir,
                              const std::string& label, double wait_seconds, const RecordStream* stream) {
  CompanyBooks b;
  b.read_at = UtcNow();
  // The books are read between a program's changes, and the check and the records read below
  // see one state of them.
  ListingCache files(host);
  HostBooksClaims claims(host);
  const BooksReading reading = ClaimForReading(files, claims, ToolWait(label, wait_seconds));
  if (reading.claim.State() == ClaimState::TimedOut) {
    b.why = GaveUpText(reading, wait_seconds);
    return b;
  }
  if (const auto unclaimed = UnclaimedReason(reading)) b.unclaimed = *unclaimed;
  b.report = CheckUnderReading(files, claims, errors, reading);
  b.system = ReadSystemAnyLayout(files, errors, company_dir);
  if (!b.system.read) {
    b.why = b.system.why;
    return b;
  }
  const std::string prefix = DataPathPrefixOf(b.system.sys.DataPath);
  if (const auto error = files.CheckName(prefix)) {
    b.why = VisibleUtf8("the data path \"" + FieldText(b.system.sys.DataPath) + "\" does not resolve: " +
                        error->what);
    return b;
  }
  const long before = errors.Count();
  const std::vector<std::string> listing = files.List(prefix, "");
  if (errors.Count() != before || !files.HostPath(DataFolderName(prefix))) {
    b.why = "the data path \"" + FieldText(b.system.sys.DataPath) + "\" names no folder that can be read";
    return b;
  }
  std::vector<unsigned char> buffer;  // a stream's chunks, file after file
  for (const auto& [kind, dos] : DataFilesOf(prefix, listing)) {
    BookFile f;
    f.kind = kind;
    f.dos = dos;
    f.name = FoldDosCase(OwnName(dos));
    std::string why;
    if (!ReadFile(files, errors, f, stream, buffer, why)) {
      b.why = VisibleUtf8(why);
      b.files.clear();
      return b;
    }
    b.files.push_back(std::move(f));
  }
  // The audit trail, read under the same claim as the books it tells of.
  const TrailRead trail = ReadTrail(files, TrailFileName(prefix));
  for (const HistoryItem& item : History(trail)) b.history.push_back(item.text);
  if (const ChainVerdict chain = VerifyChain(trail); chain.broken) b.trail_broken = chain.broken->what;
  b.read = true;
  return b;
}

}  // namespace velm::books
