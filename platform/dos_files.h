// DOS files on a modern host: the one narrow seam between the programs and the host's files.
//
// A data file's name is the data path prefix followed by the file's DOS name, exactly as the
// package forms it ("C:\AR\CUSTOMER.MAS", "CUSTOMER.MAS"). It becomes a host path like this:
//   - backslashes (and forward slashes) separate the parts of the name;
//   - a drive letter "X:" names the host directory the drive map gives for X (VELM_DRIVE_X); a
//     drive the map does not name is an error (DriveUnmapped), never the host's root;
//   - a name without a drive is taken from the program's current directory; one that starts
//     with a separator ("\AR\DATA\") from the root of the current drive, as under DOS: the
//     folder of the drive whose mapped folder holds the current folder. Where none does, it is
//     refused like a drive without a mapping (DriveUnmapped), never the host's root;
//   - each part is matched against what exists with a to z folded to capitals, as DOS does,
//     whatever the locale (files copied from a DOS disk are often lower case), and as DOS cut it
//     to 8.3 (a data path DATA without its last backslash puts DATACUST.MAS for the master);
//     a part that two host files answer to (they differ only in case, or one is the cut name
//     of the other) is an error (NameAmbiguous), never a guess; a file that is created gets
//     the name as the package spells it, cut as DOS cuts it;
//   - a folder on the way that cannot be listed is not an empty folder: nothing in it can be
//     matched, and every operation on the name fails as one on a file that could not be read
//     (FolderUnreadable, with the host's reason); a folder that is not there holds nothing;
//   - ".." goes up one folder, but never above a drive's folder or the root (a relative name
//     climbs from the current folder, as DOS's did from its current directory), and a name
//     holding a byte 0 maps to nothing (NameOutside).
// Only regular files are data files: a named pipe, a device or a directory under a data file's
// name is refused at once (it is opened without waiting, then checked); it is a file that could
// not be read, not a missing one: something stands under the name. A symbolic link under a
// file's own name is never followed (the folders of the name may be links): it is refused the
// same way, and a file the layer creates is created new, never through a link.
//
// The host layer makes its system calls through one table (platform/host_calls.h), so that a
// test can make the host fail the way disks do. Every operation that fails reports to the
// run-time error trap and says so in its result; nothing throws. Changes to files are made with the
// termination signals held back, so that a signal takes effect only after the change is complete.
//
// The layer holds the file operations alone: the claim on the books stands beside it
// (books_claim.h, and host_books_claims.h for the host's folders), and the tools' listing cache
// in front of it (listing_cache.h).
#pragma once

#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_names.h"  // the names it maps
#include "platform/folder_listings.h"
#include "platform/host_calls.h"
#include "platform/run_time_errors.h"

