// The host's system calls, as the DOS file layer makes them: one table, the real calls by
// default, which a test replaces in part to make the host fail the way disks and file systems
// do (a short write, a disk that fills, an error at flush or close, a file system without hard
// links, without a rename that never replaces or without a copy in the kernel). Each entry has
// the system call's own signature and its way of failing: -1 (or nullptr) with errno set. Every
// entry has a name (kHostCallNames, ForEachHostCall), so that a test can go through them all.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <functional>
#include <string_view>
#include <type_traits>

namespace velm {

struct HostCalls {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<int(int fd, int cmd, int arg)> fcntl;  // F_GETFL, F_SETFL and F_DUPFD_CLOEXEC
  // fcntl's F_OFD_SETLK, F_OFD_SETLKW and F_OFD_GETLK
  std::function<int(int fd, int cmd, struct flock* lock)> lock;
  std::function<ssize_t(int fd, void* buf, std::size_t count, off_t at)> pread;
  std::function<ssize_t(int fd, const void* buf, std::size_t count, off_t at)> pwrite;
  std::function<ssize_t(int fd_in, off_t* at_in, int fd_out, off_t* at_out, std::size_t count,
                        unsigned flags)>
      copy_file_range;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> close;
  std::function<int(int fd, struct stat* st)> fstat;
  std::function<int(int fd, mode_t mode)> fchmod;
  std::function<int(int fd, uid_t owner, gid_t group)> fchown;
  std::function<int(const char* path, struct stat* st)> stat;
  std::function<int(const char* path, struct stat* st)> lstat;
  std::function<int(const char* from, const char* to)> rename;
  std::function<int(int from_dir, const char* from, int to_dir, const char* to, unsigned flags)> renameat2;
  std::function<int(const char* existing, const char* new_name)> link;
  std::function<int(const char* path)> unlink;
  std::function<DIR*(const char* path)> opendir;
  std::function<dirent*(DIR* dir)> readdir;
  std::function<int(DIR* dir)> closedir;
  std::function<void()> sync;
  std::function<int(int fd)> syncfs;  // the file system that holds the open file
};

// The table of the real calls.
const HostCalls& RealHostCalls();

// Every entry of the table, in its order: X(name) for each. The name is the member's.
#define VELM_HOST_CALLS(X)                                                                          \
  X(open) X(fcntl) X(lock) X(pread) X(pwrite) X(copy_file_range) X(fsync) X(close) X(fstat) X(fchmod) \
      X(fchown) X(stat) X(lstat) X(rename) X(renameat2) X(link) X(unlink) X(opendir) X(readdir)          \
          X(closedir) X(sync) X(syncfs)

#define VELM_HOST_CALL_NAME(name) std::string_view(#name),
inline constexpr std::array kHostCallNames{VELM_HOST_CALLS(VELM_HOST_CALL_NAME)};
#undef VELM_HOST_CALL_NAME

// Calls visit(name, entry) for every entry of `calls`, in the table's order; `entry` is the
// std::function itself, so that a test can wrap it in place.
template <typename Calls, typename Visit>
  requires std::is_same_v<std::remove_const_t<Calls>, HostCalls>
void ForEachHostCall(Calls& calls, Visit&& visit) {
#define VELM_VISIT_HOST_CALL(name) visit(std::string_view(#name), calls.name);
  VELM_HOST_CALLS(VELM_VISIT_HOST_CALL)
#undef VELM_VISIT_HOST_CALL
}

}  // namespace velm
