// What velm-check finds: each finding with its place (file, record, field), what was found
// and what it means for the programs, and the report of them all, as text or as JSON.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace velm::books {

enum class Severity {
  Note,     // a fact about the books (a file's layout); nothing to mend
  Warning,  // the programs go on, but not as the books mean them to
  Error,    // a program refuses, stops, misses a record or changes the wrong one
};

struct Finding {
  Severity severity = Severity::Note;
  std::string code;   // a stable name for the kind of finding ("key-order")
  std::string file;   // the DOS name as the programs form it ("DATA\CUSTOMER.MAS"); "" for the company
  long record = 0;    // 1 for the first record; 0 for the file as a whole
  std::string field;  // the package's field name; "" for the whole record or file
  std::string what;   // what is in the file (UTF-8; host names in it as VisibleUtf8 writes them)
  std::string means;  // what it means for UNPOST, UPGVELM or ACCTPURG
};

// The findings in the order they were made, grouped by file in the order the files were
// first named. Of one kind in one file only the first few are kept; the rest are counted.
class Report {
 public:
  static constexpr int kKeptPerKind = 10;

  void Add(Finding f);
  void FileChecked() { ++files_checked_; }

  int FilesChecked() const { return files_checked_; }
  long Count(Severity s) const { return counts_[static_cast<int>(s)]; }
  // 0 when nothing but notes was found, else 1.
  int ExitStatus() const { return Count(Severity::Error) + Count(Severity::Warning) > 0 ? 1 : 0; }

  // Every finding kept, file by file (the company's own first).
  std::vector<const Finding*> Ordered() const;
  // Findings of a kind in a file beyond those kept: (file, code) -> how many.
  const std::map<std::pair<std::string, std::string>, long>& Unlisted() const { return unlisted_; }
  // Whether a finding of the code was made about the file (kept or counted).
  bool Has(const std::string& file, const std::string& code) const;

  std::string Text(const std::string& dir) const;
  std::string Json(const std::string& dir) const;

 private:
  std::vector<Finding> findings_;
  std::vector<std::string> file_order_;
  std::map<std::pair<std::string, std::string>, long> per_kind_;
  std::map<std::pair<std::string, std::string>, long> unlisted_;
  long counts_[3] = {0, 0, 0};
  int files_checked_ = 0;
};

const char* SeverityName(Severity s);

}  // namespace velm::books
