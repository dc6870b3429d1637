// The system file's layout, its derived values and its two refusal screens.
#include "datafiles/system_file.h"

#include <initializer_list>
#include <utility>

namespace velm {
namespace {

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

namespace {

using R = SystemRecord;
const std::array<codec::Field<R>, 27> kLayout{{
    {0, 30, &R::CompanyName},        {30, 29, &R::CompanyAddress1},    {59, 29, &R::CompanyAddress2},
    {88, 25, &R::CompanyCity},       {113, 15, &R::CompanyState},      {128, 10, &R::CompanyZip},
    {138, 14, &R::CompanyTelephone}, {152, 20, &R::DataPath},          {172, 1, &R::DisplayType},
    {173, 1, &R::Option1},           {174, 1, &R::Option2},            {175, 8, &R::Setting1},
    {183, 8, &R::Setting2},          {191, 1, &R::DateOrder},          {192, 2, &R::CurrencySymbol},
    {194, 30, &R::StatementMessage1}, {224, 30, &R::StatementMessage2}, {254, 12, &R::StatementTitle},
    {266, 30, &R::PastDueMessage1},  {296, 30, &R::PastDueMessage2},   {326, 8, &R::Setting3},
    {334, 8, &R::Setting4},          {342, 8, &R::Setting5},           {350, 8, &R::CustomerWord},
    {358, 3, &R::CustomerAbbrev},    {361, 1, &R::Option3},            {362, 24, &R::SpareText},
}};

}  // namespace

SystemRecord DecodeSystemRecord(codec::Bytes b) {
  SystemRecord r;
  codec::DecodeFields(kLayout, b, r);
  return r;
}

std::array<unsigned char, kSystemRecordLength> EncodeSystemRecord(const SystemRecord& r) {
  std::array<unsigned char, kSystemRecordLength> out{};
  codec::EncodeFields(kLayout, r, out);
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
