// velm-check's pass over a transaction file: each transaction looked at in its bytes as UNPOST
// would take it back (its amounts, its customer in the master, its categories, its flags), a
// chunk of customers looked up in the master's keys at once. An old record is looked at as the
// 3.00 record its conversion gives.
#include <cmath>

#include "datafiles/old_layouts.h"
#include "datafiles/partial_record.h"
#include "datafiles/transaction_file.h"
#include "datafiles/unpost_takes.h"
#include "tools/books/check_files.h"
#include "tools/books/text_out.h"

namespace velm::books::check {
namespace {

struct FlagField {
  const FieldPlace& place;
  const char* other;  // what a program takes any character but "0" and "1" for
};

// The places of the fields a transaction's check looks at, found once.
struct TransactionFields {
  const std::vector<FieldPlace>& places = TransactionPlaces();
  const NumberPlaces numbers{places};
  const FieldPlace& customer = PlaceOf(places, "CustomerId");
  const FieldPlace& summary = PlaceOf(places, "SummaryCategory");
  const FieldPlace& category = PlaceOf(places, "TransCategory");
  const FlagField flags[3] = {{PlaceOf(places, "Posted"), "posted"},
                              {PlaceOf(places, "Billed"), "not billed"},
                              {PlaceOf(places, "Deleted"), "not deleted"}};
  const FieldPlace& amount = PlaceOf(places, "Amount");
  const FieldPlace& sales_tax = PlaceOf(places, "SalesTax");
  const FieldPlace& aux_amount = PlaceOf(places, "AuxAmount");
};

const TransactionFields& Fields() {
  static const TransactionFields fields;
  return fields;
}

constexpr char kPartialRefused[] =
    "UNPOST refuses this record as one that cannot be read (the file holds only part of it)";

// One transaction as its checks look at it: record `n` of the file `name`, of whose bytes the
// file holds `held` (fewer for a partial last record of a 3.00 file, whose missing bytes `t`
// holds as blanks).
struct Transaction {
  codec::Bytes t;
  const std::string& name;
  long n;
  std::size_t held;
  // A record UNPOST does not hold whole is refused before anything it holds is looked at.
  bool PartialRefused() const {
    return held < kTransactionRecordLength &&
           PartialRecordUseOf(Program::Unpost) == PartialRecordUse::Refused;
  }
};

// The numbers, with what UNPOST's own rule says of amounts that are no numbers.
void CheckAmounts(CompanyCheck& c, const Transaction& x) {
  const TransactionFields& f = Fields();
  TransactionRecord amounts;
  amounts.SummaryCategory = 22.0f;  // one that needs no transaction category: only the amounts are asked
  amounts.Amount = codec::GetFloat64(x.t, f.amount.offset);
  amounts.SalesTax = codec::GetFloat64(x.t, f.sales_tax.offset);
  amounts.AuxAmount = codec::GetFloat64(x.t, f.aux_amount.offset);
  c.CheckNumbers(
      x.t, f.numbers, x.name, x.n,
      CanTake(amounts, 0) == Takeable::AmountNotANumber
          ? "UNPOST refuses to take this transaction back (\"CANNOT UNPOST: AN AMOUNT IS NOT A NUMBER\"); "
            "it cannot be shown"
          : nullptr);
}

void TellUnknownCustomer(CompanyCheck& c, const Transaction& x) {
  const TransactionFields& f = Fields();
  // The flags are one character each.
  const char posted = static_cast<char>(x.t[f.flags[0].place.offset]),
             billed = static_cast<char>(x.t[f.flags[1].place.offset]),
             deleted = static_cast<char>(x.t[f.flags[2].place.offset]);
  const bool unpostable =
      posted != kFlagDoesNotHold[0] && billed != kFlagHolds[0] && deleted != kFlagHolds[0];
  const std::string what = "the customer " + Quoted(f.customer.In(x.t)) + " is not in the customer master";
  if (x.PartialRefused()) {
    c.Add(Severity::Note, "unknown-customer", x.name, x.n, f.customer.name, what, kPartialRefused);
  } else if (unpostable) {
    c.Add(Severity::Error, "unknown-customer", x.name, x.n, f.customer.name, what,
          "UNPOST stops with \"CUSTOMER NOT FOUND\" when this transaction is taken back");
  } else {
    c.Add(Severity::Note, "unknown-customer", x.name, x.n, f.customer.name, what,
          "UNPOST refuses this transaction (billed, deleted or not posted) before it looks for the customer");
  }
}

// What UNPOST's own rule says of the categories, asked only off the usual case.
Takeable UnpostTakes(const CompanyCheck& c, float summary, float category) {
  TransactionRecord probe;
  probe.SummaryCategory = summary;
  probe.TransCategory = category;
  return CanTake(probe, c.trans_categories ? *c.trans_categories : 0);
}

void CheckCategories(CompanyCheck& c, const Transaction& x) {
  const TransactionFields& f = Fields();
  const float s = codec::GetFloat32(x.t, f.summary.offset);
  const float m = codec::GetFloat32(x.t, f.category.offset);
  const bool plain =
      s >= 1.0f && s <= 23.0f && s == static_cast<float>(static_cast<int>(s));  // the usual case
  if (!plain && std::isfinite(s)) {
    const auto i = CategoryIndex(s);
    if (UnpostTakes(c, s, m) == Takeable::NoSummaryCategory) {
      c.Add(Severity::Error, "summary-category", x.name, x.n, f.summary.name,
            "the summary category " + NumberText(s) + " does not round to a category 1 to 23",
            "UNPOST cannot take the transaction back: there are 23 summary categories");
    } else if (static_cast<float>(*i) != s) {
      c.Add(Severity::Warning, "summary-category-fraction", x.name, x.n, f.summary.name,
            "the summary category " + NumberText(s) + " is not a whole number",
            "UNPOST compares it as it stands when it takes the transaction back from the customer, but takes "
            "the "
            "amount out of category " +
                std::to_string(*i));
    }
  }
  const bool plain_record = m >= 1.0f && m <= 32767.0f && m == static_cast<float>(static_cast<int>(m)) &&
                            c.trans_categories &&
                            static_cast<long>(m) <= *c.trans_categories;  // the usual case
  if (c.trans_categories && !plain_record && std::isfinite(m)) {
    if (UnpostTakes(c, s, m) == Takeable::NoTransCategory) {
      c.Add(Severity::Error, "trans-category", x.name, x.n, f.category.name,
            "the transaction category " + NumberText(m) + " names no record of TRANS.CAT (it holds " +
                Count(*c.trans_categories, "record", "records") + ")",
            "UNPOST cannot take the transaction out of its category's count and totals");
    }
  }
}

void CheckFlags(CompanyCheck& c, const Transaction& x) {
  for (const auto& f : Fields().flags) {
    // A flag past the end of the file holds nothing: the partial-record finding tells of it.
    if (f.place.offset >= x.held) continue;
    const char v = static_cast<char>(x.t[f.place.offset]);
    if (v != kFlagHolds[0] && v != kFlagDoesNotHold[0]) {
      const auto byte = static_cast<unsigned char>(v);
      const std::string shown = byte == ' ' ? std::string("a space")
                               : byte < 32 ? "the byte " + std::to_string(byte)
                                           : Quoted(f.place.In(x.t));
      c.Add(Severity::Warning, "flag", x.name, x.n, f.place.name,
            "the flag holds " + shown + ", neither \"0\" nor \"1\"",
            x.PartialRefused() ? kPartialRefused : std::string("the programs take it for ") + f.other);
    }
  }
}

// Each transaction is looked at in its bytes, as the master's records are.
void CheckTransaction(CompanyCheck& c, codec::Bytes t, const std::string& name, long n, bool known_customer,
                      std::size_t held = kTransactionRecordLength) {
  const Transaction x{t, name, n, held};
  CheckAmounts(c, x);
  if (!known_customer) TellUnknownCustomer(c, x);
  CheckCategories(c, x);
  CheckFlags(c, x);
}

// Whether the transaction's customer is in the master (or the master could not be read).
bool KnownCustomer(const CompanyCheck& c, codec::Bytes t) {
  return !c.keys || c.keys->Contains(PackKey(Fields().customer.In(t)));
}

// The same for each transaction of a chunk, the keys (`keys` a scratch list) looked up together.
void KnownCustomers(const CompanyCheck& c, const Chunk& chunk, std::vector<PackedKey>& keys,
                    std::vector<bool>& known) {
  if (!c.keys) {
    known.assign(static_cast<std::size_t>(chunk.size), true);
    return;
  }
  const FieldPlace& customer = Fields().customer;
  keys.clear();
  for (long i = 0; i < chunk.size; ++i) keys.push_back(PackKey(customer.In(chunk.Record(i))));
  c.keys->ContainsAll(keys, known);
}

}  // namespace

void CheckTransactionFile(CompanyCheck& c, const std::string& name) {
  auto o = c.Open(name, FileKind::Transactions, Severity::Error, "");
  if (!o) return;
  const long before = c.errors.Count();
  if (o->layout == Layout::Old) {
    ForEachChunk(*o->file, BlankOldTransactionBytes(), o->count, c.chunk, [&](const Chunk& chunk) {
      for (long i = 0; i < chunk.size; ++i) {
        const TransactionBytes t = ConvertOldTransaction(chunk.Record(i));
        CheckTransaction(c, t, name, chunk.first + i, KnownCustomer(c, t));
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
    ForEachChunk(*o->file, BlankTransactionBytes(), o->count, c.chunk, [&](const Chunk& chunk) {
      KnownCustomers(c, chunk, keys, known);
      for (long i = 0; i < chunk.size; ++i) {
        const long n = chunk.first + i;
        CheckTransaction(c, chunk.Record(i), name, n, known[static_cast<std::size_t>(i)], held(n));
      }
    });
  }
  c.ReadToTheEnd(name, before);
  o->file->Close();
}

}  // namespace velm::books::check
