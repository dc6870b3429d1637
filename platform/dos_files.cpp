// The host side of the DOS file layer: name mapping, record access and the safe renames.
#include "platform/dos_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>

#include "platform/dos_names.h"
#include "platform/host_calls.h"
#include "platform/host_writes.h"
#include "platform/same_host_file.h"
#include "platform/signal_deferral.h"
#include "platform/test_seams.h"

namespace velm {
namespace {


std::string JoinPath(const std::string& dir, const std::string& part) {
  if (dir.empty()) return part;
  if (dir.back() == '/') return dir + part;
  return dir + "/" + part;
}

// "customer.mas and Customer.Mas", "a, b and c"
std::string ListOfNames(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
    text += names[i];
  }
  return text;
}

std::string ErrnoText() { return std::strerror(errno); }

constexpr char kSymbolicLink[] = "It is a symbolic link, which is not followed";
constexpr char kSecondName[] =
    "It is a second name of another file (a hard link), which is not written through";

// The host's reason for a failure on `path`; a symbolic link under the name (which O_NOFOLLOW
// refuses with ELOOP) is told as what it is.
std::string ReasonFor(int error, const HostCalls& host, const std::string& path) {
  struct stat st;
  if (error == ELOOP && host.lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return kSymbolicLink;
  if (error == EMLINK) return kSecondName;
  return std::strerror(error);
}

// An open host file. A read of one record by number reads that record alone (a binary search
// over a master reads a few kilobytes); once three reads have gone on one after the other, each
// read of the file reads ahead twice as far as the one before, up to a block, so that a pass
// over a master costs a few calls per block, not one per record. A read of many records at
// once (an eighth of a block or more) goes straight into the caller's buffer: it needs no
// reading ahead, and copying it through the block would cost about as much as the read.
// Records written one after the other go to the file in one write of a block. What was read ahead is kept up
// to date with what is written; what is still held is written before the file is read past what was read
// ahead, and before its length, a copy, a flush or a close, and a failure then is reported like any other.
// Records copied from another host file go from file to file (see CopyRecords).
class HostFile : public DosFile {
 public:
  HostFile(RunTimeErrors& errors, const HostCalls& host, int fd, std::string path, bool writable)
      : errors_(errors), host_(host), fd_(fd), path_(std::move(path)), writable_(writable) {}
  ~HostFile() override { Close(); }

  std::int64_t Length() override {
    struct stat st;
    if (!WriteHeld() || fd_ < 0 || host_.fstat(fd_, &st) != 0) {
      errors_.Raise(RunTimeErrorKind::FileRead, "length of " + path_);
      return -1;
    }
    return static_cast<std::int64_t>(st.st_size);
  }

  std::size_t ReadRecord(long n, std::span<unsigned char> record) override {
    if (fd_ < 0 || n < 1 || record.empty()) {
      errors_.Raise(RunTimeErrorKind::FileRead, "bad record number " + std::to_string(n) + " in " + path_);
      return 0;
    }
    const off_t at = static_cast<off_t>(n - 1) * static_cast<off_t>(record.size());
    const off_t end = at + static_cast<off_t>(record.size());
    run_ = at == last_end_ ? std::min(run_ + 1, kLongestRun) : 0;
    last_end_ = end;
    // A read of many records at once (a pass's chunk of 64 KiB of whole records) goes straight
    // where it is used: through the block it would be copied once more for nothing.
    if (record.size() >= kBlockSize / 8) {
      if (!WriteHeld()) return 0;
      return Read(at, record).value_or(0);
    }
    if (at < block_at_ || end > block_at_ + static_cast<off_t>(block_.size())) {
      if (!WriteHeld()) return 0;
      // Two neighbouring records (the last probes of a binary search) are no pass yet: read
      // ahead from the third read in a row.
      const std::size_t ahead = run_ < 2 ? record.size() : std::min(kBlockSize, record.size() << (run_ - 1));
      if (!ReadBlock(at, std::max(ahead, record.size()))) return 0;
    }
    const auto in_block = static_cast<std::size_t>(at - block_at_);
    const std::size_t have =
        in_block >= block_.size() ? 0 : std::min(record.size(), block_.size() - in_block);
    std::copy_n(block_.begin() + static_cast<std::ptrdiff_t>(in_block), have, record.begin());
    return have;
  }

  bool WriteRecord(long n, std::span<const unsigned char> record) override {
    if (fd_ < 0 || n < 1 || record.empty() || !writable_) {
      errors_.Raise(RunTimeErrorKind::FileWrite,
                    (writable_ ? "bad record number " + std::to_string(n) + " in "
                               : "write to a file opened for reading: ") +
                        path_);
      return false;
    }
    const off_t at = static_cast<off_t>(n - 1) * static_cast<off_t>(record.size());
    PatchBlock(at, record);
    const bool follows = !held_.empty() && at == held_at_ + static_cast<off_t>(held_.size()) &&
                         held_.size() + record.size() <= kBlockSize;
    if (!follows) {
      if (!WriteHeld()) return false;
      held_at_ = at;
    }
    held_.insert(held_.end(), record.begin(), record.end());
    return true;
  }

  bool CopyRecords(DosFile& source, long from, long to, long count, std::size_t length) override {
    auto* src = dynamic_cast<HostFile*>(&source.Behind());
    if (src == nullptr) return DosFile::CopyRecords(source, from, to, count, length);
    if (fd_ < 0 || src->fd_ < 0 || from < 1 || to < 1 || count < 0 || length == 0 || !writable_) {
      errors_.Raise(RunTimeErrorKind::FileWrite, "bad copy of records to " + path_);
      return false;
    }
    if (count == 0) return true;
    if (!WriteHeld() || !src->WriteHeld()) return false;
    const auto record = static_cast<off_t>(length);
    const off_t in_at = static_cast<off_t>(from - 1) * record;
    const off_t out_at = static_cast<off_t>(to - 1) * record;
    const off_t size = static_cast<off_t>(count) * record;
    if (out_at < block_at_ + static_cast<off_t>(block_.size()) && block_at_ < out_at + size) block_.clear();
    SignalDeferral hold;
    off_t done = 0;
    if (!kernel_copy_refused_ && (in_at - out_at) % kPageSize == 0) {
      while (done < size) {
        off_t in = in_at + done, out = out_at + done;
        const ssize_t c =
            host_.copy_file_range(src->fd_, &in, fd_, &out, static_cast<std::size_t>(size - done), 0);
        if (c > 0) {
          done += c;  // a copy that comes back short goes on with the rest
          continue;
        }
        if (c < 0 && errno == EINTR) continue;
        if (c == 0) return SourceEnded(*src, in_at + done);
        if (!KernelCopyRefused(errno)) {
          errors_.Raise(RunTimeErrorKind::FileWrite,
                        "copy of " + src->path_ + " to " + path_ + ": " + ErrnoText());
          return false;
        }
        kernel_copy_refused_ = true;  // for good: the rest, and every later copy, go through memory
        break;
      }
    }
    return done == size || CopyThroughMemory(*src, in_at + done, out_at + done, size - done);
  }

  bool Flush() override {
    if (!WriteHeld()) return false;
    if (fd_ < 0 || host_.fsync(fd_) != 0) {
      errors_.Raise(RunTimeErrorKind::FileWrite, "flush of " + path_ + (fd_ < 0 ? "" : ": " + ErrnoText()),
                    fd_ < 0 ? "" : ErrnoText());
      return false;
    }
    FlushedForTest(path_);
    return true;
  }

  bool Close() override {
    if (fd_ < 0) return true;
    std::optional<SignalDeferral> hold;  // a file only read has no change to complete
    if (writable_) hold.emplace();
    const bool written = WriteHeld();
    const int rc = host_.close(fd_);
    fd_ = -1;
    if (rc != 0 && errno != EINTR) {
      errors_.Raise(RunTimeErrorKind::FileClose, "close of " + path_ + ": " + ErrnoText(), ErrnoText());
      return false;
    }
    return written;
  }

 private:
  static constexpr std::size_t kBlockSize = 256 * 1024;
  static constexpr int kLongestRun = 24;  // reads in a row that count; record << 24 > any block
  // A kernel copy moves whole pages only where the bytes stand at the same place within a page
  // in both files; elsewhere it copies byte by byte, more slowly than a copy through memory.
  static constexpr off_t kPageSize = 4096;

  // Where the host has no copy in the kernel, or none between these two files: a system call
  // that does not exist, files on two file systems, or a file system that does not offer it.
  static bool KernelCopyRefused(int error) {
    return error == ENOSYS || error == EXDEV || error == EINVAL || error == EOPNOTSUPP;
  }

  bool SourceEnded(const HostFile& src, off_t at) {
    errors_.Raise(RunTimeErrorKind::FileRead, src.path_ + " ends at byte " + std::to_string(at) +
                                                  ", before the records to be copied to " + path_);
    return false;
  }

  // Copies `size` bytes from `in_at` of `src` to `out_at` of this file, a block at a time,
  // through the buffer of held writes.
  bool CopyThroughMemory(HostFile& src, off_t in_at, off_t out_at, off_t size) {
    for (off_t done = 0; done < size;) {
      held_.resize(static_cast<std::size_t>(std::min<off_t>(size - done, static_cast<off_t>(kBlockSize))));
      held_at_ = out_at + done;
      const std::optional<std::size_t> got = src.Read(in_at + done, held_);
      if (got != held_.size()) {
        held_.clear();
        return got.has_value() && SourceEnded(src, in_at + done + static_cast<off_t>(*got));
      }
      if (!WriteHeld()) return false;
      done += static_cast<off_t>(got.value_or(0));
    }
    return true;
  }

  // What was read ahead takes the bytes written over it.
  void PatchBlock(off_t at, std::span<const unsigned char> bytes) {
    const off_t from = std::max(at, block_at_);
    const off_t to =
        std::min(at + static_cast<off_t>(bytes.size()), block_at_ + static_cast<off_t>(block_.size()));
    if (from >= to) return;
    std::copy(bytes.begin() + (from - at), bytes.begin() + (to - at), block_.begin() + (from - block_at_));
  }

  // Reads up to `size` bytes from `at` into the block; false after a run-time error.
  bool ReadBlock(off_t at, std::size_t size) {
    block_.resize(size);
    block_at_ = at;
    const std::optional<std::size_t> got = Read(at, block_);
    block_.resize(got.value_or(0));
    return got.has_value();
  }

  // Reads up to `into.size()` bytes from `at`; nothing after a run-time error.
  std::optional<std::size_t> Read(off_t at, std::span<unsigned char> into) {
    std::size_t got = 0;
    while (got < into.size()) {
      const ssize_t r = host_.pread(fd_, into.data() + got, into.size() - got, at + static_cast<off_t>(got));
      if (r < 0) {
        if (errno == EINTR) continue;
        errors_.Raise(RunTimeErrorKind::FileRead, "read of " + path_ + ": " + ErrnoText(), ErrnoText());
        return std::nullopt;
      }
      if (r == 0) break;
      got += static_cast<std::size_t>(r);
    }
    return got;
  }

  // Writes what is held; a write the host takes in part goes on with the rest, and one it
  // refuses (a full disk) or takes nothing of is a failure. False after a run-time error.
  bool WriteHeld() {
    if (held_.empty()) return true;
    SignalDeferral hold;
    const ssize_t w = PwriteWhole(host_, fd_, held_.data(), held_.size(), held_at_);
    const bool ok = w > 0;
    if (!ok) {
      const std::string reason = w < 0 ? ErrnoText() : "Nothing written";
      errors_.Raise(RunTimeErrorKind::FileWrite, "write of " + path_ + ": " + reason, reason);
      block_.clear();  // it may hold bytes the file did not take
    }
    held_.clear();
    return ok;
  }

  RunTimeErrors& errors_;
  const HostCalls& host_;
  int fd_;
  std::string path_;
  bool writable_;
  std::vector<unsigned char> block_;  // read ahead: the bytes from block_at_ on
  off_t block_at_ = 0;
  off_t last_end_ = -1;  // where the last record read ended
  int run_ = 0;          // how many reads in a row each began where the one before ended
  std::vector<unsigned char> held_;   // written, not yet in the file: the bytes from held_at_ on
  off_t held_at_ = 0;
  bool kernel_copy_refused_ = false;  // the host refused to copy into this file in the kernel
};

}  // namespace

bool DosFile::CopyRecords(DosFile& source, long from, long to, long count, std::size_t length) {
  std::vector<unsigned char> record(length);
  for (long i = 0; i < count; ++i) {
    if (source.ReadRecord(from + i, record) != length || !WriteRecord(to + i, record)) return false;
  }
  return true;
}

DriveMap DriveMapFromEnvironment() {
  DriveMap map;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const std::string var = std::string("VELM_DRIVE_") + letter;
    if (const char* dir = std::getenv(var.c_str()); dir != nullptr && *dir != '\0') map[letter] = dir;
  }
  return map;
}

