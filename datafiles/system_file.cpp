// The system file's derived values and how it is read.
#include "datafiles/system_file.h"

#include "datafiles/file_presence.h"
#include "platform/dos_names.h"

namespace velm {

// Only the outer spaces go, so a padded "Job Site" becomes "JOB SITE"; an all-blank field returns
// early because substr would throw on npos.
std::string CustomerWordUpperOf(const std::string& word) {
  std::string up = FoldDosCase(word);
  const auto first = up.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return up.substr(first, up.find_last_not_of(' ') - first + 1);
}

// Expects capitals: the first character is kept as it is and only A to Z after it are lowered, so
// "JOB SITE" gives "Job site" and bytes beyond ASCII stay unchanged.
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

// Inner spaces go as well as the padding; a blank field gives an empty prefix.
std::string DataPathPrefixOf(const std::string& data_path) {
  std::string prefix;
  for (char c : data_path) {
    if (c != ' ') prefix.push_back(c);
  }
  return prefix;
}

ReadSystemFileResult ReadSystemFile(DosFiles& files) {
  const Existence found = files.Exists(kSystemFileName);
  if (!found.There()) return ReadOfFileNotThere<ReadSystemFileResult>(found);
  ReadSystemFileResult result;
  auto file = files.Open(kSystemFileName, OpenMode::RandomReadOnly);
  if (!file) {
    result.state = SystemFileState::Unreadable;
    return result;
  }
  const std::int64_t length = file->Length();
  std::array<unsigned char, kSystemRecordLength> bytes;
  bytes.fill(' ');
  // A short file is not read at all, which leaves got at 0.
  const std::size_t got =
      length >= static_cast<std::int64_t>(kSystemRecordLength) ? file->ReadRecord(1, bytes) : 0;
  const bool closed = file->Close();
  // Must come before the got test, which a short file would also fail; an empty file counts as
  // old, while a negative length falls through to Unreadable.
  if (length >= 0 && length < static_cast<std::int64_t>(kSystemRecordLength)) {
    result.state = SystemFileState::OldVersion;
  } else if (length < 0 || got != kSystemRecordLength || !closed) {
    // A file that cannot be measured or read whole gives no data path to trust.
    result.state = SystemFileState::Unreadable;
  } else {
    result.state = SystemFileState::Current;
    result.sys.record = DecodeSystemRecord(bytes);
    result.sys.CustomerWordUpper = CustomerWordUpperOf(result.sys.record.CustomerWord);
    // Built from the trimmed capitals set just above, so the order matters.
    result.sys.CustomerWordCapitalised = CapitalisedOf(result.sys.CustomerWordUpper);
    result.sys.DataPathPrefix = DataPathPrefixOf(result.sys.record.DataPath);
  }
  return result;
}

}  // namespace velm
