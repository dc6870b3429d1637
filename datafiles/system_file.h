// VELM.SYS, the system file: one 386-byte record of company settings in the current
// directory, its derived values, and the read that tells a current file from a missing, old or
// unreadable one (the console's LoadSystemFile turns those into the package's screens).
#pragma once

#include <array>
#include <string>

#include "datafiles/record_codec.h"
#include "platform/dos_files.h"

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

namespace system_layout {
using R = SystemRecord;
using codec::Float64, codec::Text;
inline constexpr auto kLayout = codec::MakeLayout<R, kSystemRecordLength>(
    Text{0, 30, &R::CompanyName}, Text{30, 29, &R::CompanyAddress1}, Text{59, 29, &R::CompanyAddress2},
    Text{88, 25, &R::CompanyCity}, Text{113, 15, &R::CompanyState}, Text{128, 10, &R::CompanyZip},
    Text{138, 14, &R::CompanyTelephone}, Text{152, 20, &R::DataPath}, Text{172, 1, &R::DisplayType},
    Text{173, 1, &R::Option1}, Text{174, 1, &R::Option2}, Float64{175, &R::Setting1},
    Float64{183, &R::Setting2}, Text{191, 1, &R::DateOrder}, Text{192, 2, &R::CurrencySymbol},
    Text{194, 30, &R::StatementMessage1}, Text{224, 30, &R::StatementMessage2},
    Text{254, 12, &R::StatementTitle}, Text{266, 30, &R::PastDueMessage1}, Text{296, 30, &R::PastDueMessage2},
    Float64{326, &R::Setting3}, Float64{334, &R::Setting4}, Float64{342, &R::Setting5},
    Text{350, 8, &R::CustomerWord}, Text{358, 3, &R::CustomerAbbrev}, Text{361, 1, &R::Option3},
    Text{362, 24, &R::SpareText});
}  // namespace system_layout
inline constexpr auto kSystemLayout = system_layout::kLayout;

// At least 386 bytes.
inline SystemRecord DecodeSystemRecord(codec::Bytes bytes) { return kSystemLayout.Decode(bytes); }
inline std::array<unsigned char, kSystemRecordLength> EncodeSystemRecord(const SystemRecord& rec) {
  return kSystemLayout.Encode(rec);
}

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

enum class SystemFileState {
  Current,     // a whole 3.00 record was read
  Missing,     // the host says there is no VELM.SYS
  OldVersion,  // shorter than a 3.00 record: a file of the versions before 3.00
  Unreadable,  // there (or not told missing), but it could not be opened, measured or read whole
};

struct ReadSystemFileResult {
  SystemFileState state = SystemFileState::Missing;
  std::string reason;  // Unreadable: why, in the host's words (empty when the host gave none)
  SystemFile sys;      // filled in only when Current
};

// Reads VELM.SYS from the current directory; only a file of at least 386 bytes read whole is
// Current (a longer one is read from its first 386 bytes).
ReadSystemFileResult ReadSystemFile(DosFiles& files);

}  // namespace velm
