// The claim on books kept in the host's folders.
#include "platform/host_books_claims.h"

#include <optional>
#include <string>

namespace velm {

// Turns a data path prefix into a host folder and makes the claim there, for a run or for reading,
// or looks at that folder's lock file. A prefix that gives no folder yields a claim not tried,
// carrying the error HostFolder reported.
BooksClaim HostBooksClaims::ClaimBooks(std::string_view dos_prefix, std::string_view program,
                                       const ClaimWait& wait) {
  int error = 0;
  const std::optional<std::string> folder = files_.HostFolder(dos_prefix, &error);
  if (!folder) return BooksClaim::NotTried(ClaimState::NotMade, error);
  return BooksClaim::ForRun(*folder, program, wait, files_.Calls());
}

BooksClaim HostBooksClaims::ClaimBooksForReading(std::string_view dos_prefix, const ClaimWait& wait) {
  int error = 0;
  const std::optional<std::string> folder = files_.HostFolder(dos_prefix, &error);
  if (!folder) return BooksClaim::NotTried(ClaimState::NotMade, error);
  return BooksClaim::ForReading(*folder, wait, files_.Calls());
}

LockFileFault HostBooksClaims::BooksLockFault(std::string_view dos_prefix) {
  const std::optional<std::string> folder = files_.HostFolder(dos_prefix);
  // Without a folder there is no lock file to look at, so None here does not mean that one was
  // examined.
  if (!folder) return LockFileFault::None;
  return LockFileFaultAt(*folder + "/" + kBooksLockName, files_.Calls());
}

}  // namespace velm
