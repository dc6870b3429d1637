// Locales for the tests of what must never follow the operator's locale: one whose decimal
// sign is a comma, the machine's own when it has one, or else one built with localedef into a
// temporary folder (found through LOCPATH); and a way to run in-process code under it.
#pragma once

#include <optional>
#include <string>

namespace velm::test {

struct TestLocale {
  std::string name;     // for LC_ALL, e.g. "de_DE.UTF-8"
  std::string locpath;  // the folder it was built into; empty for one of the machine's own
  // "LOCPATH=..." for a child's environment when the locale needs it, else empty.
  std::string LocpathEntry() const { return locpath.empty() ? std::string() : "LOCPATH=" + locpath; }
};

// Nothing when the machine has no comma-decimal locale and localedef cannot build one (the
// test then skips). Built once per test process.
const std::optional<TestLocale>& CommaDecimalLocale();

// Runs under `locale` (LC_ALL) until it goes, then under "C" again.
class ScopedLocale {
 public:
  explicit ScopedLocale(const TestLocale& locale);
  ~ScopedLocale();
  ScopedLocale(const ScopedLocale&) = delete;
  ScopedLocale& operator=(const ScopedLocale&) = delete;
  bool Active() const { return active_; }

 private:
  std::optional<std::string> old_locpath_;
  bool active_ = false;
};

}  // namespace velm::test
