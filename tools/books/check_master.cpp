// velm-check's pass over the customer master: each record's key against the one before it
// (UNPOST finds a customer by a binary search) and its numbers, read from its bytes; the keys
// are kept for the transaction files. An old record is looked at as the 3.00 record its
// conversion gives.
#include <algorithm>

#include "datafiles/customer_file.h"
#include "datafiles/old_layouts.h"
#include "datafiles/record_count.h"
#include "tools/books/check_files.h"
#include "tools/books/text_out.h"

namespace velm::books::check {
namespace {

std::string KeyText(const PackedKey& key) { return "\"" + Utf8FromCp437(key.Bytes()) + "\""; }

}  // namespace

// A master of 32,767 customers is checked in about the time it takes to read it.
void CheckMaster(CompanyCheck& c) {
  const std::string name = CustomerFileName(c.prefix);
  auto o =
      c.Open(name, FileKind::Customers, Severity::Error, "UNPOST and ACCTPURG refuse to start without it");
  if (!o) return;
  const FieldPlace& id = PlaceOf(CustomerPlaces(), "Id");  // at the same place in both layouts
  const NumberPlaces numbers(CustomerPlaces());
  KeySet keys(static_cast<std::size_t>(std::clamp(o->count, 0L, kMostRecords)));
  PackedKey previous;
  std::vector<PackedKey> chunk_keys;
  const auto check = [&](codec::Bytes rec, long n) {
    const PackedKey key = PackKey(id.In(rec));
    if (n > 1 && key < previous) {
      c.Add(Severity::Error, "key-order", name, n, "Id",
            "the key " + KeyText(key) + " sorts before the key " + KeyText(previous) + " of record " +
                std::to_string(n - 1),
            "the customers are not in key order: UNPOST's binary search can miss customers that are there");
    } else if (n > 1 && key == previous) {
      c.Add(Severity::Warning, "duplicate-key", name, n, "Id",
            "the key " + KeyText(key) + " is also the key of record " + std::to_string(n - 1),
            "UNPOST takes a transaction of that customer back from whichever of the two its search meets");
    }
    c.CheckNumbers(rec, numbers, name, n);
    if (n <= kMostRecords) chunk_keys.push_back(key);
    previous = key;
  };
  const bool old = o->layout == Layout::Old;
  const long before = c.errors.Count();
  const codec::Bytes blank = old ? codec::Bytes(BlankOldCustomerBytes()) : codec::Bytes(BlankCustomerBytes());
  ForEachChunk(*o->file, blank, o->count, c.chunk, [&](const Chunk& chunk) {
    chunk_keys.clear();
    for (long i = 0; i < chunk.size; ++i) {
      if (old) {
        check(ConvertOldCustomer(chunk.Record(i)), chunk.first + i);
      } else {
        check(chunk.Record(i), chunk.first + i);
      }
    }
    keys.InsertAll(chunk_keys);
  });
  c.ReadToTheEnd(name, before);
  o->file->Close();
  c.keys = std::move(keys);
}

}  // namespace velm::books::check
