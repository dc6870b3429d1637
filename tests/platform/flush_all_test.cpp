// The flush at ACCTPURG's start: the file system the books stand on, through syncfs on their
// folder; every file system only where the host cannot flush that one alone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "platform/dos_files.h"
#include "platform/host_calls.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

struct Flushed {
  int syncs = 0;
  int syncfs_calls = 0;
  ino_t folder = 0;  // the folder syncfs was given
};

Flushed FlushOf(const std::string& prefix, int syncfs_error) {
  ScratchDir dir;
  std::filesystem::create_directories(dir.path() / "DATA");
  Flushed f;
  HostCalls calls = RealHostCalls();
  calls.sync = [&] { ++f.syncs; };
  calls.syncfs = [&](int fd) {
    ++f.syncfs_calls;
    struct stat st {};
    if (::fstat(fd, &st) == 0) f.folder = st.st_ino;
    if (syncfs_error == 0) return 0;
    errno = syncfs_error;
    return -1;
  };
  RunTimeErrors errors;
  HostDosFiles files{errors, dir.path().string(), {}, calls};
  files.FlushAll(prefix);
  struct stat data {};
  if (::stat((dir.path() / "DATA").c_str(), &data) == 0 && f.folder != data.st_ino) f.folder = 0;
  return f;
}

TEST(FlushAll, FlushesTheFileSystemOfTheBooksAlone) {
  const Flushed f = FlushOf("DATA\\", 0);
  EXPECT_EQ(f.syncfs_calls, 1);
  EXPECT_NE(f.folder, 0u) << "syncfs was not given the data folder";
  EXPECT_EQ(f.syncs, 0);
}

TEST(FlushAll, FlushesEveryFileSystemWhereTheBooksOneCannotBeFlushedAlone) {
  const struct {
    const char* prefix;
    int syncfs_error;
    int syncfs_calls;
  } cases[] = {
      {"DATA\\", ENOSYS, 1},     // a host without syncfs
      {"DATA\\", EIO, 1},        // a flush that failed
      {"NOWHERE\\", 0, 0},       // a data folder that is not there
      {"Q:\\DATA\\", 0, 0},      // a drive no variable maps
  };
  for (const auto& c : cases) {
    const Flushed f = FlushOf(c.prefix, c.syncfs_error);
    EXPECT_EQ(f.syncfs_calls, c.syncfs_calls) << c.prefix << " " << c.syncfs_error;
    EXPECT_EQ(f.syncs, 1) << c.prefix << " " << c.syncfs_error;
  }
}

}  // namespace
}  // namespace velm::test
