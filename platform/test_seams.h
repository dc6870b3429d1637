// Seams that only a test build has (VELM_TEST_SEAMS): an end-to-end test stops a real program
// at a chosen moment, to look at the books from another process while it stands there.
#pragma once

#include <string_view>

namespace velm {

// Called by the file layer once a file has been flushed to disk. In a test build, when
// VELM_TEST_STOP_AFTER_FLUSH names the file (its host name, in any case), the process stops
// itself (SIGSTOP) the first time, until the test lets it go on (SIGCONT). Elsewhere nothing.
void FlushedForTest(std::string_view host_path);

}  // namespace velm
