// A company's books read whole, for a tool that shows them all (the SQLite export, the
// report): VELM.SYS in its layout, the bytes of every data file with the layout it is read in
// (or, for the kinds a tool streams, its records handed to it as they are read), and what
// velm-check finds in them, all taken under one claim on the books, so that they hold one state
// of the books. Nothing in the company's folders is written.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "datafiles/layout_rules.h"
#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/system_file.h"
#include "datafiles/transaction_file.h"
#include "datafiles/ytd_summary.h"
#include "platform/dos_files.h"
#include "platform/run_time_errors.h"
#include "tools/books/findings.h"
#include "tools/books/layouts.h"

namespace velm::books {

// VELM.SYS in either layout (one before 3.00 as the conversion makes it); `why` when it cannot be
// had.
struct SystemRead {
  bool read = false;
  SystemRecord sys;
  Layout layout = Layout::Current;
  std::int64_t length = 0;  // VELM.SYS's bytes
  std::string why;  // UTF-8, host names in it as VisibleUtf8 writes them
};
SystemRead ReadSystemAnyLayout(DosFiles& files, RunTimeErrors& errors, const std::string& company_dir);

// The data files of a company, in the order the tools give them: CUSTOMER.MAS, SUMMARY.CAT,
// TRANS.CAT, VELM.SUM, then every transaction file by its name, each followed by its ".BSM";
// `listing` is the host names of the data folder.
std::vector<std::pair<FileKind, std::string>> DataFilesOf(const std::string& prefix,
                                                         const std::vector<std::string>& listing);

struct BookFile {
  FileKind kind = FileKind::Customers;
  std::string dos;         // as the programs name it ("DATA\JAN.TRN")
  std::string name;        // its own name, upper case ("JAN.TRN")
  bool missing = false;
  Layout layout = Layout::Current;
  std::size_t record_length = 0;
  std::int64_t length = 0;  // bytes
  long records = 0;         // whole records read (one at most for a file of one record, and at
                            // most the 32,767 a record number reaches)
  long whole_records = 0;   // whole records in the file
  std::size_t left_out = 0; // bytes after the records read, not read
  std::string bytes;        // the whole records
};

// The record n (from 1) of a file read, decoded in its layout (one before 3.00 as the
// conversion makes it); the file must be of the record's kind and hold the record.
CustomerRecord CustomerAt(const BookFile& f, long n);
TransactionRecord TransactionAt(const BookFile& f, long n);
SummaryCategoryRecord SummaryCategoryAt(const BookFile& f, long n);
TransCategoryRecord TransCategoryAt(const BookFile& f, long n);
YtdSummaryRecord YtdSummaryAt(const BookFile& f, long n);
// Its bytes.
codec::Bytes RecordBytes(const BookFile& f, long n);

struct CompanyBooks {
  bool read = false;        // the books were read (the files may still hold damage: see `report`)
  std::string why;          // why not
  std::string read_at;      // when, in UTC: "2027-01-04T18:55:31Z"
  SystemRead system;
  std::vector<BookFile> files;
  Report report;            // velm-check's findings
  std::string unclaimed;    // why the books were read without the claim's lock; empty when under it
  std::vector<std::string> history;  // the audit trail, one change a sentence (history.h)
  std::string trail_broken;          // where its chain breaks; empty when it is whole
};

// A tool's reading of the records of some kinds of data file as they are read, for a tool that
// needs one pass over them: `take` is given the whole records in turn, 64 KiB or so at a time
// from the record `first` (from 1) of the file, and their bytes are then not kept (the file's
// `bytes` stays empty). The file is given with its layout, record length and counts decided.
struct RecordStream {
  std::function<bool(FileKind)> streams;
  std::function<void(const BookFile& file, codec::Bytes records, long first)> take;
};

// The time now in UTC, as the pages and the database give it: "2027-01-04T18:55:31Z".
std::string UtcNow();

// Reads the books of the company whose VELM.SYS stands in the current directory of `host`
// (which is this reading's alone, read through a listing cache of its own): claims them for
// reading, waiting up to `wait_seconds` for a change in progress (`label` says on standard
// error what it waits for), checks them and reads every data file, those `stream` streams
// through it.
CompanyBooks ReadCompanyBooks(HostDosFiles& host, RunTimeErrors& errors, const std::string& company_dir,
                              const std::string& label, double wait_seconds,
                              const RecordStream* stream = nullptr);

}  // namespace velm::books
