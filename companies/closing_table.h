// The end of a run over many companies, the same for every command: the closing table (text,
// or a JSON summary line), the failure that stopped the run early, and the exit status. The
// command says what its counts are called; nothing here knows which command it is.
#pragma once

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "companies/company_runs.h"
#include "companies/folders_not_read.h"

namespace velm::companies {

struct ClosingTable {
  struct Row {
    std::string label;  // "with errors"
    long count = 0;
    int indent = 2;  // 2 for a count of all the companies, 4 for a part of the row above
  };
  std::string command;    // "velm-check": the table's first word
  std::string done;       // "checked": "the companies after these were not checked"
  long companies = 0;     // the companies the run gave out
  std::vector<Row> rows;  // the command's counts, before the folders not read
  std::vector<std::pair<std::string, long>> summary;  // the same counts under their JSON names
  const FoldersNotRead* not_read = nullptr;
  bool folders_named = true;     // the folders not read listed below their count
  std::string heading_end = "";  // after "N companies" on the first line (" into out/velm.sqlite")

  // "COMMAND: N companies", the rows, "folders not read" (and the folders), and a last line
  // when a signal stopped the run.
  std::string Text(bool stopped_by_signal) const;
  // {"summary":{"companies":N,<summary>,"folders_not_read":N,"folders":[...]}} on one line.
  std::string Json(bool stopped_by_signal) const;
};

// Writes the table (as JSON when `json`) to `out` and flushes it, tells on `err` the failure that
// stopped the run early, and ends the process by the signal that stopped it, if one did.
// Returns whether everything written to `out` reached it.
bool CloseRun(const ClosingTable& table, const RunEnd& end, bool json, std::FILE* out, std::FILE* err);

// What decides a run's exit status.
struct RunTally {
  bool failed = false;  // a job's failure stopped the run early
  bool written = true;  // the report (and whatever the command writes at the end) was written whole
  long not_done = 0;    // companies the command could not do (check, export)
  long not_read = 0;    // folders the search could not read
  int found = 0;        // the command's status for the companies it did do: 0 when all is well
};

// 2 when the run failed, its report was not written whole, a company could not be done or a
// folder read; else what the command found.
int ExitStatus(const RunTally& tally);

}  // namespace velm::companies
