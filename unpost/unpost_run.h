// UNPOST's program-wide state: what the start-up measured, the chosen transaction data file,
// the record numbers of the record loop and the transaction last shown.
#pragma once

#include <cstdint>
#include <string>

#include "datafiles/category_files.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"

namespace velm {

struct UnpostRun {
  SystemFile sys;
  long CustomerCount = 0;            // records of CUSTOMER.MAS, measured once at start-up
  long trans_category_records = 0;   // whole records of TRANS.CAT, measured once at start-up
  SummaryTable summary;              // read at start-up (and afresh by each unposting)
  std::string TransactionBaseName;   // as the chooser gave it
  std::string TransactionFileName;
  std::int16_t LastRecord = 0;       // the chosen file's record count, measured once
  std::int16_t CurrentRecord = 0;
  TransactionRecord current;         // the transaction ShowTransaction last read
  bool current_whole = false;        // whether the file gave the whole of it
};

}  // namespace velm
