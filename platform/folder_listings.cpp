// The host's folders as a listing cache keeps them.
#include "platform/folder_listings.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace velm {

// Reads a host folder into a list of names and keeps such lists, with a few open descriptors, for
// later looks. Keep tags a listing with its folder's device and inode; Kept hands it out again,
// and FollowChange uses the tag to correct it under each spelling of the folder. `into` is written
// only once the whole folder was read.
bool ReadFolder(const HostCalls& host, const std::string& dir, FolderListing& into, bool& absent) {
  DIR* d = host.opendir(dir.empty() ? "." : dir.c_str());
  if (d == nullptr) {
    absent = errno == ENOENT || errno == ENOTDIR;
    return false;
  }
  absent = false;
  FolderListing listing;
  // readdir tells its end from its failure only by errno: a folder that fails part way is one
  // that could not be read, not a shorter one.
  int error = 0;
  for (;;) {
    errno = 0;
    dirent* e = host.readdir(d);
    if (e == nullptr) {
      error = errno;
      break;
    }
    listing.names.emplace_back(e->d_name);
  }
  host.closedir(d);
  // closedir may change errno, so the reading's own error is put back for the caller.
  if (error != 0) {
    errno = error;
    return false;
  }
  listing.regular.assign(listing.names.size(), -1);
  into = std::move(listing);
  return true;
}

FolderListing* FolderListings::Kept(const std::string& dir) {
  const auto it = listings_.find(dir);
  return it == listings_.end() ? nullptr : &it->second;
}

// The stat comes before the move, so a failure leaves `listing` whole. Map nodes stay put: the
// pointer survives a Keep of another folder, but not Forget or the clear in FollowChange.
FolderListing* FolderListings::Keep(const std::string& dir, FolderListing& listing) {
  struct stat st;
  if (host_.stat(dir.empty() ? "." : dir.c_str(), &st) != 0) return nullptr;
  listing.dev = st.st_dev;
  listing.ino = st.st_ino;
  return &listings_.insert_or_assign(dir, std::move(listing)).first->second;
}

void FolderListings::FollowChange(const std::string& path) {
  if (listings_.empty()) return;
  const auto slash = path.rfind('/');
  // "/a/b" gives "/a" and "b", "/b" gives "/" and "b", and a bare "b" gives "" (the current
  // folder) and "b".
  const std::string dir = slash == std::string::npos ? "" : slash == 0 ? "/" : path.substr(0, slash);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  struct stat folder;
  struct stat st;
  const bool folder_known = host_.stat(dir.empty() ? "." : dir.c_str(), &folder) == 0;
  // lstat counts a link as an entry even when its target is gone. It runs after the folder's stat
  // because the test below reads its errno.
  const int rc = host_.lstat(path.c_str(), &st);
  const bool there = rc == 0;
  if (!folder_known || (rc != 0 && errno != ENOENT)) {
    listings_.clear();  // which folder changed, or how, is not known
    return;
  }
  for (auto& [key, listing] : listings_) {
    if (key != dir && (listing.dev != folder.st_dev || listing.ino != folder.st_ino)) continue;
    const auto at = std::find(listing.names.begin(), listing.names.end(), name);
    const auto i = static_cast<std::size_t>(at - listing.names.begin());
    if (at == listing.names.end()) {
      if (!there) continue;
      listing.names.push_back(name);
      listing.regular.push_back(-1);
    } else if (there) {
      listing.regular[i] = -1;  // another file may stand under the name now
    } else {
      listing.names.erase(at);
      listing.regular.erase(listing.regular.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
}

int FolderListings::KeptFd(const std::string& path) const {
  for (const KeptFile& k : kept_files_) {
    if (k.path == path) return k.fd;
  }
  return -1;
}

void FolderListings::KeepFile(const std::string& path, int fd) {
  // With four files kept, a fifth closes the front one, the oldest, before its entry goes.
  if (kept_files_.size() >= kKeptFiles) {
    host_.close(kept_files_.front().fd);
    kept_files_.erase(kept_files_.begin());
  }
  kept_files_.push_back({path, fd});
}

void FolderListings::ForgetKeptFiles() {
  for (const KeptFile& k : kept_files_) host_.close(k.fd);
  kept_files_.clear();
}

void FolderListings::Forget() {
  listings_.clear();
  ForgetKeptFiles();
}

}  // namespace velm
