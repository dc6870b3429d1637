// The search for companies: folder by folder, each folder read once and whole (its names sorted,
// so that every run finds the companies in the same order), without following symbolic links.
#include "companies/company_search.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/dos_names.h"

namespace velm::companies {
namespace {

bool IsMarker(const char* name) { return SameDosName(name, kCompanyMarker); }

// An empty folder gives the bare name, so a path below a root starts without a slash: "" and "A"
// give "A", then "A" and "B" give "A/B".
std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Empty when the path cannot be resolved; Inside then answers false, so such a root stays in the
// search.
std::string RealPath(const std::string& path) {
  char buf[PATH_MAX];
  return ::realpath(path.c_str(), buf) ? std::string(buf) : std::string();
}

bool Inside(const std::string& inner, const std::string& outer) {
  if (inner.empty() || outer.empty()) return false;
  if (inner == outer) return true;
  // The closing slash keeps the match to whole names: "/data/ab" does not lie inside "/data/a".
  const std::string lead = outer == "/" ? outer : outer + "/";
  return inner.compare(0, lead.size(), lead) == 0;
}

}  // namespace

// One open folder on the way down; `next` indexes the first subfolder not yet entered.
struct CompanySearch::Level {
  std::size_t root = 0;
  std::string path, below;
  std::vector<std::string> subfolders;
  std::size_t next = 0;
};

// A folder that cannot be opened gives false, the same as one without the marker.
bool IsCompany(const std::string& folder, const HostCalls& calls) {
  DIR* dir = calls.opendir(folder.c_str());
  if (!dir) return false;
  bool found = false;
  while (const dirent* e = calls.readdir(dir)) {
    if (!IsMarker(e->d_name)) continue;
    struct stat st {};
    if (calls.stat(Join(folder, e->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) found = true;
  }
  calls.closedir(dir);
  return found;
}

CompanySearch::CompanySearch(std::vector<std::string> roots, bool recurse, std::vector<std::string> skip,
                             const HostCalls& calls)
    : host_(calls), recurse_(recurse) {
  for (auto& r : roots) roots_.push_back(Trimmed(std::move(r)));
  searched_.assign(roots_.size(), true);
  std::vector<std::string> real;
  for (const auto& r : roots_) real.push_back(RealPath(r));
  for (std::size_t j = 0; j < roots_.size(); ++j) {
    for (std::size_t i = 0; i < roots_.size(); ++i) {
      if (i == j || !searched_[i] || !Inside(real[j], real[i])) continue;
      // The same folder twice is taken the first time; one inside another, with the outer (when
      // the search goes down into it).
      if (real[i] == real[j] ? i < j : recurse_) searched_[j] = false;
    }
  }
  for (const auto& s : skip) {
    struct stat st {};
    // Device and inode identify the folder however its path is spelled; a skip entry that stat
    // fails on is dropped.
    if (host_.stat(s.c_str(), &st) == 0) skip_.emplace_back(st.st_dev, st.st_ino);
  }
}

// Defined here because destroying the stack's unique_ptrs needs the complete Level.
CompanySearch::~CompanySearch() = default;

// True means a level was pushed and there is nothing to report yet; false means `found` is ready
// for the caller, as a company or as a folder not read.
bool CompanySearch::Enter(std::size_t root, const std::string& path, const std::string& below, Found& found) {
  found = Found{Found::What::Company, path, root, below, ""};
  DIR* dir = host_.opendir(path.c_str());
  if (!dir) {
    found.what = Found::What::NotRead;
    found.why = std::strerror(errno);
    return false;
  }
  auto level = std::make_unique<Level>();
  level->root = root;
  level->path = path;
  level->below = below;
  bool company = false;
  int read_error = 0;
  for (;;) {
    // readdir returns null both at the end and on failure; only an errno cleared before the call
    // tells them apart.
    errno = 0;
    const dirent* e = host_.readdir(dir);
    if (!e) {
      read_error = errno;
      break;
    }
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    const std::string full = Join(path, name);
    if (IsMarker(e->d_name)) {
      struct stat st {};
      if (host_.stat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) company = true;
      // Skips the subfolder test too, so a directory bearing the marker's name is neither a marker
      // nor entered.
      continue;
    }
    bool folder = e->d_type == DT_DIR;
    // Some file systems give no entry type, and the skip list needs the inode, so only these cases
    // cost an lstat.
    if (e->d_type == DT_UNKNOWN || (folder && !skip_.empty())) {
      struct stat st {};
      folder = host_.lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);  // a link is not followed
      if (folder &&
          std::find(skip_.begin(), skip_.end(), std::make_pair(st.st_dev, st.st_ino)) != skip_.end()) {
        folder = false;
      }
    }
    if (folder) level->subfolders.push_back(name);
  }
  host_.closedir(dir);
  // Tested before the read error: a marker already seen settles the matter even if the listing
  // broke off later.
  if (company) return false;
  if (read_error != 0) {
    found.what = Found::What::NotRead;
    found.why = std::strerror(read_error);
    return false;
  }
  std::sort(level->subfolders.begin(), level->subfolders.end());
  stack_.push_back(std::move(level));
  return true;
}

// Walks depth first, resuming from stack_ and next_root_ at each call; a finished level is popped
// and its parent continues.
std::optional<Found> CompanySearch::Next() {
  Found found;
  for (;;) {
    if (stack_.empty()) {
      if (next_root_ >= roots_.size()) return std::nullopt;
      const std::size_t r = next_root_++;
      if (!searched_[r]) continue;
      if (!recurse_) return Found{Found::What::Company, roots_[r], r, "", ""};
      if (!Enter(r, roots_[r], "", found)) return found;
      continue;
    }
    Level& top = *stack_.back();
    if (top.next >= top.subfolders.size()) {
      stack_.pop_back();
      continue;
    }
    // Advanced before Enter, so a folder reported now is not met again at the next call. `top`
    // survives a push because the stack holds pointers to the levels.
    const std::string name = top.subfolders[top.next++];
    if (!Enter(top.root, Join(top.path, name), Join(top.below, name), found)) return found;
  }
}

}  // namespace velm::companies
