// The operator's identity and the time, from the host.
#include "platform/operator_identity.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

namespace velm {

// Gathers user, process and host facts, leaving a name empty when its lookup fails.
OperatorIdentity ThisOperator() {
  OperatorIdentity who;
  const uid_t uid = getuid();
  who.uid = static_cast<long>(uid);
  who.pid = static_cast<long>(getpid());
  std::vector<char> buf(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found != nullptr && found->pw_name) {
    who.login = found->pw_name;
  }
  char host[256] = {};
  // The last byte is never offered, so it stays zero and ends a name cut short.
  if (gethostname(host, sizeof host - 1) == 0) who.host = host;
  return who;
}

std::string UtcIso8601(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  // Six ints of up to 11 characters, six separators and the closing zero need 73 bytes.
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace velm
