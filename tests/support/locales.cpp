// The comma-decimal locale: looked for among the machine's, else built once into a temporary
// folder that lives as long as the test process.
#include "support/locales.h"

#include <locale.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/virtual_machine.h"

namespace velm::test {
namespace {

// Whether `name` can be set (with LOCPATH as it is now) and writes numbers with a comma.
// (setlocale, not newlocale: glibc's newlocale keeps its copy of LOCPATH for good.)
bool HasCommaDecimal(const char* name) {
  const std::string before = ::setlocale(LC_NUMERIC, nullptr);
  const bool set = ::setlocale(LC_NUMERIC, name) != nullptr;
  const bool comma = set && std::strcmp(::localeconv()->decimal_point, ",") == 0;
  ::setlocale(LC_NUMERIC, before.c_str());
  return comma;
}

std::optional<std::string> Locpath() {
  if (const char* value = std::getenv("LOCPATH")) return value;
  return std::nullopt;
}
void SetLocpath(const std::optional<std::string>& value) {
  if (value) ::setenv("LOCPATH", value->c_str(), 1);
  else ::unsetenv("LOCPATH");
}

std::optional<TestLocale> FindOrBuild() {
  for (const char* name :
       {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "nl_NL.UTF-8", "it_IT.UTF-8"}) {
    if (HasCommaDecimal(name)) return TestLocale{name, ""};
  }
  // The folder stays until the process ends: children started later read it too.
  static ScratchDir folder;
  const std::string target = (folder.path() / "de_DE.UTF-8").string();
  // Warnings about the source do not matter here (-c); whether the result loads is what counts.
  const std::string command = "localedef -c -i de_DE -f UTF-8 '" + target + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) == -1) return std::nullopt;
  const std::optional<std::string> old = Locpath();
  SetLocpath(folder.path().string());
  const bool built = HasCommaDecimal("de_DE.UTF-8");
  SetLocpath(old);
  if (!built) return std::nullopt;
  return TestLocale{"de_DE.UTF-8", folder.path().string()};
}

}  // namespace

const std::optional<TestLocale>& CommaDecimalLocale() {
  static const std::optional<TestLocale> locale = FindOrBuild();
  return locale;
}

ScopedLocale::ScopedLocale(const TestLocale& locale) : old_locpath_(Locpath()) {
  if (!locale.locpath.empty()) SetLocpath(locale.locpath);
  active_ = ::setlocale(LC_ALL, locale.name.c_str()) != nullptr;
}

ScopedLocale::~ScopedLocale() {
  ::setlocale(LC_ALL, "C");
  SetLocpath(old_locpath_);
}

}  // namespace velm::test