namespace velm {

enum class OpenMode {
  Input,           // OPEN ... FOR INPUT: must exist, only read
  Random,          // OPEN ... FOR RANDOM: read and write by records, created when missing
  RandomReadOnly,  // random access that only reads: must exist, never created or changed
  New,             // random access to a file created new: fails when anything stands under the
                   // name (a file, a folder, a symbolic link, dangling or not)
  Existing,        // random access that reads and writes a file that is there: never created, and
                   // refused when it has a second name (a hard link)
};

// An open file. Records are numbered from 1; record n of length L starts at byte (n - 1) * L.
class DosFile {
 public:
  virtual ~DosFile() = default;
  // LOF: the length in bytes, or -1 after a run-time error.
  virtual std::int64_t Length() = 0;
  // GET: reads record n into `record` (its size is the record length) and returns how many
  // bytes were there; past the end of the file that is fewer, or 0. The bytes not read are
  // left as the caller set them.
  virtual std::size_t ReadRecord(long n, std::span<unsigned char> record) = 0;
  // PUT: writes record n, overwriting it or extending the file. False after a run-time error
  // (a write the disk does not take whole counts as one). Records written in a row are held
  // and written as a block, so a failure may show only at a later call on the file; Flush and
  // Close report every one.
  virtual bool WriteRecord(long n, std::span<const unsigned char> record) = 0;
  // Writes records `from` to `from + count - 1` of `source` as records `to` to `to + count - 1`
  // of this file, byte for byte, as reading each one and writing it would; the source must
  // hold them whole. False after a run-time error, and also when the source ends before them.
  // Between two files of the host the kernel copies the records where that moves whole pages
  // (the records stand at the same place within a page in both files), and the layer copies
  // them through its own memory elsewhere and where the host has no such copy; either way
  // nothing of them passes through the caller. This version reads and writes them one by one.
  virtual bool CopyRecords(DosFile& source, long from, long to, long count, std::size_t length);
  // Makes what was written durable on disk.
  virtual bool Flush() = 0;
  // CLOSE. A failure that shows only at close is a run-time error like any other. Closing
  // twice does nothing.
  virtual bool Close() = 0;
  // The file that does the work, behind any layers that pass the calls on to it (this one
  // itself when none does): a copy between two host files goes from one to the other.
  virtual DosFile& Behind() { return *this; }
};

// What the existence test finds under a name. A name is missing only when the host says no such
// name is there; anything else that keeps the file from being opened for reading (no
// permission, an I/O error, a loop of links, a folder or a pipe under the name, a name that does
// not map) is a file that could not be read, and `reason` says why in the host's words.
enum class Presence { There, Missing, Unreadable };

struct Existence {
  Presence presence = Presence::Missing;
  std::string reason;  // empty when There: "Permission denied", "Is a directory", ...
  // Unreadable because something other than a regular file stands under the name: a folder, a
  // symbolic link (never followed), a pipe or a device. It is in the way of a file of that name.
  bool not_a_file = false;

