// What the benchmarks share: a scratch folder of their own, the clock, the peak memory and its
// printing, series of rounds with their median and the ratios taken round by round, "met" or
// "not met", work done in a child process (so that the benchmark's own process stays small),
// the durable writes and copies they lay out and measure against (cp, then fsync of the copy:
// through memory, or as cp does it, in the kernel), and a file layer that times what a program
// spends making things durable and naming files, apart from the rest of its work.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <utility>
#include <vector>

#include "datafiles/system_file.h"
#include "platform/forwarding_files.h"
#include "tools/sample_company.h"

namespace velm::bench {

using Clock = std::chrono::steady_clock;

inline double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs `fn`, adds the seconds it took to `seconds`, and gives back what it returned.
template <class Fn>
auto AddTime(double& seconds, Fn&& fn) {
  const auto start = Clock::now();
  if constexpr (std::is_void_v<decltype(fn())>) {
    fn();
    seconds += SecondsSince(start);
  } else {
    auto result = fn();
    seconds += SecondsSince(start);
    return result;
  }
}

// A folder of the benchmark's own for one run: NAME-XXXXXX in the temporary folder, made new as
// mkdtemp makes it, and removed with all it holds when the run ends (unless it is to be kept).
// When it cannot be made, the benchmark says why and ends with status 1.
class ScratchFolder {
 public:
  explicit ScratchFolder(const std::string& name) {
    std::string tmpl = (std::filesystem::temp_directory_path() / (name + "-XXXXXX")).string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::perror("mkdtemp");
      std::exit(1);
    }
    path_ = tmpl;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!kept_) std::filesystem::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }
  void Keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  bool kept_ = false;
};

// The process's peak resident memory so far (ru_maxrss).
inline long PeakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The peak memory at moments of the run, in one line: "peak memory (ru_maxrss): 1200 KiB at
// start, 1400 KiB after 1,000 customers".
struct PeakAt {
  long kib;
  const char* when;
};
inline void PrintPeaks(const std::vector<PeakAt>& peaks) {
  std::printf("peak memory (ru_maxrss):");
  for (std::size_t i = 0; i < peaks.size(); ++i) {
    std::printf("%s %ld KiB %s", i ? "," : "", peaks[i].kib, peaks[i].when);
  }
  std::printf("\n");
}

// Under a process this one started, the peak memory counts this one's too.
inline void PrintStartedFloor(long kib) {
  std::printf("  (a started process's figure cannot go below the %ld KiB of this one, which it starts as)\n",
              kib);
}

// Built with AddressSanitizer, the figures are not a Release build's: says how, in a line.
inline void SayWhenSanitized([[maybe_unused]] const char* how) {
#if defined(__SANITIZE_ADDRESS__)
  std::printf("  (built with AddressSanitizer: %s)\n", how);
#endif
}

inline const char* Met(bool met) { return met ? "met" : "not met"; }

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

