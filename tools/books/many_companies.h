// velm-check and velm-export over many companies: every company found below the folders given
// (or each folder given as it is), a few at once, one block of output per company as it would
// be for that company alone, and a closing table.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host_text.h"
#include "platform/host_calls.h"
#include "tools/books/table_writer.h"

namespace velm::books {

struct ManyOptions {
  std::vector<std::string> folders;  // the folders given
  bool recurse = false;
  unsigned jobs = 1;
  bool json = false;                 // velm-check: JSON Lines
  double wait_seconds = 60;          // for a change in progress in a company (tools/books/reading.h)
  Format format = Format::Csv;       // velm-export
  bool force = false;                // velm-export
  std::string out_dir;               // velm-export
  std::FILE* out = stdout;           // the report
  std::FILE* err = stderr;           // what could not be done
  const HostCalls* calls = nullptr;  // the search's folders read through these (the real ones if none)
};

// Writes the report to standard output (folders that cannot be read also to standard error)
// and returns the exit status: 2 when a company could not be checked or a folder not read, else
// 1 when anything was found, else 0.
int CheckManyCompanies(const ManyOptions& options);

// Writes each company's export into its own folder of out_dir and velm-export.json at the top;
// returns 2 when anything was refused, could not be exported or read, else 0.
int ExportManyCompanies(const ManyOptions& options);

// The folder of out_dir a company's export goes into: its path below the folder given, with that
// folder's own name in front when several were given (or when the company is the folder given).
// A first part that is the name of the list at the top (velm-export.json, or its .part) gets
// "-company" behind it, so that a company folder of that name never stands in the list's way.
std::string ExportFolderOf(const std::string& below, const std::string& root_name, bool several_roots);

}  // namespace velm::books
