// The built tools run as an operator runs them: through the shell, their output and exit status
// taken whole.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace velm::test {

// A tool built beside the test programs.
inline std::string Tool(const char* name) {
  namespace fs = std::filesystem;
  return (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / name).string();
}

struct Ran {
  int status = -1;
  std::string out;
};

// Standard output only, or (with `both`) standard error after it.
inline Ran Shell(const std::string& command, bool both = false) {
  Ran r;
  std::FILE* p = ::popen((command + (both ? " 2>&1" : " 2>/dev/null")).c_str(), "r");
  char buf[4096];
  std::size_t n = 0;
  while (p && (n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = p ? ::pclose(p) : -1;
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A word quoted for the shell (the tests' names hold no quote).
inline std::string Q(const std::string& s) { return "'" + s + "'"; }

}  // namespace velm::test
