// The folder an export writes into (OUTDIR, or a company's folder below it), opened once and
// written only relative to that opening: a file is created new (O_EXCL|O_NOFOLLOW), a folder
// below it is entered without following a link (O_DIRECTORY|O_NOFOLLOW), and only a regular
// file is ever removed or replaced. Whoever else may write the folder can plant a link under
// any name; it is refused with its name, never followed.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_calls.h"

namespace velm::books {

// Why an export may not write into `out_dir`: it cannot be found, or it is a company's folder
// (one that holds VELM.SYS) or lies inside one. Nothing when it may; `out` is then the folder
// as the host reaches it ("DATA/../DATA" and a link to a folder are that folder).
std::optional<std::string> InsideCompanyRefusal(const std::string& out_dir, std::filesystem::path& out,
                                                const HostCalls& calls = RealHostCalls());

// Whether `path` is `folder` or lies inside it (both as the host reaches them).
bool LiesInside(const std::filesystem::path& folder, const std::filesystem::path& path);

class OutFolder {
 public:
  // The folder `path` names (the operator's own name for it: a link there is followed, as for
  // any folder named on a command line), made first with its parents when it is not there.
  // Nothing (and `why`) when it cannot be made or opened, or is not a folder.
  static std::optional<OutFolder> Open(const std::string& path, std::string& why);

  OutFolder(OutFolder&& other) noexcept;
  OutFolder& operator=(OutFolder&& other) noexcept;
  OutFolder(const OutFolder&) = delete;
  OutFolder& operator=(const OutFolder&) = delete;
  ~OutFolder();

  // The folder `relative` ("2019/acme") below this one, each part made when it is not there
  // and entered without following a link. Nothing (and `why`, naming the part) otherwise.
  std::optional<OutFolder> Below(const std::string& relative, std::string& why) const;

  // Creates `name` new, for writing, with `mode` (under the umask); -1 and `why` when the host
  // refuses or the name is taken (a link there is told as one).
  int CreateNew(const std::string& name, mode_t mode, std::string& why) const;
  // Removes `name` when it is a regular file; true also when there is none. Anything else
  // under the name (a link, a folder) is left and refused with `why`.
  bool RemoveFile(const std::string& name, std::string& why) const;
  // Gives the finished `from` the name `to`. Where `to` is there, it is replaced only when
  // `replace` is given and it is a regular file; otherwise refused with `why`.
  bool Rename(const std::string& from, const std::string& to, bool replace, std::string& why) const;
  // The names in the folder; nothing (and `why`) when it cannot be listed.
  std::optional<std::vector<std::string>> Names(std::string& why) const;

  // The path it was reached by, for messages: "exports/2019/acme".
  const std::string& Path() const { return path_; }
  int Fd() const { return fd_; }

 private:
  OutFolder(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  // What stands under `name` when it is not a regular file, for a refusal; empty when it is one
  // (or there is nothing).
  std::string NotARegularFile(const std::string& name) const;

  int fd_ = -1;
  std::string path_;
};

}  // namespace velm::books
