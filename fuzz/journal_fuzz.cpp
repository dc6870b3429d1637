// UNPOST's journal found at a start, on the sample company laid out on the host (so that names
// resolve as the file layer resolves them): whatever the journal holds, the start never writes
// anything but records of this data directory's books (its master, its transaction categories,
// its summary categories and a transaction file of its own), each one the journal names, and
// then only the very new bytes the journal gives it; it completes a change only when the
// journal is exactly the unposting of its transaction and the books hold a state that unposting
// could have left; it never loses a journal it did not complete (the journal stays, or is set
// aside with its bytes unchanged); and a second start finds nothing more to do.
//
// Input: a byte for the form, then
//   form 0: the journal's bytes as they stand;
//   form 1: the journal's bytes but for its checksum, which is added;
//   form 2: a transaction of JAN.TRN (a byte for its number), whose unposting's journal is worked
//           out from the books; a byte per record for what the books hold of it (its old bytes,
//           its new ones, torn between the two, something else); then changes to the journal,
//           each an entry, what to change and a value (the file's name, the record's number or
//           length, a byte of the old or new bytes; an entry dropped or doubled).
// With 0x20 in the form byte, form 2 damages the journal's bytes once they are encoded (two
// bytes for where, one for how: cut there, a byte flipped, a 512-byte sector of zeros).
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/transaction_file.h"
#include "datafiles/unpost_journal.h"
#include "fuzz/fuzz_support.h"
#include "platform/host_calls.h"
#include "tools/sample_company.h"
#include "unpost/recovery.h"
#include "unpost/unposting.h"

using namespace velm;
namespace fs = std::filesystem;

