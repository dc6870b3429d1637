// The test build's seams; a release build compiles them to nothing.
#include "platform/test_seams.h"

#ifdef VELM_TEST_SEAMS
#include <signal.h>

#include <atomic>
#include <cstdlib>

#include "platform/dos_names.h"
#endif

namespace velm {

#ifdef VELM_TEST_SEAMS
void FlushedForTest(std::string_view host_path) {
  static std::atomic<bool> stopped{false};
  const char* name = std::getenv("VELM_TEST_STOP_AFTER_FLUSH");
  if (name == nullptr || stopped) return;
  const std::size_t slash = host_path.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? host_path : host_path.substr(slash + 1);
  // The name is compared first, so flushing other files does not use up the single stop. The
  // exchange then lets just one caller through if two threads flush the named file at the same
  // moment.
  if (!SameDosName(base, name) || stopped.exchange(true)) return;
  ::raise(SIGSTOP);
}
#else
void FlushedForTest(std::string_view) {}
#endif

}  // namespace velm