  bool There() const { return presence == Presence::There; }
  bool Missing() const { return presence == Presence::Missing; }
  bool Unreadable() const { return presence == Presence::Unreadable; }
};

class DosFiles {
 public:
  virtual ~DosFiles() = default;
  // OPEN: nullptr after a run-time error (missing file, no permission, not a regular file, a
  // name that does not map).
  virtual std::unique_ptr<DosFile> Open(std::string_view dos_name, OpenMode mode) = 0;
  // KILL
  virtual bool Delete(std::string_view dos_name) = 0;
  // NAME from AS to: fails, and changes nothing, when `to` exists.
  virtual bool Rename(std::string_view from, std::string_view to) = 0;
  // Gives an existing file a second name; fails when `new_name` exists. Where the file system
  // has no hard links (a FAT disk), the new name gets a copy of the file, made durable before
  // this returns.
  virtual bool Link(std::string_view existing, std::string_view new_name) = 0;
  // Puts `from` in the place of `to` in one step: there is no moment without a `to`.
  virtual bool Replace(std::string_view from, std::string_view to) = 0;
  // Gives the file `work` the permissions of `file` (and its owner and group, where the host
  // lets this process set them), before `work` takes its place. A layer without host files
  // keeps no permissions: nothing to do.
  virtual bool TakePermissions(std::string_view, std::string_view) { return true; }
  // Whether the two names are one file on the host, two names of one inode (a hard link); false
  // when either is not there. It raises nothing.
  virtual bool OneFile(std::string_view, std::string_view) { return false; }
  // Makes the names in the directory that holds `dos_name` durable on disk.
  virtual bool SyncDirectory(std::string_view dos_name) = 0;
  // RESET and a flush of the operating system's disk buffers: those of the file system the
  // books of `dos_prefix` stand on, or of every one where the host cannot tell which.
  virtual void FlushAll(std::string_view dos_prefix) = 0;
  // The existence test: whether a regular file of that name is there and opens for reading,
  // is missing, or could not be read (and why). It raises no run-time error: the caller
  // decides what the finding means.
  virtual Existence Exists(std::string_view dos_name) = 0;
  // The names (as they stand on the host) of the regular files of the folder a data path
  // prefix's files are opened in (DataFolderName: "DATA\" and "C:\AR\", or the current folder
  // for "" and "DATA") whose names end, case-insensitively, in `suffix`. A folder that cannot be
  // listed raises a run-time error (FolderUnreadable, or FileOpen when it is not there) and
  // gives no names: it is never an empty one.
  virtual std::vector<std::string> List(std::string_view dos_prefix, std::string_view suffix) = 0;
  // Whether a name, or a data path prefix ("C:\AR\"), maps to the host: nothing when it does,
  // else the error every operation on it raises (a drive without a mapping, a part that two
  // host files answer to). It raises nothing itself, for the check made before a program starts.
  // A folder on the way that could not be listed is no fault of the name: nothing here; the
  // operations then fail as on a file that could not be read.
  virtual std::optional<RunTimeError> CheckName(std::string_view dos_name) = 0;
  // Whether two names stand for the same file as the layer resolves them (whether or not it
  // is there): "DATA\CUSTOMER.MAS" and "data\customer.mas" do, and so do two spellings of
  // one folder. False when either name does not map. It raises nothing.
  virtual bool SameFile(std::string_view a, std::string_view b) = 0;
  // The host path a DOS name stands for (case-insensitive match of what exists), for what must
  // reach a file without the layer: the signal path's removal of a work file. Nothing when the
  // name does not map, or when no host file system is behind the layer.
  virtual std::optional<std::string> HostPath(std::string_view) const { return std::nullopt; }
};

// Host directories that drive letters stand for ('C' -> "/srv/dos/c").
using DriveMap = std::map<char, std::string>;

// Reads the drive map from the environment: VELM_DRIVE_C=/srv/dos/c and so on.
DriveMap DriveMapFromEnvironment();

// The real host file system, reached through a table of system calls (`calls` must outlive
// the layer; a test passes its own to make the host fail).
class HostDosFiles : public DosFiles {
 public:
  HostDosFiles(RunTimeErrors& errors, std::string current_dir = ".", DriveMap drives = {},
               const HostCalls& calls = RealHostCalls());
  ~HostDosFiles() override;
  HostDosFiles(const HostDosFiles&) = delete;
  HostDosFiles& operator=(const HostDosFiles&) = delete;

  std::optional<std::string> HostPath(std::string_view dos_name) const override;
  std::optional<RunTimeError> CheckName(std::string_view dos_name) override;
  bool SameFile(std::string_view a, std::string_view b) override;
  // The host folder a data path prefix's files are opened in; nothing when it does not map,
  // and then `host_error` (where asked for) takes the host's errno for a folder on the way
  // that could not be listed (ENOENT for a name that does not map).
  std::optional<std::string> HostFolder(std::string_view dos_prefix, int* host_error = nullptr) const;
  // The table of system calls the layer makes its calls through.
  const HostCalls& Calls() const { return host_; }

  std::unique_ptr<DosFile> Open(std::string_view dos_name, OpenMode mode) override;
  bool Delete(std::string_view dos_name) override;
  bool Rename(std::string_view from, std::string_view to) override;
  bool Link(std::string_view existing, std::string_view new_name) override;
  bool Replace(std::string_view from, std::string_view to) override;
  bool TakePermissions(std::string_view work, std::string_view file) override;
  bool OneFile(std::string_view a, std::string_view b) override;
  bool SyncDirectory(std::string_view dos_name) override;
  void FlushAll(std::string_view dos_prefix) override;
  Existence Exists(std::string_view dos_name) override;
  std::vector<std::string> List(std::string_view dos_prefix, std::string_view suffix) override;