namespace {

const char kPrefix[] = "DATA\\";

std::string Str(const RecordBytes& b) { return std::string(b.begin(), b.end()); }
RecordBytes Bytes(const std::string& s) { return RecordBytes(s.begin(), s.end()); }

// The sample company, and beside its books a few files a journal must never reach.
std::map<std::string, std::string> Company() {
  std::map<std::string, std::string> files;
  for (const auto& f : sample::SmallCompany()) {
    std::string name = f.path;
    for (char& c : name) {
      if (c == '/') c = '\\';
    }
    files[name] = f.bytes;
  }
  files["OUTSIDE.TRN"] = std::string(117, 'o');
  files["DATA\\OTHER.TXT"] = std::string(117, 'o');
  files["DATA\\CUSTOMER.OLD"] = files["DATA\\CUSTOMER.MAS"];
  return files;
}

const std::map<std::string, std::string>& Sample() {
  static const std::map<std::string, std::string> files = Company();
  return files;
}

// The journal of the unposting of record n of JAN.TRN, worked out from the books as UNPOST does.
std::optional<Journal> JournalOf(DosFiles& files, long n) {
  RecordsBefore before;
  before.transaction_file = TransactionFileName(kPrefix, "JAN");
  before.transaction_record = n;
  const TransactionBytesRead t = ReadTransactionBytes(files, before.transaction_file, n);
  if (!t.whole) return std::nullopt;
  before.transaction.assign(t.bytes.begin(), t.bytes.end());
  const TransactionRecord rec = DecodeTransaction(t.bytes);
  before.customer_file = CustomerFileName(kPrefix);
  auto master = files.Open(before.customer_file, OpenMode::RandomReadOnly);
  const long customers = CustomerCount(*master);
  master->Close();
  const FoundCustomer c = FindCustomer(files, before.customer_file, customers, CustomerKey(rec.CustomerId));
  if (!c.found) return std::nullopt;
  before.customer_record = c.n;
  before.customer.assign(c.bytes.begin(), c.bytes.end());
  before.category_file = TransCategoryFileName(kPrefix);
  if (UsesTransCategory(rec)) {
    const std::optional<int> m = CategoryIndex(rec.TransCategory);
    if (!m || *m < 1) return std::nullopt;
    auto cat = files.Open(before.category_file, OpenMode::RandomReadOnly);
    TransCategoryBytes bytes = BlankTransCategoryBytes();
    cat->ReadRecord(*m, bytes);
    cat->Close();
    before.category.assign(bytes.begin(), bytes.end());
  }
  before.summary_file = SummaryCategoryFileName(kPrefix);
  before.summary = Bytes(Sample().at("DATA\\SUMMARY.CAT").substr(0, kSummaryFileLength));
  return UnpostingJournal(before);
}

// Puts `bytes` as record n (of `length` bytes) of a file in the map, within what it holds.
void PutRecord(std::map<std::string, std::string>& files, const std::string& name, std::uint32_t n,
               const std::string& bytes) {
  std::string& f = files[name];
  const std::size_t at = static_cast<std::size_t>(n - 1) * bytes.size();
  if (at + bytes.size() <= f.size()) f.replace(at, bytes.size(), bytes);
}

const char* const kOtherNames[] = {"DATA\\jan.trn",         "DATA\\..\\DATA\\JAN.TRN", "JAN.TRN",
                                   "DATA\\CUSTOMER.OLD",    "C:\\DATA\\JAN.TRN",       "DATA\\FEB.TRN",
                                   "DATA\\.\\CUSTOMER.MAS", "DATA\\OTHER.TXT",         "OUTSIDE.TRN",
                                   "DATA\\..\\OUTSIDE.TRN", "DATA\\SUMMARY.CAT",       "DATA\\TRANS.CAT",
                                   "DATA\\UNPOST.JNL",      "DATA\\JAN.TRN\\X",        "data\\customer.mas",
                                   "DATA\\JAN .TRN",        "DATA\\VERYLONGNAME.TRN",  ""};

// The standard CRC-32 (reflected, polynomial 0xEDB88320), bit by bit.
std::uint32_t Crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (char ch : bytes) {
    crc ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return crc ^ 0xFFFFFFFFu;
}

// The path below the company's folder that the file layer takes a DOS name for.
std::string PathBelow(HostDosFiles& files, const fs::path& company, const std::string& dos) {
  const std::optional<std::string> host = files.HostPath(dos);
  if (!host) return "";
  return fs::path(*host).lexically_normal().lexically_relative(company.lexically_normal()).generic_string();
}

bool IsBook(const std::string& path) {
  if (path == "DATA/CUSTOMER.MAS" || path == "DATA/TRANS.CAT" || path == "DATA/SUMMARY.CAT") return true;
  return path.rfind("DATA/", 0) == 0 && path.size() > 9 && path.compare(path.size() - 4, 4, ".TRN") == 0 &&
         path.find('/', 5) == std::string::npos;
}

// The entry of the journal that names the file at the host path and its record at `at`, when
// the file layer takes the entry's name for that file.
template <class Entry>
const Entry* EntryAt(HostDosFiles& files, const std::vector<Entry>& entries, const std::string& path,
                     std::size_t at) {
  std::string dos = path;
  for (char& c : dos) {
    if (c == '/') c = '\\';
  }
  for (const Entry& e : entries) {
    const std::size_t from = static_cast<std::size_t>(e.record_number - 1) * e.record_length;
    if (at >= from && at < from + e.record_length && files.SameFile(e.file, dos)) return &e;
  }
  return nullptr;
}

// A host whose nth call of one kind fails with an I/O error, as a disk does; none when `call`
// is past the kinds.
struct Fault {
  std::uint8_t call = 0xFF;
  int nth = 0;
};

// The call made to fail at its nth time with an I/O error and the value that reports one.
template <class Result, class... Args>
void FailAt(std::function<Result(Args...)>& call, int nth) {
  auto count = std::make_shared<int>(0);
  const Result failed = [] {
    if constexpr (std::is_pointer_v<Result>) return Result{nullptr};
    else return Result{-1};
  }();
  call = [real = call, nth, failed, count](Args... args) -> Result {
    if (++*count == nth) {
      errno = EIO;
      return failed;
    }
    return real(args...);
  };
}

// The call of kind `kind` (its place among `calls`) made to fail; none past the last.
template <class... Calls>
void FailKind(HostCalls& c, int kind, int nth, Calls... calls) {
  int at = 0;
  ((at++ == kind ? FailAt(c.*calls, nth) : void()), ...);
}

HostCalls Failing(const Fault& f) {
  HostCalls c = RealHostCalls();
  FailKind(c, f.call % 16, f.nth, &HostCalls::open, &HostCalls::pread, &HostCalls::pwrite, &HostCalls::fsync,
           &HostCalls::close, &HostCalls::fstat, &HostCalls::stat, &HostCalls::rename, &HostCalls::renameat2,
           &HostCalls::unlink, &HostCalls::link, &HostCalls::opendir, &HostCalls::lstat);
  return c;
}

// Whether the journal is what the unposting of its transaction writes, worked out again from
// the old bytes it holds.
bool IsAnUnposting(const Journal& j) {
  const auto& entries = j.entries;
  if (entries.size() < 3) return false;
  RecordsBefore was;
  was.customer_file = entries.front().file;
  was.customer_record = static_cast<long>(entries.front().record_number);
  was.customer = entries.front().old_bytes;
  was.category_file = entries.size() == 4 ? entries[1].file : TransCategoryFileName(kPrefix);
  if (entries.size() == 4) was.category = entries[1].old_bytes;
  was.summary_file = entries[entries.size() - 2].file;
  was.summary = entries[entries.size() - 2].old_bytes;
  was.transaction_file = entries.back().file;
  was.transaction_record = static_cast<long>(entries.back().record_number);
  was.transaction = entries.back().old_bytes;
  const std::optional<Journal> expected = UnpostingJournal(was);
  return expected && EncodeJournal(*expected) == EncodeJournal(j);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fs::path root = fuzz::EmptyScratchFolder("journal");
  const fs::path company = root / "company";
  std::map<std::string, std::string> files = Sample();
  fuzz::Input in(data, size);
  const std::uint8_t form = in.Byte();
  Fault fault;
  if (form & 0x40) {
    fault.call = in.Byte();
    fault.nth = 1 + in.Byte();
  }
  std::string journal_bytes;
  if ((form & 0x1F) % 3 == 0) {
    journal_bytes = std::string(in.Rest());
  } else if ((form & 0x1F) % 3 == 1) {
    journal_bytes = std::string(in.Rest());
    const std::uint32_t crc = Crc32(journal_bytes);
    for (int i = 0; i < 4; ++i) journal_bytes += static_cast<char>((crc >> (8 * i)) & 0xFF);
  } else {
    RunTimeErrors errors;
    fuzz::MemoryDosFiles memory(errors);
    for (const auto& [name, bytes] : files) memory.Put(name, bytes);
    std::optional<Journal> j = JournalOf(memory, 1 + in.Byte() % 14);
    if (!j) return 0;
    for (const JournalEntry& e : j->entries) {
      const std::uint8_t state = in.Byte();
      std::string now = Str(e.old_bytes);
      if (state % 4 == 1) now = Str(e.new_bytes);
      if (state % 4 == 2) {
        const std::size_t cut = in.U16() % (e.record_length + 1);
        now = Str(e.new_bytes).substr(0, cut) + Str(e.old_bytes).substr(cut);
      }
      if (state % 4 == 3) now[in.U16() % e.record_length] ^= static_cast<char>(1 + in.Byte() % 255);
      PutRecord(files, e.file, e.record_number, now);
    }
    const std::uint16_t damage_at = (form & 0x20) ? in.U16() : 0;
    const std::uint8_t damage = (form & 0x20) ? in.Byte() : 0;
    while (!in.Empty() && !j->entries.empty()) {
      JournalEntry& e = j->entries[in.Byte() % j->entries.size()];
      switch (in.Byte() % 7) {
        case 0:
          e.file = kOtherNames[in.Byte() % std::size(kOtherNames)];
          break;
        case 1:
          e.record_number = in.U16();
          break;
        case 2: {
          e.record_length = 1 + in.U16() % 700;
          e.old_bytes.resize(e.record_length, ' ');
          e.new_bytes.resize(e.record_length, ' ');
          break;
        }
        case 3:
          e.old_bytes[in.U16() % e.record_length] ^= in.Byte();
          break;
        case 4:
          e.new_bytes[in.U16() % e.record_length] ^= in.Byte();
          break;
        case 5:
          j->entries.erase(j->entries.begin() + static_cast<std::ptrdiff_t>(in.Byte() % j->entries.size()));
          break;
        default:
          j->entries.push_back(e);
      }
    }
    journal_bytes = Str(EncodeJournal(*j));
    if (form & 0x20) {
      const std::size_t at = damage_at % journal_bytes.size();
      switch (damage % 3) {
        case 0: journal_bytes.resize(at); break;
        case 1: journal_bytes[at] = static_cast<char>(journal_bytes[at] ^ (damage | 1)); break;
        default: {
          const std::size_t sector = at / 512 * 512;
          for (std::size_t i = sector; i < sector + 512 && i < journal_bytes.size(); ++i)
            journal_bytes[i] = 0;
        }
      }
    }
  }
  files["DATA\\UNPOST.JNL"] = journal_bytes;
  if (form & 0x80) files["DATA\\UNPOST.JNW"] = "left over";
  fuzz::LayOutOnHost(company.string(), files);
  const auto before = fuzz::FilesOnHost(company.string());

  RunTimeErrors errors;
  const HostCalls calls = Failing(fault);
  HostDosFiles host(errors, company.string(), {}, calls);
  const Recovery r = RecoverJournal(host, errors, kPrefix);
  const auto after = fuzz::FilesOnHost(company.string());
  if (std::getenv("FUZZ_VERBOSE")) std::fprintf(stderr, "found %d\n", static_cast<int>(r.found));
  const std::optional<Journal> journal = DecodeJournal(Bytes(journal_bytes));
  const std::optional<JournalHead> head = DecodeJournalHead(Bytes(journal_bytes));

  // Nothing but the books' records changed, each to new bytes the journal gives it.
  bool books_changed = false;
  for (const auto& [path, now] : after) {
    const auto was = before.find(path);
    if (path == "DATA/UNPOST.JNL" || path == "DATA/UNPOST.JNW") {
      fuzz::Require(was != before.end() && was->second == now, "a journal that stays is left as it was",
                    path);
      continue;
    }
    if (path.rfind("DATA/SETASIDE.J", 0) == 0 && was == before.end()) {
      fuzz::Require(now == journal_bytes, "a journal is set aside with its bytes unchanged", path);
      continue;
    }
    fuzz::Require(was != before.end(), "the start makes no file but a set-aside journal", path);
    if (was->second == now) continue;
    fuzz::Require(IsBook(path), "the start writes nothing but the books", path);
    fuzz::Require(was->second.size() == now.size(), "the start never changes a book's length", path);
    fuzz::Require((journal.has_value() && IsAnUnposting(*journal)) || (!journal && head),
                  "the start writes only from a whole journal of an unposting, or the fixed part of one",
                  path);
    for (std::size_t at = 0; at < now.size(); ++at) {
      if (now[at] == was->second[at]) continue;
      if (journal) {
        const JournalEntry* e = EntryAt(host, journal->entries, path, at);
        fuzz::Require(e != nullptr, "the start writes only the records the journal names", path);
        const std::size_t from = static_cast<std::size_t>(e->record_number - 1) * e->record_length;
        fuzz::Require(now.substr(from, e->record_length) == Str(e->new_bytes),
                      "a record written holds the journal's new bytes", path);
      } else {
        const JournalEntryHead* e = EntryAt(host, head->entries, path, at);
        fuzz::Require(e != nullptr, "the start writes only the records the fixed part names", path);
        const std::size_t from = static_cast<std::size_t>(e->record_number - 1) * e->record_length;
        fuzz::Require(DigestOf(Bytes(now.substr(from, e->record_length))) == e->new_digest,
                      "a record written holds the new bytes the fixed part vouches for", path);
      }
    }
    books_changed = true;
  }
  for (const auto& [path, was] : before) {
    if (after.count(path)) continue;
    fuzz::Require(path == "DATA/UNPOST.JNL" || path == "DATA/UNPOST.JNW",
                  "the start removes no file but the journal's", path);
  }

  const bool journal_gone = !after.count("DATA/UNPOST.JNL");
  bool set_aside = false;
  for (const auto& [path, now] : after) set_aside = set_aside || (path.rfind("DATA/SETASIDE.J", 0) == 0);
  switch (r.found) {
    case JournalFound::Completed:
    case JournalFound::AlreadyComplete: {
      if (!journal) {
        // A damaged one: every record its fixed part names now holds the bytes it vouches for.
        fuzz::Require(head.has_value() && journal_gone && r.damaged, "a completed damaged journal is gone");
        for (const JournalEntryHead& e : head->entries) {
          const std::string name = PathBelow(host, company, e.file);
          fuzz::Require(after.count(name) != 0, "a completed journal names the books", e.file);
          const std::size_t from = static_cast<std::size_t>(e.record_number - 1) * e.record_length;
          fuzz::Require(DigestOf(Bytes(after.at(name).substr(from, e.record_length))) == e.new_digest,
                        "after a completion every record holds its new bytes", e.file);
        }
        if (r.found == JournalFound::AlreadyComplete)
          fuzz::Require(!books_changed, "a change found complete writes nothing");
        break;
      }
      // A completion the journal fully describes: exactly the unposting of its transaction, and
      // every record it names now holds its new bytes.
      fuzz::Require(journal.has_value() && journal_gone, "a completed journal is gone");
      fuzz::Require(journal->entries.size() == 3 || journal->entries.size() == 4,
                    "an unposting writes three or four records");
      for (const JournalEntry& e : journal->entries) {
        const std::string name = PathBelow(host, company, e.file);
        fuzz::Require(after.count(name) != 0, "a completed journal names the books as they are spelt here",
                      e.file);
        const std::size_t from = static_cast<std::size_t>(e.record_number - 1) * e.record_length;
        fuzz::Require(after.at(name).substr(from, e.record_length) == Str(e.new_bytes),
                      "after a completion every record holds its new bytes", e.file);
      }
      fuzz::Require(IsAnUnposting(*journal),
                    "a completed journal is exactly the unposting of its transaction");
      const auto& entries = journal->entries;
      // Before the start the books held what the unposting, stopped on its way, could have
      // left: the records it had written new, at most one torn, the rest old.
      bool reached_old = false;
      for (const JournalEntry& e : entries) {
        const std::size_t from = static_cast<std::size_t>(e.record_number - 1) * e.record_length;
        const std::string then = before.at(PathBelow(host, company, e.file)).substr(from, e.record_length);
        if (then == Str(e.new_bytes) && !reached_old) continue;
        if (then == Str(e.old_bytes)) {
          reached_old = true;
          continue;
        }
        fuzz::Require(!reached_old, "records after the one being written held their old bytes", e.file);
        for (std::size_t i = 0; i < then.size(); ++i) {
          fuzz::Require(
              then[i] == static_cast<char>(e.old_bytes[i]) || then[i] == static_cast<char>(e.new_bytes[i]),
              "a torn record held only old and new bytes", e.file);
        }
        reached_old = true;
      }
      if (r.found == JournalFound::AlreadyComplete)
        fuzz::Require(!books_changed, "a change found complete writes nothing");
      break;
    }
    case JournalFound::NeverBegan:
      // Removed only when the fixed part names the books and each record still holds its old bytes.
      fuzz::Require(!journal.has_value() && head.has_value() && !books_changed && journal_gone,
                    "only a damaged journal whose change never began is removed as such");
      for (const JournalEntryHead& e : head->entries) {
        const std::string name = PathBelow(host, company, e.file);
        fuzz::Require(IsBook(name) && before.count(name) != 0, "a journal removed names the books", e.file);
        const std::size_t from = static_cast<std::size_t>(e.record_number - 1) * e.record_length;
        const std::string held = before.at(name).size() >= from + e.record_length
                                     ? before.at(name).substr(from, e.record_length)
                                     : std::string();
        fuzz::Require(DigestOf(Bytes(held)) == e.old_digest, "every record held its old bytes", e.file);
      }
      break;
    case JournalFound::Damaged:
      fuzz::Require(!journal.has_value() && !books_changed && journal_gone && set_aside,
                    "a damaged journal not completed is set aside, the books untouched");
      break;
    case JournalFound::NotItsJournal:
    case JournalFound::FilesChanged:
    case JournalFound::Planted:
      fuzz::Require(!books_changed && journal_gone && set_aside,
                    "a journal not completed is set aside, the books untouched");
      break;
    case JournalFound::None:
      fuzz::Broken("a journal that is there is found");
    default:
      fuzz::Require(!books_changed || r.found == JournalFound::NotCompleted ||
                        r.found == JournalFound::CompleteJournalStays,
                    "a journal that stays has changed nothing");
      // (Removed but for the flush of its folder, a journal is told as staying: its removal may
      // not last.)
      fuzz::Require(!journal_gone || r.found == JournalFound::CompleteJournalStays,
                    "a journal that stays is there");
  }

  // A second start finds nothing more to write (after one that could not finish it may).
  if (EndsTheStart(r.found)) return 0;
  RunTimeErrors again_errors;
  HostDosFiles again(again_errors, company.string());
  const auto settled = fuzz::FilesOnHost(company.string());
  RecoverJournal(again, again_errors, kPrefix);
  for (const auto& [path, now] : fuzz::FilesOnHost(company.string())) {
    if (path == "DATA/UNPOST.JNL" || path.rfind("DATA/SETASIDE.J", 0) == 0) continue;
    fuzz::Require(settled.count(path) && settled.at(path) == now, "a second start changes no book", path);
  }
  return 0;
}
