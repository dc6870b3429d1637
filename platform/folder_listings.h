// What the host's file layer found in its folders while a listing cache (listing_cache.h) keeps
// them: each folder listed once, kept true to the changes made through the layer, and the last
// few files opened for reading, kept open for the reading after them. Without one, the layer
// lists a folder afresh at every look (ReadFolder).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "platform/host_calls.h"

namespace velm {

// What one folder holds, as it was listed once.
struct FolderListing {
  std::vector<std::string> names;    // every entry, in the host's order
  std::vector<signed char> regular;  // per entry: 1 a regular file, 0 not, -1 not looked at yet
  dev_t dev = 0;  // the folder as the host knows it, for its other spellings
  ino_t ino = 0;
};

// Lists `dir` ("" the current folder) through the host's calls into `into`; false when the
// folder cannot be read (errno says why, and `absent` whether it is not there at all). A
// listing that fails part way is one that could not be read, not a shorter one.
bool ReadFolder(const HostCalls& host, const std::string& dir, FolderListing& into, bool& absent);

// The listings and files kept; one instance is one reading, of one company, on one thread.
class FolderListings {
 public:
  explicit FolderListings(const HostCalls& host) : host_(host) {}
  ~FolderListings() { Forget(); }
  FolderListings(const FolderListings&) = delete;
  FolderListings& operator=(const FolderListings&) = delete;

  // The listing kept of `dir`, by its host path; nullptr when none is.
  FolderListing* Kept(const std::string& dir);
  // Keeps `listing` (just read) as the one of `dir`, and returns it; nullptr, with `listing`
  // left as it is, when what the folder is cannot be told: it is then not kept.
  FolderListing* Keep(const std::string& dir, FolderListing& listing);
  // After a change that may have made or removed `path`: every listing kept of its folder
  // (however that folder was spelt) takes what is there now; where that cannot be told, every
  // listing is forgotten.
  void FollowChange(const std::string& path);

  // The descriptor kept of a file opened for reading; -1 when none is.
  int KeptFd(const std::string& path) const;
  // Keeps `fd` (a regular file just opened for reading, a descriptor of its own), the oldest
  // kept one let go when there are kKeptFiles already.
  void KeepFile(const std::string& path, int fd);
  // Lets go every file kept: at every change made through the layer.
  void ForgetKeptFiles();
  // Forgets every listing and lets go every file.
  void Forget();

 private:
  struct KeptFile {
    std::string path;
    int fd = -1;  // its own file description, without O_NONBLOCK
  };
  static constexpr std::size_t kKeptFiles = 4;
  const HostCalls& host_;
  std::map<std::string, FolderListing> listings_;  // by host folder path
  std::vector<KeptFile> kept_files_;               // oldest first
};

}  // namespace velm
