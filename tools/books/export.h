// velm-export: writes a company's books out as CSV or JSON, one file per data file, for
// reading, auditing or moving to another system. The company's files are only read, and
// nothing is ever written into the company's folder or its data folder. The out folder is
// written only through OutFolder: files created new, no link followed, each file no more
// readable than the data file it comes from; at most the 32,767 records a record number reaches
// are exported of a file.
#pragma once

#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "tools/books/out_folder.h"
#include "tools/books/table_writer.h"

namespace velm::books {

// The file that marks a folder as holding an export, with what was exported from where.
inline constexpr char kManifestName[] = "velm-export.json";

struct ExportOptions {
  Format format = Format::Csv;
  bool force = false;       // write over an earlier export in the folder
  std::string company_dir;  // the host folder of VELM.SYS (the current directory of the file layer)
  std::string out_dir;      // the host folder to write into; made when it is not there
  // Where the folder is reached from when it lies below an out folder already open (many
  // companies): `out_below` of `out_parent`, made and entered without following a link;
  // `out_dir` is then its path for messages.
  const OutFolder* out_parent = nullptr;
  std::string out_below;
};

struct ExportResult {
  bool done = false;
  // The texts are UTF-8, host names in them as VisibleUtf8 writes them.
  std::string refusal;               // why nothing (or not everything) was written, when not done
  std::vector<std::string> written;  // the names written in the out folder, the manifest last
  std::vector<std::string> notices;  // what was left out or not there ("DATA\VELM.SUM is not there")
};

// The name under which an exported file is written before it is whole: "CUSTOMER.MAS.csv.part".
std::string PartName(const std::string& export_name);

// The names of the exported file of a data file: "CUSTOMER.MAS" -> "CUSTOMER.MAS.csv".
std::string ExportName(const std::string& dos_file_name, Format format);

ExportResult ExportCompany(DosFiles& files, RunTimeErrors& errors, const ExportOptions& options);

}  // namespace velm::books
