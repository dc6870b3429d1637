// DOS name parts, separators and case folding.
#include "platform/dos_names.h"

#include <algorithm>
#include <cstring>

namespace velm {

// Cuts DOS names into folder and file parts, folds and compares them, and shortens a part to 8.3.
// NamePartAt finds the one cut that the folder and name functions share, and SameDosName is the
// comparison beneath the suffix and host-name matching. The returned views point into the caller's
// text, which must outlive them.
bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }

std::size_t NamePartAt(std::string_view dos_name) {
  // `i` stays one past the character examined, so the unsigned count never wraps and an empty name
  // gives 0.
  for (std::size_t i = dos_name.size(); i > 0; --i) {
    const char c = dos_name[i - 1];
    if (IsDosSeparator(c) || c == ':') return i;
  }
  return 0;
}

std::string_view NamePart(std::string_view dos_name) { return dos_name.substr(NamePartAt(dos_name)); }
std::string_view FolderPart(std::string_view dos_name) { return dos_name.substr(0, NamePartAt(dos_name)); }

char FoldDosCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string FoldDosCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = FoldDosCase(c);
  return out;
}

bool SameDosName(std::string_view a, std::string_view b) {
  // The sizes must match first: std::equal reads `b` for as long as `a` lasts.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldDosCase(x) == FoldDosCase(y) || (IsDosSeparator(x) && IsDosSeparator(y));
         });
}

bool EndsInDosName(std::string_view name, std::string_view suffix) {
  return name.size() >= suffix.size() && SameDosName(name.substr(name.size() - suffix.size()), suffix);
}

std::string CutToDosName(std::string_view part) {
  if (part.empty() || part.front() == '.') return std::string(part);  // ".", "..", a host's own
  const std::size_t dot = part.find('.');
  const std::string_view base = part.substr(0, dot);
  std::string cut(base.substr(0, 8));
  if (dot != std::string_view::npos) {
    cut += '.';
    // Later full stops count as extension characters: "A.B.CDEF" becomes "A.B.C".
    cut += part.substr(dot + 1, 3);
  }
  return cut;
}

bool AnswersToDosName(std::string_view host_name, std::string_view part) {
  // Only `part` is cut, so a host's "datacustomer.mas" does not answer to DATACUST.MAS.
  return SameDosName(host_name, part) || SameDosName(host_name, CutToDosName(part));
}

std::string DataFolderName(std::string_view data_path_prefix) {
  return std::string(FolderPart(data_path_prefix)) + ".";
}

std::string_view DataNameLead(std::string_view data_path_prefix) { return NamePart(data_path_prefix); }

bool IsDosNameText(std::string_view name) {
  for (char c : name) {
    // Unsigned, so that bytes from 128 up are not taken for control characters.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u == 127 || std::strchr("/\\:*?\"<>|", c) != nullptr) return false;
  }
  return true;
}

}  // namespace velm
