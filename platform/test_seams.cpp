// The test build's seams; a release build compiles them to nothing.
#include "platform/test_seams.h"

#ifdef VELM_TEST_SEAMS
#include <signal.h>

#include <atomic>
#include <cstdlib>
#endif

namespace velm {

#ifdef VELM_TEST_SEAMS
namespace {

bool SameNameAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto up = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    if (up(a[i]) != up(b[i])) return false;
  }
  return true;
}

}  // namespace

void FlushedForTest(std::string_view host_path) {
  static std::atomic<bool> stopped{false};
  const char* name = std::getenv("VELM_TEST_STOP_AFTER_FLUSH");
  if (name == nullptr || stopped) return;
  const std::size_t slash = host_path.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? host_path : host_path.substr(slash + 1);
  if (!SameNameAnyCase(base, name) || stopped.exchange(true)) return;
  ::raise(SIGSTOP);
}
#else
void FlushedForTest(std::string_view) {}
#endif

}  // namespace velm
