// What the benchmarks share: the clock, the peak memory, the median of a series, the durable
// copies they measure against (cp, then fsync of the copy: through memory, or as cp does it, in
// the kernel), and a file layer that times what a program spends making things durable and
// naming files, apart from the rest of its work.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/forwarding_files.h"

namespace velm::bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The process's peak resident memory so far (ru_maxrss).
inline long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline bool WriteAll(int fd, const unsigned char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w <= 0) return false;
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// Copies what is left of `in` to `out` through memory, 128 KiB at a time.
inline void CopyThroughMemory(int in, int out) {
  std::vector<unsigned char> buf(128 * 1024);
  for (ssize_t r; (r = ::read(in, buf.data(), buf.size())) > 0;)
    WriteAll(out, buf.data(), static_cast<std::size_t>(r));
}

// cp FROM TO, then fsync of the copy: the seconds it took. Through memory (read, write), or
// (`kernel`) as cp does it: the kernel copies, copy_file_range, with a read and write where it
// cannot. The copy is removed and the disk synced afterwards, so that the next measurement
// starts from the same state.
inline double TimedDurableCopy(const std::filesystem::path& from, const std::filesystem::path& to,
                               bool kernel) {
  const auto start = Clock::now();
  const int in = ::open(from.c_str(), O_RDONLY);
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ssize_t c = kernel ? 1 : -1;
  while (c > 0) c = ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
  if (c < 0) CopyThroughMemory(in, out);
  ::fsync(out);
  ::close(out);
  ::close(in);
  const double seconds = SecondsSince(start);
  std::filesystem::remove(to);
  ::sync();
  return seconds;
}

// cp FROM TO through memory, then fsync of the copy: the seconds it took.
inline double DurableCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
  return TimedDurableCopy(from, to, false);
}

// cp FROM TO as cp does it, then fsync of the copy: the seconds it took.
inline double DurableKernelCopy(const std::filesystem::path& from, const std::filesystem::path& to) {
  return TimedDurableCopy(from, to, true);
}

// A benchmarked child process: its wall time, exit status and peak memory.
struct Child {
  double seconds = 0;
  int status = -1;
  long peak_kib = 0;  // the largest of the process and the processes it waited for
};

// Runs argv with its standard output on /dev/null and waits for it.
inline Child Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  Child c;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    rusage u{};
    ::wait4(pid, &status, 0, &u);
    c.seconds = SecondsSince(start);
    c.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    c.peak_kib = u.ru_maxrss;
  }
  posix_spawn_file_actions_destroy(&actions);
  return c;
}

inline double Min(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// The time a program spends making things durable.
struct DurableTime {
  double flush_all = 0, flush = 0, sync_directory = 0;
  double names = 0;  // links, renames and replaces
  // Deletes: where an earlier backup is given up, the freeing of its blocks (on a disk mounted
  // with discard the host waits for the disk to discard them), a cost no program can leave out
  // and keep the same durability.
  double discard = 0;
  double Total() const { return flush_all + flush + sync_directory; }
};

class TimedFile : public ForwardingDosFile {
 public:
  TimedFile(std::unique_ptr<DosFile> inner, DurableTime& t) : ForwardingDosFile(std::move(inner)), t_(t) {}
  bool Flush() override {
    const auto start = Clock::now();
    const bool ok = inner().Flush();
    t_.flush += SecondsSince(start);
    return ok;
  }

 private:
  DurableTime& t_;
};

class TimedFiles : public ForwardingDosFiles {
 public:
  TimedFiles(DosFiles& inner, DurableTime& t) : ForwardingDosFiles(inner), t_(t) {}
  std::unique_ptr<DosFile> Open(std::string_view name, OpenMode mode) override {
    auto f = inner().Open(name, mode);
    return f ? std::make_unique<TimedFile>(std::move(f), t_) : nullptr;
  }
  bool SyncDirectory(std::string_view name) override {
    const auto start = Clock::now();
    const bool ok = inner().SyncDirectory(name);
    t_.sync_directory += SecondsSince(start);
    return ok;
  }
  void FlushAll(std::string_view dos_prefix) override {
    const auto start = Clock::now();
    inner().FlushAll(dos_prefix);
    t_.flush_all += SecondsSince(start);
  }
  bool Link(std::string_view existing, std::string_view new_name) override {
    return Named([&] { return inner().Link(existing, new_name); });
  }
  bool Replace(std::string_view from, std::string_view to) override {
    return Named([&] { return inner().Replace(from, to); });
  }
  bool Rename(std::string_view from, std::string_view to) override {
    return Named([&] { return inner().Rename(from, to); });
  }
  bool Delete(std::string_view name) override {
    const auto start = Clock::now();
    const bool ok = inner().Delete(name);
    t_.discard += SecondsSince(start);
    return ok;
  }

 private:
  template <class Fn>
  bool Named(Fn&& fn) {
    const auto start = Clock::now();
    const bool ok = fn();
    t_.names += SecondsSince(start);
    return ok;
  }
  DurableTime& t_;
};

}  // namespace velm::bench
