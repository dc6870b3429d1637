// A read-only tool's claim on the books it reads: the data folder the company's VELM.SYS
// names (in either layout, as the tools read it), claimed for reading, so that the tool reads
// between a program's changes and never while one is in progress. An idle program holds
// nothing the tool waits for.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "companies/many_arguments.h"
#include "platform/books_claim.h"
#include "platform/dos_files.h"
#include "platform/listing_cache.h"
#include "platform/run_time_errors.h"
#include "tools/books/findings.h"

namespace velm::books {

// How long a tool waits for a change in progress unless --wait says otherwise.
inline constexpr double kDefaultWaitSeconds = companies::kDefaultWaitSeconds;

// The folder listings a reading's listing cache keeps from the claim on, given up when the
// reading ends, before its claim is.
class KeptListings {
 public:
  KeptListings() = default;
  explicit KeptListings(ListingCache& files) : files_(&files) { files.KeepListings(true); }
  KeptListings(KeptListings&& other) noexcept : files_(std::exchange(other.files_, nullptr)) {}
  KeptListings& operator=(KeptListings&& other) noexcept {
    if (this != &other) {
      Stop();
      files_ = std::exchange(other.files_, nullptr);
    }
    return *this;
  }
  ~KeptListings() { Stop(); }

 private:
  void Stop() {
    if (files_ != nullptr) files_->KeepListings(false);
    files_ = nullptr;
  }
  ListingCache* files_ = nullptr;
};

struct BooksReading {
  BooksClaim claim;        // held (shared) until the reading is done; Unclaimed when nothing to claim
  std::string data_path;   // the DOS prefix whose folder was claimed ("DATA\")
  KeptListings listings;   // after the claim: ends first
};

// Claims the books of the company whose VELM.SYS stands in the current directory of `files`,
// through `claims`.
// A company without a readable system file, or whose data path names no folder, has no books
// to claim: the reading is Unclaimed and the check or export says what it finds. Unless the
// wait ran out, `files` keeps its folder listings until the reading is given up: `files` is
// this reading's alone, and is used for nothing else while it lasts.
BooksReading ClaimForReading(ListingCache& files, BooksClaims& claims, const ClaimWait& wait);

// The tools' wait of `wait_seconds`: after two seconds `label` ("velm-check", or
// "velm-check: PATH" of one company of many) says on standard error what it waits for.
ClaimWait ToolWait(std::string label, double wait_seconds);
// Why a reading gave up: "UNPOST (process 4321) was still changing the books after 60 seconds".
std::string GaveUpText(const BooksReading& reading, double wait_seconds);
// Says on standard error why the tool gives up (the wait ran out: the exit status 2 is
// returned) or that the host could not lock the books (0: the reading goes on unguarded).
int TellReading(const char* tool, const BooksReading& reading, double wait_seconds);

// The exit status of an export written from books read unclaimed: the host would not let the
// tool take its shared lock, so a change in progress may show in it half made.
inline constexpr int kExitReadUnclaimed = 3;
// Why the reading goes on without the claim's lock ("VELM.LCK: Permission denied"), when the
// books have a lock file the tool could not take; nothing when it holds the lock, or when no
// program ever claimed them.
std::optional<std::string> UnclaimedReason(const BooksReading& reading);
// The words an export's output gives books read unclaimed: "the books were read unclaimed
// (VELM.LCK: Permission denied): a change in progress may show in them half made".
std::string ReadUnclaimedText(const std::string& reason);

// velm-check's report of the books a reading holds (CheckCompany, told of the run under way),
// with a note when they were read unclaimed (code "read-unclaimed"), so that the report says so.
Report CheckUnderReading(DosFiles& files, BooksClaims& claims, RunTimeErrors& errors,
                         const BooksReading& reading);

// The folder a company is in, for a tool that reads one of many: why not, when it is no folder
// that can be read.
std::optional<std::string> NotAFolder(const std::string& path);

}  // namespace velm::books
