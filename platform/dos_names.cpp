// DOS name parts, separators and case folding.
#include "platform/dos_names.h"

#include <algorithm>
#include <cstring>

namespace velm {

// Cuts names at their last separator or colon and compares them one character at a time, with no
// state kept. NamePart and FolderPart share the split point NamePartAt finds, so folder and name
// joined give back the whole. SameDosName and EndsInDosName both rest on the single-character
// fold.
bool IsDosSeparator(char c) { return c == '\\' || c == '/'; }

std::size_t NamePartAt(std::string_view dos_name) {
  // i stands one past the character looked at, so the unsigned count stops at 0 without wrapping.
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
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return FoldDosCase(x) == FoldDosCase(y) || (IsDosSeparator(x) && IsDosSeparator(y));
         });
}

bool EndsInDosName(std::string_view name, std::string_view suffix) {
  // The length test must come first: with a longer suffix the subtraction would wrap.
  return name.size() >= suffix.size() && SameDosName(name.substr(name.size() - suffix.size()), suffix);
}

bool IsDosNameText(std::string_view name) {
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Unsigned, so that bytes from 128 up pass instead of counting as negative.
    if (u < 32 || u == 127 || std::strchr("/\\:*?\"<>|", c) != nullptr) return false;
  }
  return true;
}

}  // namespace velm
