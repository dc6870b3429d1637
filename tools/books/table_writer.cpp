// CSV and JSON tables, a row at a time.
#include "tools/books/table_writer.h"

#include "tools/books/text_out.h"

namespace velm::books {

// Streams rows of cells to the caller's file as a CSV or JSON table. Construction writes the
// header line or the opening bracket, Row adds one record per call, and Finish closes the array
// and flushes. A failed write stops further output and is told only by Finish, which leaves the
// file open.
TableWriter::TableWriter(Format format, std::FILE* out, std::vector<std::string> header)
    : format_(format), out_(out), header_(std::move(header)) {
  if (format_ == Format::Csv) {
    std::string line;
    for (std::size_t i = 0; i < header_.size(); ++i) line += (i ? "," : "") + CsvField(header_[i]);
    Put(line + "\r\n");
  } else {
    for (const auto& h : header_) json_keys_.push_back(JsonString(h) + ": ");
    Put("[");
  }
}

void TableWriter::Put(const std::string& s) {
  if (ok_ && std::fwrite(s.data(), 1, s.size(), out_) != s.size()) ok_ = false;
}

void TableWriter::Row(const std::vector<Cell>& cells) {
  std::string line;
  if (format_ == Format::Csv) {
    for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + CsvField(cells[i].text);
    line += "\r\n";
  } else {
    // The comma goes before each row but the first, so Row need not know which is last.
    line = rows_ ? ",\n  {" : "\n  {";
    for (std::size_t i = 0; i < cells.size() && i < json_keys_.size(); ++i) {
      line += (i ? ", " : "") + json_keys_[i] + (cells[i].number ? cells[i].text : JsonString(cells[i].text));
    }
    line += "}";
  }
  ++rows_;
  Put(line);
}

bool TableWriter::Finish() {
  if (format_ == Format::Json) Put(rows_ ? "\n]\n" : "]\n");
  if (std::fflush(out_) != 0) ok_ = false;
  return ok_;
}

}  // namespace velm::books
