// Taking a confirmed transaction back out of the books: the customer lookup, the net effect on
// the customer, the transaction category and the summary categories, and the rounding of a
// category total to cents.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/kit.h"
#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/transaction_file.h"
#include "datafiles/unpost_takes.h"
#include "platform/record_read.h"
#include "unpost/journal.h"
#include "unpost/unpost_run.h"

namespace velm {

// x rounded to two decimals, halves away from zero; a fraction stored a hair below a half cent
// still rounds up.
double RoundToCents(double x);

struct FoundCustomer {
  bool found = false;
  bool read_failed = false;  // the master could not be opened or a read failed: nothing is known
  long n = 0;                // the record found
  RecordBytes bytes;         // the record read last, as the file holds it (blank where it does not)
  bool whole = false;        // whether the file held the whole of that record
  CustomerRecord record;     // decoded from `bytes`
};

// The binary search by CustomerKey over records 1 to customer_count of the master: record 1,
// record customer_count, then the halves (rounded to even). An empty master finds nothing and
// reads nothing.
FoundCustomer FindCustomer(DosFiles& files, const std::string& master_name, long customer_count,
                           const std::string& key);

// The unposting's net effect, in memory: the customer's amounts, the transaction category's
// count and totals (when the transaction counts in one), the summary totals and the Posted
// flag. The transaction must be one CanTake accepts.
void TakeOut(const TransactionRecord& t, CustomerRecord& customer, TransCategoryRecord* category,
             SummaryTable& summary);

// The records an unposting reads before it writes, as the files held them, each file by the DOS
// name it is written under.
struct RecordsBefore {
  std::string customer_file;
  long customer_record = 0;  // the customer FindCustomer found
  RecordBytes customer;      // kCustomerRecordLength bytes
  std::string category_file;
  RecordBytes category;  // the transaction's category record; empty when it counts in none
  std::string summary_file;
  RecordBytes summary;  // the 23 summary categories whole
  std::string transaction_file;
  long transaction_record = 0;
  RecordBytes transaction;  // kTransactionRecordLength bytes
};

// The unposting of the transaction, worked out in memory from the records before it: the
// records it writes, in the order it writes them (the customer, the transaction category when
// the transaction counts in one, the summary categories, the transaction marked not posted),
// each with its bytes before and after. Nothing when the bytes are not those of a transaction
// the tables can take (CanTake); the category record is the one the transaction names.
std::optional<Journal> UnpostingJournal(const RecordsBefore& before);

// UnpostTransaction: finds the customer and changes the four files, or none of them. A
// customer that is not found, a file that cannot be read or written, and a change that could
// not be finished end the program with their message.
void UnpostTransaction(Kit& kit, UnpostRun& run);

}  // namespace velm
