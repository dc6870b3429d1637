// A reader of CSV by RFC 4180 for the fuzz targets that read back what the tools write: records
// end in CRLF, fields are split at commas, a quoted field holds anything and doubles its quotes.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velm::fuzz {

// Nothing when the text is not such a table.
inline std::optional<std::vector<std::vector<std::string>>> ReadCsv(const std::string& s) {
  std::vector<std::vector<std::string>> rows;
  std::size_t i = 0;
  while (i < s.size()) {
    std::vector<std::string> row;
    for (;;) {
      std::string field;
      if (i < s.size() && s[i] == '"') {
        ++i;
        for (;;) {
          if (i >= s.size()) return std::nullopt;
          if (s[i] == '"') {
            if (i + 1 < s.size() && s[i + 1] == '"') {
              field += '"';
              i += 2;
              continue;
            }
            ++i;
            break;
          }
          field += s[i++];
        }
      } else {
        while (i < s.size() && s[i] != ',' && s[i] != '\r' && s[i] != '\n') {
          if (s[i] == '"') return std::nullopt;  // a quote only in a quoted field
          field += s[i++];
        }
      }
      row.push_back(field);
      if (i < s.size() && s[i] == ',') {
        ++i;
        continue;
      }
      if (s.compare(i, 2, "\r\n") != 0) return std::nullopt;
      i += 2;
      break;
    }
    rows.push_back(row);
  }
  return rows;
}

}  // namespace velm::fuzz