inline double Min(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// The seconds of a series of rounds.
struct Series {
  std::vector<double> v;
  void Add(double x) { v.push_back(x); }
  double Med() const { return Median(v); }
  double Least() const { return Min(v); }
};

// Two series measured side by side, round by round: the ratio of `s` to `against` in each round.
inline std::vector<double> RoundRatios(const Series& s, const Series& against) {
  std::vector<double> ratios;
  for (std::size_t i = 0; i < s.v.size() && i < against.v.size(); ++i)
    ratios.push_back(s.v[i] / against.v[i]);
  return ratios;
}

// Runs `work` in a child process, so that this process stays as small as it was (a process it
// starts counts this one's memory in its peak); false when it failed.
template <class Work>
bool InChild(Work work) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(work() ? 0 : 1);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Lays out the sample company `make()` makes in `dir`, in a child process, so that neither the
// company nor its making shows in this process's memory; says why and ends the benchmark with
// status 1 when it cannot.
template <class Make>
void LayOutInChild(const std::filesystem::path& dir, Make make) {
  const bool laid_out = InChild([&] {
    std::string error;
    const bool ok = sample::WriteCompany(dir.string(), make(), error);
    if (!ok) std::fprintf(stderr, "%s\n", error.c_str());
    return ok;
  });
  if (!laid_out) std::exit(1);
}

// A tree of `count` small sample companies, tree/c0, tree/c1, ..., laid out afresh in a child
// process.
inline void LayOutSmallTree(const std::filesystem::path& tree, int count) {
  std::filesystem::remove_all(tree);
  InChild([&] {
    for (int i = 0; i < count; ++i) {
      std::string error;
      if (!sample::WriteCompany((tree / ("c" + std::to_string(i))).string(), sample::SmallCompany(), error))
        return false;
    }
    return true;
  });
}

// What `work` returns in a child process (a value of plain bytes, handed over a pipe);
// nothing when the child failed or handed nothing over.
template <class Value, class Work>
std::optional<Value> FromChild(Work work) {
  static_assert(std::is_trivially_copyable_v<Value>);
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const Value v = work();
    ::_exit(::write(fds[1], &v, sizeof v) == static_cast<ssize_t>(sizeof v) ? 0 : 1);
  }
  ::close(fds[1]);
  Value v{};
  const bool got = pid > 0 && ::read(fds[0], &v, sizeof v) == static_cast<ssize_t>(sizeof v);
  ::close(fds[0]);
  int status = 0;
  if (pid > 0) ::waitpid(pid, &status, 0);
  if (!got || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return v;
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

// Writes a file in blocks and makes it durable; what it holds at once stays small, so that a
// benchmark's set-up does not show in its peak memory.
class DurableWriter {
 public:
  explicit DurableWriter(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {}
  ~DurableWriter() {
    WriteAll(fd_, buf_.data(), buf_.size());
    ::fsync(fd_);
    ::close(fd_);
  }
  DurableWriter(const DurableWriter&) = delete;
  DurableWriter& operator=(const DurableWriter&) = delete;
  template <std::size_t N>
  void Add(const std::array<unsigned char, N>& rec) {
    buf_.insert(buf_.end(), rec.begin(), rec.end());
    if (buf_.size() >= 64 * 1024) {
      WriteAll(fd_, buf_.data(), buf_.size());
      buf_.clear();
    }
  }
  void Fill(std::size_t n, unsigned char c) {
    std::array<unsigned char, 4096> block;
    block.fill(c);
    for (; n >= block.size(); n -= block.size()) Add(block);
    buf_.insert(buf_.end(), n, c);
  }

 private:
  int fd_;
  std::vector<unsigned char> buf_;
};

// The benchmarks' company: a 3.00 VELM.SYS in `dir`, the data files beside it, made durable.
inline void WriteSystemFile(const std::filesystem::path& dir) {
  SystemRecord sys;
  sys.CompanyName = "Harbour Lane Hardware";
  sys.DisplayType = "C";
  sys.CurrencySymbol = "$ ";
  sys.CustomerWord = "CUSTOMER";
  DurableWriter(dir / "VELM.SYS").Add(EncodeSystemRecord(sys));
}

// The Id of the company's customer `n`, in key order: "C0000001".
inline std::string CustomerId(long n) {
  char id[16];
  std::snprintf(id, sizeof id, "C%07ld", n);
  return id;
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
    return AddTime(t_.flush, [&] { return inner().Flush(); });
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
    return AddTime(t_.sync_directory, [&] { return inner().SyncDirectory(name); });
  }
  void FlushAll(std::string_view dos_prefix) override {
    AddTime(t_.flush_all, [&] { inner().FlushAll(dos_prefix); });
  }
  bool Link(std::string_view existing, std::string_view new_name) override {
    return AddTime(t_.names, [&] { return inner().Link(existing, new_name); });
  }
  bool Replace(std::string_view from, std::string_view to) override {
    return AddTime(t_.names, [&] { return inner().Replace(from, to); });
  }
  bool Rename(std::string_view from, std::string_view to) override {
    return AddTime(t_.names, [&] { return inner().Rename(from, to); });
  }
  bool Delete(std::string_view name) override {
    return AddTime(t_.discard, [&] { return inner().Delete(name); });
  }

 private:
  DurableTime& t_;
};

}  // namespace velm::bench
