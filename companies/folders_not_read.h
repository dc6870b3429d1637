// The folders a search could not read: told on standard error as they are met, and named in
// the closing table (text and JSON) of every command that runs over a tree of companies.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "companies/company_search.h"

namespace velm::companies {

struct FoldersNotRead {
  static constexpr std::size_t kNamed = 50;  // named in the closing table; the rest counted
  long count = 0;
  std::vector<std::pair<std::string, std::string>> named;  // path, why

  // "TOOL: the folder PATH could not be read: WHY" on `err`, and the folder kept for the table.
  void Add(const Found& f, const char* tool, std::FILE* err);
  // The table's rows: "      PATH (WHY)" each, then "      ... and N more".
  std::string Rows() const;
  // [{"path": ..., "why": ...}, ...]
  std::string Json() const;
};

}  // namespace velm::companies
