// Setting the character type, with C.UTF-8 standing in for a UTF-8 locale that is missing.
#include "platform/terminal/character_type.h"

#include <clocale>
#include <cstdlib>

namespace velm {
namespace {

// The locale name that decides the character type, as the C library picks it.
std::string_view AskedForCharacterType() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return {};
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ContainsFolded(std::string_view text, std::string_view lower_word) {
  for (std::size_t i = 0; i + lower_word.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < lower_word.size() && AsciiLower(text[i + k]) == lower_word[k]) ++k;
    if (k == lower_word.size()) return true;
  }
  return false;
}

}  // namespace

bool NamesUtf8(std::string_view locale_name) {
  return ContainsFolded(locale_name, "utf-8") || ContainsFolded(locale_name, "utf8");
}

void FollowTheLocalesCharacterType() {
  if (std::setlocale(LC_CTYPE, "") != nullptr) return;
  if (NamesUtf8(AskedForCharacterType())) std::setlocale(LC_CTYPE, "C.UTF-8");
}

}  // namespace velm