HostDosFiles::HostDosFiles(RunTimeErrors& errors, std::string current_dir, DriveMap drives,
                           const HostCalls& calls)
    : errors_(errors), host_(calls), current_dir_(std::move(current_dir)), drives_() {
  for (auto& [letter, dir] : drives) {
    const char up = FoldDosCase(letter);
    drives_[up] = dir;
  }
}

HostDosFiles::~HostDosFiles() = default;

void HostDosFiles::ForgetKeptFiles() {
  if (kept_ != nullptr) kept_->ForgetKeptFiles();
}

FolderListing* HostDosFiles::ListingOf(const std::string& dir) const {
  if (kept_ != nullptr) {
    if (FolderListing* kept = kept_->Kept(dir)) return kept;
  }
  FolderListing listing;
  if (!ReadFolder(host_, dir, listing, listing_absent_)) return nullptr;
  if (kept_ != nullptr) {
    if (FolderListing* kept = kept_->Keep(dir, listing)) return kept;
  }
  scratch_ = std::move(listing);  // none are kept, or what the folder is cannot be told
  return &scratch_;
}

void HostDosFiles::FollowChange(const std::string& path) {
  if (kept_ != nullptr) kept_->FollowChange(path);
}

// Follows, once a change is over whichever way it ended, the names it touched.
class HostDosFiles::ChangeFollowed {
 public:
  ChangeFollowed(HostDosFiles& files, std::initializer_list<const std::string*> paths) : files_(files) {
    for (const std::string* p : paths) paths_.push_back(p);
  }
  ~ChangeFollowed() {
    const int saved = errno;  // the change's own failure is what the caller reports
    for (const std::string* p : paths_) files_.FollowChange(*p);
    errno = saved;
  }
  ChangeFollowed(const ChangeFollowed&) = delete;
  ChangeFollowed& operator=(const ChangeFollowed&) = delete;

