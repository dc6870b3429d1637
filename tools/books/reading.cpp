// The tools' claim on the books they read, and what they say while they wait for one.
#include "tools/books/reading.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>

#include "datafiles/old_layouts.h"
#include "datafiles/system_file.h"
#include "tools/books/check.h"
#include "tools/books/layouts.h"
#include "tools/books/text_out.h"

namespace velm::books {
namespace {

// The data path of the system file as the tools read it; nothing when it cannot be read.
std::optional<std::string> DataPathOfCompany(DosFiles& files) {
  auto file = files.Open(kSystemFileName, OpenMode::Input);
  if (!file) return std::nullopt;
  const std::int64_t length = file->Length();
  if (length < 0) return std::nullopt;
  const LayoutDecision decision = DecideLayout(FileKind::System, *file, length);
  if (decision.layout == Layout::Old) {
    OldSystemBytes old = BlankOldSystemBytes();
    const std::size_t got = file->ReadRecord(1, old);
    file->Close();
    if (got == 0) return std::nullopt;
    return DataPathPrefixOf(DecodeOldSystemRecord(old).DataPath);
  }
  file->Close();
  const ReadSystemFileResult read = ReadSystemFile(files);
  if (read.state != SystemFileState::Current) return std::nullopt;
  return read.sys.DataPathPrefix;
}

std::string Seconds(double s) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", s);
  return text;
}

}  // namespace

BooksReading ClaimForReading(ListingCache& files, BooksClaims& claims, const ClaimWait& wait) {
  BooksReading reading;
  // The system file, its data folder and the folder's lock are found from one listing of each
  // folder, forgotten at the claim.
  reading.listings = KeptListings(files);
  const std::optional<std::string> prefix = DataPathOfCompany(files);
  if (prefix && !files.CheckName(*prefix)) {
    reading.data_path = *prefix;
    reading.claim = claims.ClaimBooksForReading(*prefix, wait);
    // A folder that is not there (or a file where it would be) has no books; the check or the
    // export tells of it.
    const BooksClaim& c = reading.claim;
    const bool no_folder = c.State() == ClaimState::NotMade && c.Fault() == LockFileFault::None &&
                           (c.Error() == ENOENT || c.Error() == ENOTDIR);
    if (no_folder) reading.claim.Release();
    if (reading.claim.State() == ClaimState::TimedOut) {
      reading.listings = KeptListings();  // nothing is read
      return reading;
    }
  }
  // From here on no program that honours the claim changes the company's folders, so each is
  // listed once (what was listed before the claim is not kept: a change may have ended while
  // the claim waited). A reading that goes on without a claim (no lock file yet, VELM_NO_CLAIM,
  // a host without locks) keeps them too, for this one company: a program that ignores the
  // claim may then change a folder unseen until the reading ends, as it could change a file
  // under a reading without a claim.
  files.KeepListings(true);
  return reading;
}

ClaimWait ToolWait(std::string label, double wait_seconds) {
  ClaimWait wait;
  wait.limit = std::chrono::milliseconds(static_cast<long long>(std::llround(wait_seconds * 1000)));
  wait.tell_after = std::chrono::seconds(2);
  wait.on_waiting = [label = std::move(label), wait_seconds](const BooksHolder& holder) {
    std::fprintf(stderr, "%s: waiting for %s to finish a change to the books (up to %s seconds)\n",
                 label.c_str(), HolderText(holder).c_str(), Seconds(wait_seconds).c_str());
  };
  return wait;
}

std::string GaveUpText(const BooksReading& reading, double wait_seconds) {
  return HolderText(reading.claim.Holder()) + " was still changing the books after " + Seconds(wait_seconds) +
         " seconds";
}

int TellReading(const char* tool, const BooksReading& reading, double wait_seconds) {
  const BooksClaim& c = reading.claim;
  switch (c.State()) {
    case ClaimState::Held:
    case ClaimState::Unclaimed:
    case ClaimState::InUse: return 0;
    case ClaimState::TimedOut:
    case ClaimState::Left:
      std::fprintf(stderr, "%s: %s; nothing was read (--wait SECONDS waits longer)\n", tool,
                   GaveUpText(reading, wait_seconds).c_str());
      return 2;
    case ClaimState::NoLocks:
    case ClaimState::NotMade:
      std::fprintf(stderr, "%s: the books could not be locked for reading (%s: %s); they are read without"
                           " waiting for a change in progress\n",
                   tool, c.LockPath().c_str(), c.Reason().c_str());
      return 0;
  }
  return 0;
}

std::optional<std::string> UnclaimedReason(const BooksReading& reading) {
  const BooksClaim& c = reading.claim;
  if (c.State() != ClaimState::NoLocks && c.State() != ClaimState::NotMade) return std::nullopt;
  return std::string(kBooksLockName) + ": " + c.Reason();
}

std::string ReadUnclaimedText(const std::string& reason) {
  return "the books were read unclaimed (" + reason + "): a change in progress may show in them half made";
}

Report CheckUnderReading(DosFiles& files, BooksClaims& claims, RunTimeErrors& errors,
                         const BooksReading& reading) {
  Report report =
      CheckCompany(files, claims, errors, reading.claim.RunUnderWay() ? &reading.claim.Holder() : nullptr);
  if (const auto unclaimed = UnclaimedReason(reading)) {
    report.Add({Severity::Note, "read-unclaimed", "", 0, "",
                "the books were read unclaimed (" + VisibleUtf8(*unclaimed) + ")",
                "a change a program made meanwhile may show in these findings half made"});
  }
  return report;
}

std::optional<std::string> NotAFolder(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return std::nullopt;
  return path + " is not a folder that can be read";
}

}  // namespace velm::books
