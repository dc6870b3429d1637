// The out folder: every name reached relative to the folder opened once, never through a link.
#include "tools/books/out_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <utility>

#include "companies/company_search.h"

namespace velm::books {
namespace {

std::string Reason(int error) { return std::strerror(error); }

// O_NOFOLLOW guards only the last part of a path, so a caller that must not pass through links
// hands over one name at a time, as Below does.
int OpenFolder(int at, const char* name, bool follow) {
  return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
}

}  // namespace

std::optional<std::string> InsideCompanyRefusal(const std::string& out_dir, std::filesystem::path& out,
                                                const HostCalls& calls) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The part of the path that exists is resolved and the rest only tidied, so a folder that is not
  // made yet can be judged too. `out` is set before the walk, so the caller has it also when a
  // company is found.
  out = fs::weakly_canonical(fs::absolute(out_dir, ec), ec);
  if (ec) return "cannot find the folder " + out_dir + ": " + ec.message();
  // For /a/b/c this asks /a/b/c, /a/b, /a and / in turn; parts that do not exist yet are passed
  // over by is_directory.
  for (fs::path p = out; !p.empty(); p = p.parent_path()) {
    if (fs::is_directory(p, ec) && companies::IsCompany(p.string(), calls)) {
      return out_dir + " is inside the company " + p.string() + "; an export is never written there";
    }
    // The parent of the root is the root itself and not an empty path, so without this stop the
    // walk of an absolute path would not end.
    if (p == p.parent_path()) break;
  }
  return std::nullopt;
}

bool LiesInside(const std::filesystem::path& folder, const std::filesystem::path& path) {
  // Compared part by part, not as text: /a/bc is not inside /a/b, because the parts bc and b
  // differ. Equal paths count as inside, since all of `folder` is then used up too.
  const auto [f, p] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  return f == folder.end();
}

std::optional<OutFolder> OutFolder::Open(const std::string& path, std::string& why) {
  int fd = OpenFolder(AT_FDCWD, path.c_str(), true);
  if (fd < 0 && errno == ENOENT) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    if (ec) {
      why = "cannot make the folder " + path + ": " + ec.message();
      return std::nullopt;
    }
    fd = OpenFolder(AT_FDCWD, path.c_str(), true);
  }
  if (fd < 0) {
    why = errno == ENOTDIR ? path + " is not a folder"
                           : "cannot open the folder " + path + ": " + Reason(errno);
    return std::nullopt;
  }
  return OutFolder(fd, path);
}

// The source is left with -1, so that its destructor does not close the descriptor this object now
// owns.
OutFolder::OutFolder(OutFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

OutFolder& OutFolder::operator=(OutFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

OutFolder::~OutFolder() {
  if (fd_ >= 0) ::close(fd_);
}

std::string OutFolder::NotARegularFile(const std::string& name) const {
  struct stat st {};
  // A name that cannot be looked up gives the empty answer too, so empty does not prove that a
  // regular file is there; callers go on to their own call and report its error.
  if (::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISREG(st.st_mode)) return {};
  const std::string shown = path_ + "/" + name;
  if (S_ISLNK(st.st_mode)) return shown + " is a symbolic link; velm-export follows none in its out folder";
  if (S_ISDIR(st.st_mode)) return shown + " is a folder";
  return shown + " is not a regular file";
}

std::optional<OutFolder> OutFolder::Below(const std::string& relative, std::string& why) const {
  // Borrowed: it belongs to this folder or to `reached`, so it is not closed here.
  int at = fd_;
  std::string path = path_;
  std::optional<OutFolder> reached;
  std::size_t from = 0;
  // For "2019/acme" the first slash is at 4 and `from` becomes 5; the second search finds none, is
  // held to the length 9, and `from` becomes 10, which ends the loop.
  while (from <= relative.size()) {
    const std::size_t slash = std::min(relative.find('/', from), relative.size());
    const std::string part = relative.substr(from, slash - from);
    from = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      why = "the folder " + relative + " climbs out of " + path_;
      return std::nullopt;
    }
    if (::mkdirat(at, part.c_str(), 0777) != 0 && errno != EEXIST) {
      why = "cannot make the folder " + path + "/" + part + ": " + Reason(errno);
      return std::nullopt;
    }
    const int fd = OpenFolder(at, part.c_str(), false);
    if (fd < 0) {
      // Saved at once, because the dup and the lookup below may set errno again.
      const int error = errno;
      const OutFolder here(::dup(at), path);
      const std::string what = here.fd_ >= 0 ? here.NotARegularFile(part) : std::string();
      why = error == ELOOP || error == ENOTDIR
                ? (what.empty() ? path + "/" + part + " is not a folder" : what)
                : "cannot open the folder " + path + "/" + part + ": " + Reason(error);
      return std::nullopt;
    }
    path += "/" + part;
    // The assignment closes the descriptor of the part before, so it may come only after the next
    // folder was opened relative to it.
    reached = OutFolder(fd, path);
    at = fd;
  }
  if (!reached) return OutFolder(::dup(fd_), path_);
  return reached;
}

int OutFolder::CreateNew(const std::string& name, mode_t mode, std::string& why) const {
  const int fd = ::openat(fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd >= 0) return fd;
  const int error = errno;
  const std::string what = NotARegularFile(name);
  if (!what.empty()) {
    why = what;
  } else if (error == EEXIST) {
    why = path_ + "/" + name + " is in the way";
  } else {
    why = "cannot write " + path_ + "/" + name + ": " + Reason(error);
  }
  return -1;
}

bool OutFolder::RemoveFile(const std::string& name, std::string& why) const {
  if (const std::string what = NotARegularFile(name); !what.empty()) {
    why = what + "; it is left as it is";
    return false;
  }
  if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) {
    why = "cannot remove " + path_ + "/" + name + ": " + Reason(errno);
    return false;
  }
  return true;
}

bool OutFolder::Rename(const std::string& from, const std::string& to, bool replace, std::string& why) const {
  if (const std::string what = NotARegularFile(to); !what.empty()) {
    why = what;
    return false;
  }
  int done = -1;
  if (replace) {
    done = ::renameat(fd_, from.c_str(), fd_, to.c_str());
  } else {
    done = ::renameat2(fd_, from.c_str(), fd_, to.c_str(), RENAME_NOREPLACE);
    if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
      // A file system without a rename that never replaces: a link fails where the name is taken.
      done = ::linkat(fd_, from.c_str(), fd_, to.c_str(), 0);
      // Between the link and this removal the file has both names. The result of the removal is
      // not looked at: the file already stands under `to`.
      if (done == 0) ::unlinkat(fd_, from.c_str(), 0);
    }
  }
  if (done != 0) {
    why = errno == EEXIST ? path_ + "/" + to + " is in the way"
                          : "cannot write " + path_ + "/" + to + ": " + Reason(errno);
    return false;
  }
  return true;
}

std::optional<std::vector<std::string>> OutFolder::Names(std::string& why) const {
  // closedir closes the descriptor it was given, so the listing works on a copy. The copy shares
  // its read position with fd_, hence the rewind before reading.
  const int fd = ::dup(fd_);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (dir == nullptr) {
    if (fd >= 0) ::close(fd);
    why = "cannot read the folder " + path_ + ": " + Reason(errno);
    return std::nullopt;
  }
  ::rewinddir(dir);
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error; only errno, cleared before each call,
  // tells the two apart.
  errno = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  if (error != 0) {
    why = "cannot read the folder " + path_ + ": " + Reason(error);
    return std::nullopt;
  }
  return names;
}

}  // namespace velm::books
