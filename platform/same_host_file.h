// Whether two stat results the host gave are of one file: the same device and inode.
#pragma once

#include <sys/stat.h>

namespace velm {

inline bool SameHostFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace velm
