// UnpostTransaction and its helpers. Every record the unposting changes is read and checked
// first, the change is worked out in memory and written to the journal, and only then are the
// four records written: the books end wholly as before or wholly unposted.
#include "unpost/unposting.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string_view>

#include "console/notice.h"
#include "datafiles/audit_trail.h"
#include "datafiles/record_count.h"
#include "unpost/journal.h"

namespace velm {
namespace {

constexpr int kExitRefused = 1;
constexpr char kNothingChanged[] = "Nothing Has Been Changed.";

constexpr Notice kCustomerNotRead{"The Customer File Could Not Be Read!!!", kNothingChanged};
constexpr Notice kCategoryNotRead{"The Transaction Category File Could Not Be Read!!!", kNothingChanged};
constexpr Notice kSummaryNotRead{"The Summary File Could Not Be Read!!!", kNothingChanged};
constexpr Notice kSummaryShort{"The Summary File Holds Fewer Than 23 Categories!!!", kNothingChanged};
constexpr Notice kTransactionNotRead{"The Transaction File Could Not Be Read!!!", kNothingChanged};
constexpr Notice kTransactionChanged{"The Transaction Has Changed Since It Was Shown!!!", kNothingChanged};
constexpr Notice kNotMarked{"The Books Could Not Be Locked For The Unposting!!!", kNothingChanged};
constexpr Notice kNotRecorded{"The Unposting Could Not Be Recorded!!!", kNothingChanged};
constexpr Notice kNotWritten{"The Unposting Could Not Be Written!!!", kNothingChanged};
constexpr Notice kNotFinished{"The Unposting Could Not Be Finished!!!",
                              "It Will Be Completed When UNPOST Starts Again."};
constexpr Notice kTrailNotWritten{"The Unposting Could Not Be Written To The Audit Trail!!!",
                                  kNothingChanged};
constexpr Notice kTrailNotClosed{"The Unposting Is Done, But The Audit Trail Could Not Record Its End!!!",
                                 "It Will Be Recorded When A Program Starts Again."};
constexpr Notice kJournalStays{"The Unposting Is Done, But Its Journal Could Not Be Removed!!!",
                               "UNPOST Will Remove It When It Starts Again."};

// Whether the file is there and may be written (opened for random access: it exists, so the
// opening creates nothing).
bool Writable(DosFiles& files, const std::string& name) {
  if (!files.Exists(name).There()) return false;
  auto file = files.Open(name, OpenMode::Random);
  return file && file->Close();
}

}  // namespace

double RoundToCents(double x) {
  const double s = x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
  const double a = std::fabs(x);
  const double w = std::trunc(a);
  double c = (a - w) * 100.0;
  const double f = (c - std::trunc(c)) + 1e-14;
  c = std::trunc(c);
  if (f >= 0.5) c = c + 1.0;
  return (c / 100.0 + w) * s;
}

FoundCustomer FindCustomer(DosFiles& files, const std::string& master_name, long customer_count,
                           const std::string& key) {
  FoundCustomer result;
  auto master = files.Open(master_name, OpenMode::RandomReadOnly);
  if (!master) {
    result.read_failed = true;
    return result;
  }
  const std::int64_t length = master->Length();
  if (length < 0) result.read_failed = true;

  // Reads record n into the result; its key, or nothing after a failed read.
  const auto read = [&](long n) -> std::optional<std::string> {
    result.n = n;
    RecordRead r = ReadOneRecord(*master, n, kCustomerRecordLength, BlankCustomerBytes());
    result.bytes = std::move(r.bytes);
    if (r.state == RecordState::Failed) {
      result.read_failed = true;
      return std::nullopt;
    }
    result.whole = r.Whole();
    result.record = DecodeCustomer(result.bytes);
    return CustomerKey(result.record.Id);
  };

  if (!result.read_failed && customer_count > 0) {
    if (const auto first = read(1)) {
      if (*first >= key) {
        result.found = *first == key;
      } else if (const auto last = read(customer_count)) {
        if (key >= *last) {
          result.found = *last == key;
        } else {
          long low = 1, high = customer_count;
          while (low <= high) {
            const long n = static_cast<long>(
                RoundHalfEven((static_cast<double>(low) + static_cast<double>(high)) / 2.0));
            const auto k = read(n);
            if (!k) break;
            if (*k == key) {
              result.found = true;
              break;
            }
            if (*k > key) {
              high = n - 1;
            } else {
              low = n + 1;
            }
          }
        }
      }
    }
  }
  if (!master->Close()) result.read_failed = true;
  if (result.read_failed) result.found = false;
  return result;
}

void TakeOut(const TransactionRecord& t, CustomerRecord& customer, TransCategoryRecord* category,
             SummaryTable& summary) {
  const float C = t.SummaryCategory;
  double A = t.Amount;
  const double T = t.SalesTax;

  // The customer.
  if (C == 23.0f) {
    A = -A;
    customer.Ytd = customer.Ytd - A;
  }
  if (C > 6.0f) {
    customer.Charges = customer.Charges - (A + T);
  } else {
    customer.Payments = customer.Payments - A;
    customer.Ytd = customer.Ytd - A;
    if (customer.PastDue > 0) {
      customer.PastDue = customer.PastDue + A;
    } else {
      customer.PresentBalance = customer.PresentBalance + A;
    }
  }

  // The transaction category.
  if (UsesTransCategory(t)) {
    if (C == 23.0f) A = -A;
    if (category != nullptr) {
      category->CategoryAuxTotal = RoundToCents(category->CategoryAuxTotal - t.AuxAmount);
      category->CategoryCount = category->CategoryCount - 1.0f;
      category->CategoryTotal = RoundToCents(category->CategoryTotal - A);
    }
  }

  // The summary categories.
  if (T != 0) summary[kSalesTaxCategory].SummaryTotal = summary[kSalesTaxCategory].SummaryTotal - T;
  const int i = CategoryIndex(C).value_or(0);
  summary[i].SummaryTotal = summary[i].SummaryTotal - A;
  if (C == 23.0f) summary[1].SummaryTotal = summary[1].SummaryTotal + A;
}

namespace {

JournalEntry Entry(const std::string& file, long n, RecordBytes old_bytes, RecordBytes new_bytes) {
  return {file, static_cast<std::uint32_t>(old_bytes.size()), static_cast<std::uint32_t>(n),
          std::move(old_bytes), std::move(new_bytes)};
}

}  // namespace

std::optional<Journal> UnpostingJournal(const RecordsBefore& before) {
  if (before.customer.size() != kCustomerRecordLength || before.summary.size() != kSummaryFileLength ||
      before.transaction.size() != kTransactionRecordLength || before.transaction_record < 1 ||
      before.transaction_record > kMostRecords || before.customer_record < 1) {
    return std::nullopt;
  }
  const TransactionRecord t = DecodeTransaction(before.transaction);
  const std::optional<int> m = CategoryIndex(t.TransCategory);
  const bool uses_category = UsesTransCategory(t);
  if (CanTake(t, uses_category && m ? *m : 0) != Takeable::Yes) return std::nullopt;
  if (uses_category != !before.category.empty()) return std::nullopt;
  if (uses_category && before.category.size() != kTransCategoryRecordLength) return std::nullopt;

  CustomerRecord customer = DecodeCustomer(before.customer);
  TransCategoryRecord category;
  if (uses_category) category = DecodeTransCategory(before.category);
  SummaryTable summary = DecodeSummaryTable(before.summary);
  TakeOut(t, customer, uses_category ? &category : nullptr, summary);
  TransactionRecord unposted = t;
  unposted.Posted = kFlagDoesNotHold;  // every other field, the Comment included, as read

  Journal journal;
  journal.entries.push_back(Entry(before.customer_file, before.customer_record, before.customer,
                                  ToRecordBytes(EncodeCustomer(customer))));
  if (uses_category) {
    journal.entries.push_back(
        Entry(before.category_file, *m, before.category, ToRecordBytes(EncodeTransCategory(category))));
  }
  journal.entries.push_back(
      Entry(before.summary_file, 1, before.summary, ToRecordBytes(EncodeSummaryTable(summary))));
  journal.entries.push_back(Entry(
      before.transaction_file, before.transaction_record, before.transaction,
      ToRecordBytes(EncodeTransaction(unposted, static_cast<std::int16_t>(before.transaction_record)))));
  return journal;
}

namespace {

// Reads the records the unposting changes, as the files hold them now; a customer that is not
// found, or a record that cannot be read whole, ends the program with its message.
RecordsBefore ReadTheRecords(Kit& kit, const UnpostRun& run) {
  DosFiles& files = kit.files;
  const std::string& prefix = run.sys.DataPathPrefix;
  const TransactionRecord& t = run.current;
  RecordsBefore before;

  before.customer_file = CustomerFileName(prefix);
  const FoundCustomer found =
      FindCustomer(files, before.customer_file, run.CustomerCount, CustomerKey(t.CustomerId));
  if (found.read_failed) EndWithNotice(kit, kCustomerNotRead, kExitRefused);
  if (!found.found) {
    kit.MessageText = "CUSTOMER NOT FOUND ... Key To CONTINUE";
    kit.ShowMessage();
    kit.screen.Clear();
    kit.EndProgram(kExitRefused);
  }
  // A record the master holds only in part would be written back longer than it was.
  if (!found.whole) EndWithNotice(kit, kCustomerNotRead, kExitRefused);
  before.customer_record = found.n;
  before.customer = found.bytes;

  // The transaction category, for the categories that count in one.
  before.category_file = TransCategoryFileName(prefix);
  if (UsesTransCategory(t)) {
    RecordRead read = ReadOneRecord(files, before.category_file, CategoryIndex(t.TransCategory).value_or(0),
                                    kTransCategoryRecordLength);
    if (!read.Whole()) EndWithNotice(kit, kCategoryNotRead, kExitRefused);
    before.category = std::move(read.bytes);
  }

  // The summary categories, read afresh, all 23 of them.
  before.summary_file = SummaryCategoryFileName(prefix);
  RecordRead summary = ReadOneRecord(files, before.summary_file, 1, kSummaryFileLength);
  if (!summary.Whole()) {
    EndWithNotice(kit, summary.state == RecordState::Short ? kSummaryShort : kSummaryNotRead, kExitRefused);
  }
  before.summary = std::move(summary.bytes);

  // The transaction as the file holds it now: the one that was shown and confirmed.
  before.transaction_file = run.TransactionFileName;
  before.transaction_record = run.CurrentRecord;
  const TransactionBytesRead transaction =
      ReadTransactionBytes(files, run.TransactionFileName, run.CurrentRecord);
  if (!transaction.whole) EndWithNotice(kit, kTransactionNotRead, kExitRefused);
  if (EncodeTransaction(DecodeTransaction(transaction.bytes), run.CurrentRecord) !=
      EncodeTransaction(t, run.CurrentRecord)) {
    EndWithNotice(kit, kTransactionChanged, kExitRefused);
  }
  before.transaction = ToRecordBytes(transaction.bytes);
  return before;
}

// Every file the change writes is there and may be written, before the first write.
void CheckWritable(Kit& kit, const Journal& journal) {
  for (const JournalEntry& e : journal.entries) {
    if (!Writable(kit.files, e.file)) {
      const std::string what = e.file + " Cannot Be Written To!!!";  // named with its data path
      ShowNotice(kit, what, kNothingChanged);
      kit.screen.Clear();
      kit.EndProgram(kExitRefused);
    }
  }
}

// The journal, the four records and the journal's removal; the notice of what failed, or nothing.
const Notice* WriteChange(DosFiles& files, const std::string& prefix, const Journal& journal) {
  if (!WriteJournal(files, prefix, journal)) return &kNotRecorded;
  if (const auto failed = WriteRecords(files, journal, 0, journal.entries.size(), true)) {
    // The one that failed (it may hold part of its change) and the records written before it get
    // their old bytes back, the last first: an undo that fails on its way leaves the first
    // records changed and the later ones as they were, as a stop between the writes leaves them,
    // and the journal completes the change at the next start.
    bool undone = true;
    for (std::size_t i = *failed + 1; undone && i > 0; --i) {
      undone = !WriteRecords(files, journal, i - 1, i, false);
    }
    undone = undone && RemoveJournal(files, prefix);
    return undone ? &kNotWritten : &kNotFinished;
  }
  // A journal left behind would be taken up again by the next start, which finds every record
  // changed already and only removes it; the operator must know before anything else is done.
  if (!RemoveJournal(files, prefix)) return &kJournalStays;
  return nullptr;
}

// What the operator confirmed, as the trail tells it.
TrailJson UnpostingWhat(const std::string& prefix, const Journal& journal) {
  const JournalEntry& last = journal.entries.back();
  const TransactionRecord t = DecodeTransaction(last.old_bytes);
  const float C = t.SummaryCategory;
  const char* kind = C == 23.0f   ? "applied-credit"
                     : C == 21.0f ? "sales-tax"
                     : C > 6.0f   ? "charge"
                                  : "payment";
  TrailJson what = TrailJson::Object();
  what.Put("file", TrailJson::Text(VisibleDos(last.file.substr(prefix.size()))));
  what.Put("record", TrailJson::Number(std::int64_t{last.record_number}));
  what.Put("customer", TrailJson::Text(VisibleDos(t.CustomerId)));
  what.Put("customer_record", TrailJson::Number(std::int64_t{journal.entries.front().record_number}));
  what.Put("kind", TrailJson::Text(kind));
  what.Put("amount", TrailJson::Number(t.Amount));
  what.Put("sales_tax", TrailJson::Number(t.SalesTax));
  what.Put("aux_amount", TrailJson::Number(t.AuxAmount));
  what.Put("summary_category", TrailJson::Number(static_cast<double>(t.SummaryCategory)));
  what.Put("trans_category", TrailJson::Number(static_cast<double>(t.TransCategory)));
  return what;
}

// Each record the unposting writes, by its digests before and after: the trail knows these
// records, and the unposting reads no more of the files than the records it changes.
std::vector<TrailTouch> UnpostingTouches(const std::string& prefix, const Journal& journal) {
  std::vector<TrailTouch> touches;
  for (const JournalEntry& e : journal.entries) {
    TrailTouch t;
    t.file = e.file.substr(prefix.size());
    t.record = static_cast<long>(e.record_number);
    t.record_length = e.record_length;
    t.record_before = Sha256Hex(e.old_bytes);
    t.record_after = Sha256Hex(e.new_bytes);
    touches.push_back(std::move(t));
  }
  return touches;
}

// The change written down and made: its opening entry, the change, and its end. An unposting
// that could not be finished stays open in the trail; the journal completes it at the next
// start, which records that.
const Notice* WriteRecordedChange(DosFiles& files, const std::string& prefix, const Journal& journal,
                                  std::vector<TrailTouch> touches) {
  const TrailWriter writer = TrailWriter::For("UNPOST");
  TrailChange trail(files, prefix, writer, "unpost", UnpostingWhat(prefix, journal), std::move(touches));
  if (!trail.MayGoOn()) return &kTrailNotWritten;
  const Notice* failure = WriteChange(files, prefix, journal);
  if (failure == &kNotFinished) return failure;
  const bool done = failure == nullptr || failure == &kJournalStays;
  if (!trail.Close(done ? TrailOutcome::Done : TrailOutcome::NotMade) && trail.Opened() &&
      failure == nullptr) {
    return &kTrailNotClosed;
  }
  return failure;
}

}  // namespace

void UnpostTransaction(Kit& kit, UnpostRun& run) {
  const std::string& prefix = run.sys.DataPathPrefix;
  // The record loop refuses what the tables cannot take; nothing is done with it here either.
  if (CanTake(run.current, run.trans_category_records) != Takeable::Yes) return;

  const RecordsBefore before = ReadTheRecords(kit, run);
  const std::optional<Journal> journal = UnpostingJournal(before);
  if (!journal) EndWithNotice(kit, kTransactionNotRead, kExitRefused);
  CheckWritable(kit, *journal);
  // The change is marked in progress from its opening entry in the trail to its end, so that a
  // tool reads the books and the trail wholly before or wholly after it; what went wrong is
  // told once the mark is gone.
  const Notice* failure = nullptr;
  {
    const BooksChange change(kit.books_claim);
    failure = change.Marked()
                  ? WriteRecordedChange(kit.files, prefix, *journal, UnpostingTouches(prefix, *journal))
                  : &kNotMarked;
  }
  if (failure != nullptr) EndWithNotice(kit, *failure, kExitRefused);
  run.summary = DecodeSummaryTable(journal->entries[journal->entries.size() - 2].new_bytes);
}

}  // namespace velm
