// velm-export --format sqlite: the books of one company, or of every company of a tree, in one
// SQLite database, OUTDIR/velm.sqlite, every value typed and with its meaning beside it
// (tools/books/columns.h). The database is written in one transaction into a work file of
// OUTDIR, made new, and takes its name only when it is whole; the companies' folders are only
// read.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host_calls.h"

namespace velm::books {

inline constexpr char kDatabaseName[] = "velm.sqlite";
inline constexpr char kDatabaseWorkName[] = "velm.sqlite.part";
// PRAGMA user_version of the database: raised whenever a table or a column changes.
inline constexpr int kSchemaVersion = 1;

struct SqliteOptions {
  std::vector<std::string> folders;  // the companies given, or the folders to search
  bool recurse = false;
  unsigned jobs = 1;
  bool force = false;                // replace an existing velm.sqlite
  double wait_seconds = 60;
  std::string out_dir;
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  const HostCalls* calls = nullptr;  // the work file's and the search's host calls (the real ones if none)
};

// Writes the database; returns 0 when every company was read into it, 2 when the export was
// refused or failed (nothing is then put in velm.sqlite's place), or any company or folder
// could not be read (the database is written all the same, with the company in `companies`
// and why).
int ExportSqlite(const SqliteOptions& options);

// The SQL that makes the tables (each column with its meaning as a comment) and the views.
std::string SchemaSql();
std::string ViewsSql();

}  // namespace velm::books