 private:
  friend class ListingCache;
  // While `kept` is given (a listing cache's), what the layer lists and opens for reading is
  // kept there (see listing_cache.h); without it, every look lists afresh.
  void ListThrough(FolderListings* kept) { kept_ = kept; }
  // After a change that may have made or removed `path`: every listing kept of its folder takes
  // what is there now (see FolderListings::FollowChange).
  void FollowChange(const std::string& path);
  class ChangeFollowed;
  // The folder's listing: the one kept, or a new one (kept while listings are); nothing when
  // the folder cannot be read (errno says why, and listing_absent_ whether it is not there),
  // which is never kept.
  FolderListing* ListingOf(const std::string& dir) const;
  // The entries of `dir` that answer to `part` (in any case, or as DOS cuts it), sorted;
  // nothing when the folder cannot be listed (errno says why, listing_absent_ whether it is
  // not there at all).
  std::optional<std::vector<std::string>> EntriesAnswering(const std::string& dir,
                                                           const std::string& part) const;
  // The folder of the drive whose folder holds the current folder ("" when none does);
  // nothing when the host could not tell.
  std::optional<std::string> CurrentDriveFolder() const;
  struct Resolution {
    std::string path;
    std::optional<RunTimeError> error;  // the name does not map, or a folder on its way could not be read
    int host_error = ENOENT;            // with `error`: the host's errno for a folder not read
    bool unlisted = false;  // its last part is in no kept listing of its folder: it is not there
  };
  // The host path of a DOS name, part by part: the folder it starts from, then each part
  // climbed ("..") or matched against what its folder holds.
  Resolution Resolve(std::string_view dos_name) const;
  // Where a name's walk stands: the host path so far and what the parts before have found.
  struct NameWalk {
    std::string_view rest;  // the name after its drive
    std::string path;
    bool drive_given = false;
    bool relative = false;        // from the current folder, not from a drive's or the root
    int depth = 0;                // how far below the folder it starts from the parts have gone
    bool folder_missing = false;  // a folder on the way is not there: nor is anything below it
    bool unlisted = false;        // the last part, in no kept listing of its folder
  };
  // The folder the name starts from (a drive's, the current drive's root, or the current folder),
  // or why the name maps to none.
  std::optional<Resolution> StartFrom(std::string_view dos_name, NameWalk& walk) const;
  // ".." and a part of the name matched in its folder; why not, or nothing.
  std::optional<Resolution> Climb(std::string_view dos_name, NameWalk& walk) const;
  std::optional<Resolution> Descend(const std::string& part, NameWalk& walk) const;
  static Resolution Refused(RunTimeErrorKind kind, std::string what);
  // The host path; nothing after raising why the name does not map.
  std::optional<std::string> PathFor(std::string_view dos_name);
  int OpenRegular(const std::string& path, int flags, mode_t mode);
  // Fails (with the reason) unless `path` is a regular file itself, not a link to one: what a
  // rename or a link gives a data file's name.
  bool RegularItself(const std::string& path, RunTimeErrorKind kind, const std::string& what);
  // A file given a second name or moved to one: its host paths and the words that name the step.
  struct HostMove {
    std::string src, dst, what;
  };
  // The kept files let go, both names mapped and the file taken a regular file itself; nothing
  // after raising why not. `what` names the step from the two host paths.
  std::optional<HostMove> StartMove(std::string_view from, std::string_view to,
                                    std::string (*what)(const std::string& src, const std::string& dst));
  bool Fail(RunTimeErrorKind kind, const std::string& what);  // with errno
  bool FailWith(RunTimeErrorKind kind, const std::string& what, int error);
  int CopyDurably(const std::string& src, const std::string& dst);
  // Lets go the files kept open for reading, if any: at every change made through the layer.
  void ForgetKeptFiles();
  RunTimeErrors& errors_;
  const HostCalls& host_;
  std::string current_dir_;
  DriveMap drives_;
  FolderListings* kept_ = nullptr;  // the listing cache's, while it keeps listings
  mutable FolderListing scratch_;   // the listing of a folder read while none are kept
  mutable bool listing_absent_ = false;  // the last listing failed for want of the folder
  mutable std::optional<std::string> current_drive_;  // CurrentDriveFolder, once found
};


}  // namespace velm
