// The system file's layout, its derived values and its two refusal screens.
#include "datafiles/system_file.h"

#include <initializer_list>
#include <utility>

namespace velm {
namespace {

using codec::GetFloat64;
using codec::GetText;
using codec::PutFloat64;
using codec::PutText;

void ShowRefusal(Kit& kit, std::initializer_list<std::pair<int, const char*>> lines, bool cursor_to_next_row) {
  kit.SetColours(15, 0, 0);
  kit.Screen.TextMode();
  kit.Screen.Clear();
  kit.Screen.Locate(7, 1);
  for (const auto& [row, text] : lines) {
    kit.Screen.Locate(row, 20);
    kit.Screen.Print(text);
  }
  if (cursor_to_next_row) kit.Screen.NewLine();
  kit.WaitKey();
  kit.EndProgram(1);
}

}  // namespace

SystemRecord DecodeSystemRecord(codec::Bytes b) {
  SystemRecord r;
  r.CompanyName = GetText(b, 0, 30);
  r.CompanyAddress1 = GetText(b, 30, 29);
  r.CompanyAddress2 = GetText(b, 59, 29);
  r.CompanyCity = GetText(b, 88, 25);
  r.CompanyState = GetText(b, 113, 15);
  r.CompanyZip = GetText(b, 128, 10);
  r.CompanyTelephone = GetText(b, 138, 14);
  r.DataPath = GetText(b, 152, 20);
  r.DisplayType = GetText(b, 172, 1);
  r.Option1 = GetText(b, 173, 1);
  r.Option2 = GetText(b, 174, 1);
  r.Setting1 = GetFloat64(b, 175);
  r.Setting2 = GetFloat64(b, 183);
  r.DateOrder = GetText(b, 191, 1);
  r.CurrencySymbol = GetText(b, 192, 2);
  r.StatementMessage1 = GetText(b, 194, 30);
  r.StatementMessage2 = GetText(b, 224, 30);
  r.StatementTitle = GetText(b, 254, 12);
  r.PastDueMessage1 = GetText(b, 266, 30);
  r.PastDueMessage2 = GetText(b, 296, 30);
  r.Setting3 = GetFloat64(b, 326);
  r.Setting4 = GetFloat64(b, 334);
  r.Setting5 = GetFloat64(b, 342);
  r.CustomerWord = GetText(b, 350, 8);
  r.CustomerAbbrev = GetText(b, 358, 3);
  r.Option3 = GetText(b, 361, 1);
  r.SpareText = GetText(b, 362, 24);
  return r;
}

std::array<unsigned char, kSystemRecordLength> EncodeSystemRecord(const SystemRecord& r) {
  std::array<unsigned char, kSystemRecordLength> out{};
  codec::MutableBytes b(out);
  PutText(b, 0, 30, r.CompanyName);
  PutText(b, 30, 29, r.CompanyAddress1);
  PutText(b, 59, 29, r.CompanyAddress2);
  PutText(b, 88, 25, r.CompanyCity);
  PutText(b, 113, 15, r.CompanyState);
  PutText(b, 128, 10, r.CompanyZip);
  PutText(b, 138, 14, r.CompanyTelephone);
  PutText(b, 152, 20, r.DataPath);
  PutText(b, 172, 1, r.DisplayType);
  PutText(b, 173, 1, r.Option1);
  PutText(b, 174, 1, r.Option2);
  PutFloat64(b, 175, r.Setting1);
  PutFloat64(b, 183, r.Setting2);
  PutText(b, 191, 1, r.DateOrder);
  PutText(b, 192, 2, r.CurrencySymbol);
  PutText(b, 194, 30, r.StatementMessage1);
  PutText(b, 224, 30, r.StatementMessage2);
  PutText(b, 254, 12, r.StatementTitle);
  PutText(b, 266, 30, r.PastDueMessage1);
  PutText(b, 296, 30, r.PastDueMessage2);
  PutFloat64(b, 326, r.Setting3);
  PutFloat64(b, 334, r.Setting4);
  PutFloat64(b, 342, r.Setting5);
  PutText(b, 350, 8, r.CustomerWord);
  PutText(b, 358, 3, r.CustomerAbbrev);
  PutText(b, 361, 1, r.Option3);
  PutText(b, 362, 24, r.SpareText);
  return out;
}

std::string CustomerWordUpperOf(const std::string& word) {
  std::string up = word;
  for (char& c : up) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  const auto first = up.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return up.substr(first, up.find_last_not_of(' ') - first + 1);
}

std::string CapitalisedOf(const std::string& upper) {
  if (upper.empty()) return "";
  std::string out = upper.substr(0, 1);
  for (std::size_t i = 1; i < upper.size(); ++i) {
    char c = upper[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    out.push_back(c);
  }
  return out;
}

std::string DataPathPrefixOf(const std::string& data_path) {
  std::string prefix;
  for (char c : data_path) {
    if (c != ' ') prefix.push_back(c);
  }
  return prefix;
}

void ApplyDisplayType(Kit& kit, const std::string& display_type) {
  for (int i = 0; i < 16; ++i) kit.Palette[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
  kit.MonoFlag = kFalse;
  if (display_type == "M") {
    kit.Palette[9] = 0;
    kit.Palette[12] = 7;
    kit.Palette[14] = 15;
    kit.Palette[11] = 7;
    kit.MonoFlag = kTrue;
  }
}

SystemFile LoadSystemFile(Kit& kit) {
  for (int i = 0; i < 16; ++i) kit.Palette[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);

  if (!kit.FileExists(kSystemFileName)) {
    ShowRefusal(kit,
                {{7, "A SYSTEM file has not been found!!"},
                 {8, "Go to the Utility Menu to create"},
                 {9, "a SYSTEM file."},
                 {11, "Key to CONTINUE ..."}},
                true);
  }

  std::int64_t length = -1;
  if (auto f = kit.Files.Open(kSystemFileName, OpenMode::Input)) {
    length = f->Length();
    f->Close();
  }
  // A file that could not be measured after it passed the existence test is read as far as
  // it goes; only a length known to be short is the old version.
  if (length >= 0 && length < static_cast<std::int64_t>(kSystemRecordLength)) {
    ShowRefusal(kit,
                {{7, "The  SYSTEM file found is for versions"},
                 {8, "of VELM before 3.00 and will not work."},
                 {9, "You must convert your system file and"},
                 {10, "all your data files with UPGVELM.EXE "},
                 {11, "before you can proceed."},
                 {13, "Hit any key to CONTINUE ..."}},
                false);
  }

  std::array<unsigned char, kSystemRecordLength> bytes;
  bytes.fill(' ');
  if (auto f = kit.Files.Open(kSystemFileName, OpenMode::RandomReadOnly)) {
    f->ReadRecord(1, bytes);
    f->Close();
  }
  SystemFile sys;
  sys.record = DecodeSystemRecord(bytes);
  sys.CustomerWordUpper = CustomerWordUpperOf(sys.record.CustomerWord);
  sys.CustomerWordCapitalised = CapitalisedOf(sys.CustomerWordUpper);
  sys.DataPathPrefix = DataPathPrefixOf(sys.record.DataPath);
  ApplyDisplayType(kit, sys.record.DisplayType);
  kit.CurrencySymbol = sys.record.CurrencySymbol;
  return sys;
}

}  // namespace velm
