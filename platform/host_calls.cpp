// The real host calls behind the DOS file layer.
#include "platform/host_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

namespace velm {

// Every member of the table has its name: a new entry without one would be left out of every
// test that goes through them all.
static_assert(sizeof(HostCalls) == kHostCallNames.size() * sizeof(std::function<void()>));

// Builds the table that sends each entry straight to the system call behind it, leaving return
// value and errno as the call set them. The lambdas hold no state, so one table serves every
// caller. `fcntl` and `lock` both reach ::fcntl; they are two entries because the third argument
// is an int in one and a struct flock pointer in the other.
const HostCalls& RealHostCalls() {
  // Built once, at the first call. The initializers must follow the order of the members in
  // HostCalls, and an entry left out would be an empty std::function, which throws when called.
  static const HostCalls real{
      .open = [](const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); },
      .fcntl = [](int fd, int cmd, int arg) { return ::fcntl(fd, cmd, arg); },
      .lock = [](int fd, int cmd, struct flock* lock) { return ::fcntl(fd, cmd, lock); },
      .pread = [](int fd, void* buf, std::size_t count, off_t at) { return ::pread(fd, buf, count, at); },
      .pwrite = [](int fd, const void* buf, std::size_t count,
                   off_t at) { return ::pwrite(fd, buf, count, at); },
      .copy_file_range =
          [](int fd_in, off_t* at_in, int fd_out, off_t* at_out, std::size_t count, unsigned flags) {
            // Where an offset pointer is not null, the kernel reads and advances that offset and
            // leaves the descriptor's own position alone. The result may be less than `count`:
            // 4096 of 8192 bytes is a success.
            return ::copy_file_range(fd_in, at_in, fd_out, at_out, count, flags);
          },
      .fsync = [](int fd) { return ::fsync(fd); },
      .close = [](int fd) { return ::close(fd); },
      .fstat = [](int fd, struct stat* st) { return ::fstat(fd, st); },
      .fchmod = [](int fd, mode_t mode) { return ::fchmod(fd, mode); },
      .fchown = [](int fd, uid_t owner, gid_t group) { return ::fchown(fd, owner, group); },
      .stat = [](const char* path, struct stat* st) { return ::stat(path, st); },
      .lstat = [](const char* path, struct stat* st) { return ::lstat(path, st); },
      .rename = [](const char* from, const char* to) { return ::rename(from, to); },
      .renameat2 = [](int from_dir, const char* from, int to_dir, const char* to,
                      unsigned flags) { return ::renameat2(from_dir, from, to_dir, to, flags); },
      .link = [](const char* existing, const char* new_name) { return ::link(existing, new_name); },
      .unlink = [](const char* path) { return ::unlink(path); },
      .opendir = [](const char* path) { return ::opendir(path); },
      .readdir = [](DIR* dir) { return ::readdir(dir); },
      .closedir = [](DIR* dir) { return ::closedir(dir); },
      .sync = [] { ::sync(); },
      .syncfs = [](int fd) { return ::syncfs(fd); },
  };
  // The reference stays good until the program's static objects are destroyed; being const, it
  // must be copied before an entry can be replaced.
  return real;
}

}  // namespace velm
