// Where the companies are. A company is a folder that holds VELM.SYS (the name matched as DOS
// matches it, without regard to case). The search goes through each folder given and every
// folder below it, one folder at a time and in name order, so that it holds no more than the
// folders on its way down: a folder given that holds VELM.SYS is itself a company; a company is
// not gone into (its data folder is part of it); a symbolic link to a folder is not followed;
// a folder that cannot be read is told, and the search goes on.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_calls.h"

namespace velm::companies {

// The file that makes a folder a company.
inline constexpr char kCompanyMarker[] = "VELM.SYS";

struct Found {
  enum class What {
    Company,  // `path` holds VELM.SYS (or, without the search, is a folder given)
    NotRead,  // `path` is a folder that could not be read; `why` says what the host said
  };
  What what = What::Company;
  std::string path;      // as the folder given spells it, then "/" and the names below it
  std::size_t root = 0;  // which folder given it was found in (0 for the first)
  std::string below;     // the path below that folder ("" for the folder itself)
  std::string why;
};

class CompanySearch {
 public:
  // With `recurse`, searches each folder given; without, takes each as a company as it is.
  // Folders named in `skip` (an export's folder, say) are not gone into. A folder given that
  // lies inside another one given, or is the same folder, is searched only once.
  // The folders are read through `calls` (a test passes its own to make a folder unreadable).
  CompanySearch(std::vector<std::string> roots, bool recurse, std::vector<std::string> skip = {},
                const HostCalls& calls = RealHostCalls());
  ~CompanySearch();
  CompanySearch(const CompanySearch&) = delete;
  CompanySearch& operator=(const CompanySearch&) = delete;

  // The next company or folder not read, or nothing when the search is through.
  std::optional<Found> Next();

  const std::vector<std::string>& Roots() const { return roots_; }

 private:
  struct Level;
  bool Enter(std::size_t root, const std::string& path, const std::string& below, Found& not_read);
  const HostCalls& host_;
  std::vector<std::string> roots_;
  std::vector<bool> searched_;  // per root: false when it lies inside another
  bool recurse_;
  std::vector<std::pair<dev_t, ino_t>> skip_;
  std::size_t next_root_ = 0;
  std::vector<std::unique_ptr<Level>> stack_;
};

// Whether the folder holds a regular file named VELM.SYS (any case).
bool IsCompany(const std::string& folder, const HostCalls& calls = RealHostCalls());

}  // namespace velm::companies
