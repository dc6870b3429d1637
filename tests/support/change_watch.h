// Watches the host calls of a file layer for writes of a company's books made outside a change
// the program marked in progress (the change byte of VELM.LCK held): a read-only tool reading
// between the program's changes would see such a write half made.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/host_calls.h"

namespace velm::test {

class ChangeWatch {
 public:
  ChangeWatch();
  ChangeWatch(const ChangeWatch&) = delete;
  ChangeWatch& operator=(const ChangeWatch&) = delete;

  HostCalls calls;                       // the real calls, watched
  std::vector<std::string> unmarked;     // "pwrite .../DATA/CUSTOMER.MAS" made outside a change
  int changes = 0;                       // changes marked (the claim's own included)
  int marked_writes = 0;                 // writes of the books made inside one

 private:
  void Write(const char* what, const std::string& path);
  std::string PathOf(int fd) const;
  std::vector<std::pair<int, std::string>> open_;  // descriptors and their paths
  std::set<int> lock_files_;
  bool in_change_ = false;
};

}  // namespace velm::test
