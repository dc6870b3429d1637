// What the checks of velm-check share while they look at one company: the findings so far, what
// the earlier checks learned (the data path, the master's keys, the layouts), the opening of a
// data file with its layout and size told, the look at a record's numbers, and the pass over a
// file's records a chunk at a time.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "datafiles/record_codec.h"
#include "datafiles/system_file.h"
#include "platform/books_claim.h"
#include "platform/dos_files.h"
#include "platform/run_time_errors.h"
#include "tools/books/fields.h"
#include "tools/books/findings.h"
#include "tools/books/key_set.h"
#include "tools/books/layouts.h"

namespace velm::books::check {

// Whether a data file of that DOS name stands in a listing of upper-case host names: under its
// own name or as DOS cut it to 8.3, as the file layer finds it.
bool Listed(const std::set<std::string>& upper_names, std::string_view dos_name);
// A listing's names in upper case, as Listed looks them up.
std::set<std::string> UpperNames(const std::vector<std::string>& names);
// A stored text as a finding shows it, in quotes.
std::string Quoted(std::string_view stored);
// "1 record", "2 records".
std::string Count(long n, const char* one, const char* many);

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

// The check of one company in progress: what it found and what the earlier steps learned, for
// the checks that look at more than one file.
class CompanyCheck {
 public:
  CompanyCheck(DosFiles& the_files, BooksClaims& the_claims, RunTimeErrors& the_errors,
               const BooksHolder* holder)
      : files(the_files), claims(the_claims), errors(the_errors), under_way(holder) {}

  // An open data file, its layout and the count of records the programs see.
  struct Opened {
    std::unique_ptr<DosFile> file;
    std::int64_t length = 0;
    Layout layout = Layout::Current;
    long count = 0;
  };

  // One finding (out of line: a hundred places call it, each only when something is found).
  void Add(Severity s, const char* code, const std::string& file, long record, const std::string& field,
           std::string what, std::string means);
  // A finding when reading the file raised a run-time error since `before`.
  void ReadToTheEnd(const std::string& name, long before);
  // Opens a data file for reading, decides its layout and looks at its size. Nothing when the
  // file is missing (a finding of `missing` severity), unreadable, or one of two host files
  // (told among the names that differ only in case).
  std::optional<Opened> Open(const std::string& name, FileKind kind, Severity missing,
                             const char* missing_means);
  // Open's first step: the file opened and measured, nothing more (its layout and count are left
  // as they are); `unreadable_means` says what a file that cannot be read means for the programs.
  std::optional<Opened> OpenForReading(const std::string& name, Severity missing, const char* missing_means,
                                       const char* unreadable_means = "the programs cannot use it");
  // The file's records are in one layout and UPGVELM would take it for the other.
  void LayoutConflict(const std::string& name, const LayoutDecision& d, std::int64_t length);

  // `consequence` says what becomes of a number that is none; the package's loss of totals by default.
  void CheckNumber(double value, const char* field, const std::string& name, long n,
                   const char* consequence = nullptr);
  template <class Record>
  void CheckNumbers(const Record& rec, FieldList<Record> fields, const std::string& name, long n) {
    for (const auto& f : fields) {
      if (const auto d = std::get_if<double Record::*>(&f.member)) {
        CheckNumber(rec.*(*d), f.name, name, n);
      } else if (const auto s = std::get_if<float Record::*>(&f.member)) {
        CheckNumber(static_cast<double>(rec.*(*s)), f.name, name, n);
      }
    }
  }
  // `amounts` stands for the consequence of a transaction's Amount, SalesTax or AuxAmount that is none.
  // Here, so that the pass over a file's records looks at the bits without a call.
  void CheckNumbers(codec::Bytes rec, const NumberPlaces& numbers, const std::string& name, long n,
                    const char* amounts = nullptr) {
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

  DosFiles& files;
  BooksClaims& claims;  // for what stands under the claim's file
  RunTimeErrors& errors;
  const BooksHolder* under_way;  // the program whose run holds the books, or none
  Report report;
  std::string prefix;  // the data path prefix
  std::optional<SystemRecord> sys;
  std::vector<std::string> listing;            // the data directory's files, as the host spells them
  std::optional<KeySet> keys;                  // the master's keys, once it was read
  std::optional<long> trans_categories;        // TRANS.CAT's count, once it was read
  std::vector<std::string> transaction_bases;  // upper-case base names of the ".TRN" files
  std::map<std::string, Layout> layouts;       // each file's layout, by its DOS name
  std::vector<unsigned char> chunk;            // records read at once (see ForEachChunk)

 private:
  // Open's other steps: the layout decided, the size told.
  void TellLayout(const std::string& name, FileKind kind, DosFile& first, Opened& o);
  void TellSize(const std::string& name, FileKind kind, DosFile& first, Opened& o);
};

}  // namespace velm::books::check
