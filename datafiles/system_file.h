// VELM.SYS, the system file: one 386-byte record of company settings in the current
// directory, and LoadSystemFile, the version gate every program passes first.
#pragma once

#include <array>
#include <string>

#include "console/kit.h"
#include "datafiles/record_codec.h"

namespace velm {

inline constexpr char kSystemFileName[] = "VELM.SYS";
inline constexpr std::size_t kSystemRecordLength = 386;

struct SystemRecord {
  std::string CompanyName;        // 30
  std::string CompanyAddress1;    // 29
  std::string CompanyAddress2;    // 29
  std::string CompanyCity;        // 25
  std::string CompanyState;       // 15
  std::string CompanyZip;         // 10
  std::string CompanyTelephone;   // 14
  std::string DataPath;           // 20
  std::string DisplayType;        // 1
  std::string Option1;            // 1
  std::string Option2;            // 1
  double Setting1 = 0;
  double Setting2 = 0;
  std::string DateOrder;          // 1
  std::string CurrencySymbol;     // 2
  std::string StatementMessage1;  // 30
  std::string StatementMessage2;  // 30
  std::string StatementTitle;     // 12
  std::string PastDueMessage1;    // 30
  std::string PastDueMessage2;    // 30
  double Setting3 = 0;
  double Setting4 = 0;
  double Setting5 = 0;
  std::string CustomerWord;       // 8
  std::string CustomerAbbrev;     // 3
  std::string Option3;            // 1
  std::string SpareText;          // 24
};

SystemRecord DecodeSystemRecord(codec::Bytes bytes);  // at least 386 bytes
std::array<unsigned char, kSystemRecordLength> EncodeSystemRecord(const SystemRecord& rec);

// The system file as loaded, with the values derived from it.
struct SystemFile {
  SystemRecord record;
  std::string DataPathPrefix;           // DataPath without any space
  std::string CustomerWordUpper;        // CustomerWord in capitals, trimmed
  std::string CustomerWordCapitalised;  // "Customer"
};

// The derived spellings of the customer word.
std::string CustomerWordUpperOf(const std::string& word);
std::string CapitalisedOf(const std::string& upper);
std::string DataPathPrefixOf(const std::string& data_path);

// Sets the colour entries to their own numbers and, for the monochrome display ("M"), entries
// 9, 11, 12 and 14 to black, white, white and bright white; sets MonoFlag to match.
void ApplyDisplayType(Kit& kit, const std::string& display_type);

// Loads VELM.SYS from the current directory and sets the kit's Palette, MonoFlag and
// CurrencySymbol. When the file is missing or older than 3.00 it shows its refusal screen,
// waits for a key and ends the program.
SystemFile LoadSystemFile(Kit& kit);

}  // namespace velm