 private:
  HostDosFiles& files_;
  std::vector<const std::string*> paths_;
};

std::optional<std::vector<std::string>> HostDosFiles::EntriesAnswering(const std::string& dir,
                                                                       const std::string& part) const {
  std::vector<std::string> found;
  const FolderListing* listing = ListingOf(dir);
  if (listing == nullptr) return std::nullopt;
  for (const auto& name : listing->names) {
    if (AnswersToDosName(name, part)) found.push_back(name);
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<std::string> HostDosFiles::CurrentDriveFolder() const {
  if (current_drive_) return *current_drive_;
  // The drive whose folder holds the current folder: the first mapped folder met on the way up
  // from the current folder to the host's root (the deepest one, where mapped folders nest).
  std::vector<std::pair<char, struct stat>> mapped;
  for (const auto& [letter, folder] : drives_) {
    struct stat st;
    if (host_.stat(folder.c_str(), &st) == 0) mapped.emplace_back(letter, st);
  }
  std::string at = current_dir_.empty() ? "." : current_dir_;
  struct stat here;
  if (host_.stat(at.c_str(), &here) != 0) return std::nullopt;  // not kept: it may be read later
  std::string found;
  for (int depth = 0; depth < 4096 && found.empty(); ++depth) {
    for (const auto& [letter, st] : mapped) {
      if (SameHostFile(st, here)) {
        found = drives_.at(letter);
        break;
      }
    }
    const std::string up = JoinPath(at, "..");
    struct stat above;
    if (host_.stat(up.c_str(), &above) != 0) return std::nullopt;
    if (SameHostFile(above, here)) break;  // the host's root
    at = up;
    here = above;
  }
  current_drive_ = found;
  return found;
}

HostDosFiles::Resolution HostDosFiles::Refused(RunTimeErrorKind kind, std::string what) {
  Resolution refused;
  refused.error = RunTimeError{kind, std::move(what)};
  return refused;
}

namespace {

// The next part of a name from `at` on, past its separators ("" at the end); `at` goes past it.
std::string_view NextPart(std::string_view rest, std::size_t& at) {
  while (at < rest.size() && IsDosSeparator(rest[at])) ++at;
  const std::size_t from = at;
  while (at < rest.size() && !IsDosSeparator(rest[at])) ++at;
  return rest.substr(from, at - from);
}

}  // namespace

std::optional<HostDosFiles::Resolution> HostDosFiles::StartFrom(std::string_view dos_name,
                                                                NameWalk& walk) const {
  std::string_view& rest = walk.rest;
  rest = dos_name;
  walk.path = current_dir_;
  if (rest.size() >= 2 && rest[1] == ':' && FoldDosCase(rest[0]) >= 'A' && FoldDosCase(rest[0]) <= 'Z') {
    const char letter = FoldDosCase(rest[0]);
    rest.remove_prefix(2);
    walk.drive_given = true;
    const auto it = drives_.find(letter);
    if (it == drives_.end()) {
      return Refused(RunTimeErrorKind::DriveUnmapped, std::string("The data path names drive ") + letter +
                                                          ":, which no VELM_DRIVE_" + letter +
                                                          " variable maps to a folder.");
    }
    walk.path = it->second;
  }
  if (!rest.empty() && IsDosSeparator(rest.front()) && !walk.drive_given) {
    // The root of the current drive, as under DOS: never the host's root.
    const std::optional<std::string> drive = CurrentDriveFolder();
    if (!drive || drive->empty()) {
      return Refused(RunTimeErrorKind::DriveUnmapped,
                     "The name " + std::string(dos_name) +
                         " starts at the root of the current drive, and no VELM_DRIVE_ variable maps "
                         "a folder that holds the current folder.");
    }
    walk.path = *drive;
  }
  // The host would end the name at a byte 0, and so open another file than the one named.
  if (rest.find('\0') != std::string_view::npos) {
    return Refused(RunTimeErrorKind::NameOutside, "A file name holds a byte 0, which no file name can hold.");
  }
  // A relative name (DATA\, ..\DATA\) climbs from the current folder as DOS's did from its
  // current directory.
  walk.relative = !walk.drive_given && (rest.empty() || !IsDosSeparator(rest.front()));
  return std::nullopt;
}

std::optional<HostDosFiles::Resolution> HostDosFiles::Climb(std::string_view dos_name, NameWalk& walk) const {
  // ".." never climbs above a drive's folder or the root, as DOS never climbs above a drive's
  // root.
  if (--walk.depth < 0 && !walk.relative) {
    const char* out =
        walk.drive_given ? " climbs out of the folder its drive maps to" : " climbs above the root";
    return Refused(RunTimeErrorKind::NameOutside,
                   "The name " + std::string(dos_name) + out + " with \"..\".");
  }
  walk.path = JoinPath(walk.path, "..");
  return std::nullopt;
}

std::optional<HostDosFiles::Resolution> HostDosFiles::Descend(const std::string& part, NameWalk& walk) const {
  ++walk.depth;
  std::vector<std::string> found;
  if (!walk.folder_missing) {
    const std::optional<std::vector<std::string>> entries = EntriesAnswering(walk.path, part);
    if (entries) {
      found = *entries;
      walk.unlisted = kept_ != nullptr && found.empty();
    } else if (listing_absent_) {
      walk.folder_missing = true;  // nothing below it is there either: every part is still to be made
    } else {
      // What the folder holds is not known: no name in it can be matched, nor made.
      const int error = errno;
      Resolution refused = Refused(RunTimeErrorKind::FolderUnreadable,
                                   "The folder " + (walk.path.empty() ? std::string(".") : walk.path) +
                                       " could not be read: " + std::strerror(error));
      refused.error->reason = std::strerror(error);
      refused.host_error = error;
      return refused;
    }
  }
  if (found.size() > 1) {
    const std::string count = found.size() == 2 ? "Two" : std::to_string(found.size());
    return Refused(RunTimeErrorKind::NameAmbiguous, count + " files answer to the name " + part + ": " +
                                                        ListOfNames(found) + " (in " +
                                                        (walk.path.empty() ? "." : walk.path) + ").");
  }
  walk.path = JoinPath(walk.path, found.empty() ? CutToDosName(part) : found.front());
  return std::nullopt;
}

HostDosFiles::Resolution HostDosFiles::Resolve(std::string_view dos_name) const {
  NameWalk walk;
  if (std::optional<Resolution> refused = StartFrom(dos_name, walk)) return std::move(*refused);
  std::size_t at = 0;
  for (std::string_view part = NextPart(walk.rest, at); !part.empty(); part = NextPart(walk.rest, at)) {
    walk.unlisted = false;  // of the last part named alone
    std::optional<Resolution> refused;
    if (part == "..") {
      refused = Climb(dos_name, walk);
    } else if (part != ".") {  // "." stays in the same folder
      refused = Descend(std::string(part), walk);
    }
    if (refused) return std::move(*refused);
  }
  Resolution resolved{walk.path, std::nullopt};
  resolved.unlisted = walk.unlisted;
  return resolved;
}

std::optional<std::string> HostDosFiles::HostPath(std::string_view dos_name) const {
  Resolution r = Resolve(dos_name);
  if (r.error) return std::nullopt;
  return std::move(r.path);
}

std::optional<RunTimeError> HostDosFiles::CheckName(std::string_view dos_name) {
  std::optional<RunTimeError> error = Resolve(dos_name).error;
  // A folder that could not be listed is no fault of the name: what is under it could not be read.
  if (error && error->kind == RunTimeErrorKind::FolderUnreadable) return std::nullopt;
  return error;
}

bool HostDosFiles::SameFile(std::string_view a, std::string_view b) {
  const Resolution ra = Resolve(a);
  const Resolution rb = Resolve(b);
  if (ra.error || rb.error) return false;
  if (ra.path == rb.path) return true;
  // The same file in one folder spelt two ways ("DATA/../DATA", a drive's folder and its path):
  // the folders are the same one on the host, and the names the same name.
  const auto split = [](const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return std::pair<std::string, std::string>(".", path);
    return std::pair<std::string, std::string>(slash == 0 ? "/" : path.substr(0, slash),
                                               path.substr(slash + 1));
  };
  const auto [dir_a, name_a] = split(ra.path);
  const auto [dir_b, name_b] = split(rb.path);
  if (!SameDosName(name_a, name_b)) return false;
  struct stat sa, sb;
  return host_.stat(dir_a.c_str(), &sa) == 0 && host_.stat(dir_b.c_str(), &sb) == 0 &&
         SameHostFile(sa, sb);
}

std::optional<std::string> HostDosFiles::HostFolder(std::string_view dos_prefix, int* host_error) const {
  Resolution folder = Resolve(DataFolderName(dos_prefix));
  if (host_error != nullptr) *host_error = folder.error ? folder.host_error : 0;
  if (folder.error) return std::nullopt;
  return std::move(folder.path);
}

std::optional<std::string> HostDosFiles::PathFor(std::string_view dos_name) {
  Resolution r = Resolve(dos_name);
  if (r.error) {
    errors_.Raise(r.error->kind, r.error->what);
    return std::nullopt;
  }
  return std::move(r.path);
}

bool HostDosFiles::Fail(RunTimeErrorKind kind, const std::string& what) {
  return FailWith(kind, what, errno);
}

bool HostDosFiles::FailWith(RunTimeErrorKind kind, const std::string& what, int error) {
  errors_.Raise(kind, what + ": " + std::strerror(error), std::strerror(error));
  return false;
}

// Opens without waiting: a named pipe or a device under a data file's name would block the
// open (or the reads) for good. Only a regular file is kept, and it is then used blocking.
int HostDosFiles::OpenRegular(const std::string& path, int flags, mode_t mode) {
  const int fd = host_.open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
  if (fd < 0) return -1;
  struct stat st;
  int error = 0;
  if (host_.fstat(fd, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = S_ISDIR(st.st_mode) ? EISDIR : ENXIO;
  } else {
    const int status = host_.fcntl(fd, F_GETFL, 0);
    if (status == -1 || host_.fcntl(fd, F_SETFL, status & ~O_NONBLOCK) == -1) error = errno;
  }
  if (error == 0) return fd;
  host_.close(fd);
  errno = error;
  return -1;
}

std::unique_ptr<DosFile> HostDosFiles::Open(std::string_view dos_name, OpenMode mode) {
  const auto path = PathFor(dos_name);
  if (!path) return nullptr;
  const bool reading = mode == OpenMode::Input || mode == OpenMode::RandomReadOnly;
  if (!reading) ForgetKeptFiles();
  if (reading && kept_ != nullptr) {
    // Opened already while the listings are kept: a second descriptor of that file.
    if (const int kept = kept_->KeptFd(*path); kept >= 0) {
      const int fd = host_.fcntl(kept, F_DUPFD_CLOEXEC, 0);
      if (fd >= 0) return std::make_unique<HostFile>(errors_, host_, fd, *path, false);
    }
  }
  int flags = O_RDONLY;
  if (mode == OpenMode::Random) flags = O_RDWR | O_CREAT;
  if (mode == OpenMode::New) flags = O_RDWR | O_CREAT | O_EXCL;
  if (mode == OpenMode::Existing) flags = O_RDWR;
  int fd;
  if (reading) {
    fd = OpenRegular(*path, flags, 0666);
  } else {
    std::optional<ChangeFollowed> follow;  // a file it makes is in the folder's listing from then on
    if (mode == OpenMode::Random || mode == OpenMode::New)
      follow.emplace(*this, std::initializer_list<const std::string*>{&*path});
    SignalDeferral hold;  // opening for random access may create the file
    fd = OpenRegular(*path, flags, 0666);
  }
  if (fd >= 0 && mode == OpenMode::Existing) {
    // A file that is only ever added to (the audit trail) is written under its one name: a
    // second name planted in its place could be that of a file anywhere on the disk.
    struct stat st {};
    const bool seen = host_.fstat(fd, &st) == 0;
    if (!seen || st.st_nlink != 1) {
      const int error = seen ? EMLINK : errno;
      host_.close(fd);
      fd = -1;
      errno = error;
    }
  }
  if (fd < 0) {
    const int error = errno;
    const std::string reason = ReasonFor(error, host_, *path);
    const std::string what = "open of " + *path + (error == ENXIO ? " (not a regular file)" : "");
    errors_.Raise(RunTimeErrorKind::FileOpen, what + ": " + reason, reason);
    return nullptr;
  }
  if (reading && kept_ != nullptr) {
    if (const int second = host_.fcntl(fd, F_DUPFD_CLOEXEC, 0); second >= 0) kept_->KeepFile(*path, second);
  }
  return std::make_unique<HostFile>(errors_, host_, fd, *path, !reading);
}

bool HostDosFiles::Delete(std::string_view dos_name) {
  ForgetKeptFiles();
  const auto found = PathFor(dos_name);
  if (!found) return false;
  const std::string& path = *found;
  struct stat st;
  if (host_.lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return FailWith(RunTimeErrorKind::FileDelete, "delete of " + path, EISDIR);
  }
  const ChangeFollowed follow(*this, {&path});
  SignalDeferral hold;
  if (host_.unlink(path.c_str()) != 0) return Fail(RunTimeErrorKind::FileDelete, "delete of " + path);
  return true;
}

namespace {

bool LinksUnsupported(int error) {
  return error == EPERM || error == EOPNOTSUPP || error == EXDEV || error == EMLINK;
}

}  // namespace

std::optional<HostDosFiles::HostMove> HostDosFiles::StartMove(
    std::string_view from, std::string_view to,
    std::string (*what)(const std::string& src, const std::string& dst)) {
  ForgetKeptFiles();
  auto src = PathFor(from);
  auto dst = src ? PathFor(to) : std::nullopt;
  if (!dst) return std::nullopt;
  HostMove move{std::move(*src), std::move(*dst), {}};
  move.what = what(move.src, move.dst);
  if (!RegularItself(move.src, RunTimeErrorKind::FileRename, move.what)) return std::nullopt;
  return move;
}

bool HostDosFiles::Rename(std::string_view from, std::string_view to) {
  const auto move = StartMove(from, to, [](const std::string& src, const std::string& dst) {
    return std::string("rename of ") + src + " to " + dst;
  });
  if (!move) return false;
  const auto& [src, dst, what] = *move;
  const ChangeFollowed follow(*this, {&src, &dst});
  SignalDeferral hold;
  if (host_.renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return Fail(RunTimeErrorKind::FileRename, what);
  // A file system without the no-replace rename: a hard link fails just as surely when the
  // target exists, and the old name goes only after the new one stands.
  if (host_.link(src.c_str(), dst.c_str()) == 0) {
    if (host_.unlink(src.c_str()) == 0) return true;
    const int error = errno;
    host_.unlink(dst.c_str());  // as it was: one name
    return FailWith(RunTimeErrorKind::FileRename, what, error);
  }
  if (!LinksUnsupported(errno)) return Fail(RunTimeErrorKind::FileRename, what);
  // Nor hard links (a FAT or SMB disk): the target's name is claimed by creating it
  // exclusively, then the file is renamed over that empty claim in one step.
  const int claim = host_.open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (claim < 0) return Fail(RunTimeErrorKind::FileRename, what);
  host_.close(claim);
  if (host_.rename(src.c_str(), dst.c_str()) != 0) {
    const int error = errno;
    host_.unlink(dst.c_str());
    return FailWith(RunTimeErrorKind::FileRename, what, error);
  }
  return true;
}

// A byte-for-byte copy of `src` under the new name `dst` (which must not exist), on disk when
// it returns 0; nothing of it is left behind when it fails, and the error is returned.
int HostDosFiles::CopyDurably(const std::string& src, const std::string& dst) {
  const int in = OpenRegular(src, O_RDONLY, 0);
  if (in < 0) return errno;
  const int out = host_.open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (out < 0) {
    const int error = errno;
    host_.close(in);
    return error;
  }
  // The copy is no more open to others than the file it copies.
  struct stat st;
  if (host_.fstat(in, &st) == 0) {
    if (host_.fchown(out, st.st_uid, st.st_gid) != 0) host_.fchown(out, static_cast<uid_t>(-1), st.st_gid);
    host_.fchmod(out, st.st_mode & 0777);
  }
  std::vector<unsigned char> buf(256 * 1024);
  int error = 0;
  off_t at = 0;
  while (error == 0) {
    const ssize_t r = host_.pread(in, buf.data(), buf.size(), at);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) error = errno;
    if (r <= 0) break;
    const ssize_t w = PwriteWhole(host_, out, buf.data(), static_cast<std::size_t>(r), at);
    if (w < 0) error = errno;
    if (w == 0) error = ENOSPC;
    at += r;
  }
  if (error == 0 && host_.fsync(out) != 0) error = errno;
  if (host_.close(out) != 0 && error == 0) error = errno;
  host_.close(in);
  if (error != 0) host_.unlink(dst.c_str());
  return error;
}

bool HostDosFiles::Link(std::string_view existing, std::string_view new_name) {
  const auto move = StartMove(existing, new_name, [](const std::string& src, const std::string& dst) {
    return std::string("link of ") + src + " as " + dst;
  });
  if (!move) return false;
  const auto& [src, dst, what] = *move;
  const ChangeFollowed follow(*this, {&dst});
  SignalDeferral hold;
  if (host_.link(src.c_str(), dst.c_str()) == 0) return true;
  if (!LinksUnsupported(errno)) return Fail(RunTimeErrorKind::FileRename, what);
  // A file system without hard links, or another one: the second name gets a copy instead.
  const int error = CopyDurably(src, dst);
  return error == 0 || FailWith(RunTimeErrorKind::FileRename, what + " (a copy)", error);
}

bool HostDosFiles::Replace(std::string_view from, std::string_view to) {
  const auto move = StartMove(from, to, [](const std::string& src, const std::string& dst) {
    return std::string("replace of ") + dst + " by " + src;
  });
  if (!move) return false;
  const auto& [src, dst, what] = *move;
  const ChangeFollowed follow(*this, {&src, &dst});
  SignalDeferral hold;
  if (host_.rename(src.c_str(), dst.c_str()) != 0) return Fail(RunTimeErrorKind::FileRename, what);
  return true;
}

bool HostDosFiles::RegularItself(const std::string& path, RunTimeErrorKind kind, const std::string& what) {
  struct stat st;
  if (host_.lstat(path.c_str(), &st) != 0) return Fail(kind, what);
  if (S_ISREG(st.st_mode)) return true;
  const std::string reason = S_ISLNK(st.st_mode) ? kSymbolicLink : "It is not a regular file";
  errors_.Raise(kind, what + ": " + reason, reason);
  return false;
}

bool HostDosFiles::TakePermissions(std::string_view work, std::string_view file) {
  const auto work_path = PathFor(work);
  const auto file_path = work_path ? PathFor(file) : std::nullopt;
  if (!file_path) return false;
  const std::string what = "permissions of " + *file_path + " for " + *work_path;
  struct stat old;
  if (host_.lstat(file_path->c_str(), &old) != 0) return Fail(RunTimeErrorKind::FileWrite, what);
  const int fd = OpenRegular(*work_path, O_RDONLY, 0);
  if (fd < 0) return Fail(RunTimeErrorKind::FileWrite, what);
  struct stat now;
  bool done = host_.fstat(fd, &now) == 0;
  int error = done ? 0 : errno;
  // The owner and group go over only where the host lets this process give them (root, or an
  // operator who belongs to the file's group); the mode goes over always.
  if (done && (now.st_uid != old.st_uid || now.st_gid != old.st_gid) &&
      host_.fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid) {
    host_.fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  }
  if (done && host_.fchmod(fd, old.st_mode & 0777) != 0) {
    done = false;
    error = errno;
  }
  host_.close(fd);
  return done || FailWith(RunTimeErrorKind::FileWrite, what, error);
}

bool HostDosFiles::OneFile(std::string_view a, std::string_view b) {
  const Resolution ra = Resolve(a);
  const Resolution rb = Resolve(b);
  struct stat sa, sb;
  return !ra.error && !rb.error && host_.lstat(ra.path.c_str(), &sa) == 0 &&
         host_.lstat(rb.path.c_str(), &sb) == 0 && SameHostFile(sa, sb);
}

bool HostDosFiles::SyncDirectory(std::string_view dos_name) {
  const auto found = PathFor(dos_name);
  if (!found) return false;
  const std::string& path = *found;
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  const int fd = host_.open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return Fail(RunTimeErrorKind::FileWrite, "flush of directory " + dir);
  const int rc = host_.fsync(fd);
  const int error = errno;
  host_.close(fd);
  if (rc != 0) return FailWith(RunTimeErrorKind::FileWrite, "flush of directory " + dir, error);
  return true;
}

void HostDosFiles::FlushAll(std::string_view dos_prefix) {
  // Where the books have a file system of their own, flushing every other one as well would
  // only make the operator wait.
  const std::optional<std::string> folder = HostFolder(dos_prefix);
  const int fd = folder ? host_.open(folder->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0) : -1;
  if (fd < 0 || host_.syncfs(fd) != 0) host_.sync();
  if (fd >= 0) host_.close(fd);
}

Existence HostDosFiles::Exists(std::string_view dos_name) {
  const Resolution r = Resolve(dos_name);
  if (r.error) return {Presence::Unreadable, r.error->what};
  if (kept_ != nullptr) {
    if (r.unlisted) return {Presence::Missing, std::strerror(ENOENT)};
    if (kept_->KeptFd(r.path) >= 0) return {Presence::There, ""};
  }
  // Opened for reading, without waiting (a pipe would block), and let go at once (or kept for
  // the reading that follows, while the listings are).
  const int fd = host_.open(r.path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (fd < 0) {
    const int error = errno;
    // Only the host's "no such name" is a missing file; a part of the path that is not a
    // folder means the same.
    if (error == ENOENT || error == ENOTDIR) return {Presence::Missing, std::strerror(error)};
    const std::string reason = ReasonFor(error, host_, r.path);
    return {Presence::Unreadable, reason, reason == kSymbolicLink || error == EISDIR};
  }
  struct stat st;
  Existence found{Presence::There, ""};
  if (host_.fstat(fd, &st) != 0) {
    found = {Presence::Unreadable, ErrnoText()};
  } else if (S_ISDIR(st.st_mode)) {
    found = {Presence::Unreadable, std::strerror(EISDIR), true};
  } else if (!S_ISREG(st.st_mode)) {
    found = {Presence::Unreadable, "It is not a regular file", true};
  } else if (kept_ != nullptr) {
    // Opened only to read, it has no other status flag to keep.
    if (host_.fcntl(fd, F_SETFL, O_RDONLY) != -1) {
      kept_->KeepFile(r.path, fd);
      return found;
    }
  }
  host_.close(fd);
  return found;
}

std::vector<std::string> HostDosFiles::List(std::string_view dos_prefix, std::string_view suffix) {
  std::vector<std::string> names;
  // The folder the prefix's files are opened in.
  const auto found = PathFor(DataFolderName(dos_prefix));
  if (!found) return names;
  const std::string& dir = *found;
  FolderListing* kept = ListingOf(dir);
  if (kept == nullptr) {
    Fail(listing_absent_ ? RunTimeErrorKind::FileOpen : RunTimeErrorKind::FolderUnreadable,
         "listing of " + dir);
    return names;
  }
  // Whether each entry is a regular file is looked at once, and only for the names asked for.
  FolderListing& listing = *kept;
  for (std::size_t i = 0; i < listing.names.size(); ++i) {
    const std::string& name = listing.names[i];
    if (!EndsInDosName(name, suffix)) continue;
    if (listing.regular[i] < 0) {
      struct stat st;
      const bool looked_at = host_.stat(JoinPath(dir, name).c_str(), &st) == 0;
      if (!looked_at && errno != ENOENT) {
        // A name that cannot be looked at is not left out in silence: the listing fails.
        Fail(RunTimeErrorKind::FolderUnreadable, "listing of " + dir);
        return {};
      }
      listing.regular[i] = looked_at && S_ISREG(st.st_mode) ? 1 : 0;
    }
    if (listing.regular[i] == 1) names.push_back(name);
  }
  return names;
}

}  // namespace velm
