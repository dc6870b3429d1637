// One exported file: a table of the records of one data file, written as CSV (RFC 4180, a
// header row of the field names, CRLF line ends) or as JSON (an array of one object per
// record), a row at a time, so that memory does not grow with the file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace velm::books {

enum class Format { Csv, Json };

struct Cell {
  std::string text;     // UTF-8
  bool number = false;  // written bare in JSON; a number that is not finite is text ("NaN")
};

class TableWriter {
 public:
  TableWriter(Format format, std::FILE* out, std::vector<std::string> header);
  void Row(const std::vector<Cell>& cells);
  // Ends the table; false when anything could not be written.
  bool Finish();

 private:
  void Put(const std::string& s);
  Format format_;
  std::FILE* out_;
  std::vector<std::string> header_;
  std::vector<std::string> json_keys_;  // the header as JSON strings, made once
  long rows_ = 0;
  bool ok_ = true;
};

}  // namespace velm::books
