// The second user: a child process that drops root for uid and gid 65534.
#include "support/other_user.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velm::test {

bool RunningAsRoot() { return ::geteuid() == 0; }

bool AsOtherUser(const std::filesystem::path& folder, const std::function<void()>& plant) {
  if (!RunningAsRoot() || ::chmod(folder.c_str(), 0777) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherGroup) != 0 || ::setuid(kOtherUser) != 0) ::_exit(2);
    plant();
    ::_exit(0);
  }
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace velm::test
