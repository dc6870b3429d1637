// A whole write through the host-call table: the host may take fewer bytes than asked for, or
// be interrupted, and the rest is written again from where it stopped.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

#include "platform/host_calls.h"

namespace velm {

// Writes the `size` bytes (more than none) of `data` at `at` whole. `size` when they all went;
// otherwise what the call that stopped returned: -1 (errno says why), or 0 when it took nothing.
inline ssize_t PwriteWhole(const HostCalls& host, int fd, const void* data, std::size_t size, off_t at) {
  const auto* bytes = static_cast<const char*>(data);
  std::size_t put = 0;
  while (put < size) {
    const ssize_t w = host.pwrite(fd, bytes + put, size - put, at + static_cast<off_t>(put));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return w;
    put += static_cast<std::size_t>(w);
  }
  return static_cast<ssize_t>(size);
}

}  // namespace velm
