// Who runs a program, as the host knows it, for the record of what the program changed: the
// login name and user id of the process's real user, the host's name, the process id, and the
// time now in UTC as ISO 8601.
#pragma once

#include <ctime>
#include <string>

namespace velm {

struct OperatorIdentity {
  std::string login;  // "" when the user id has no name in the user database
  long uid = 0;
  std::string host;
  long pid = 0;
};

OperatorIdentity ThisOperator();

// "2027-01-04T17:03:12Z"; whatever the operator's locale and time zone.
std::string UtcIso8601(std::time_t t);

}  // namespace velm
