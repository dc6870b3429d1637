// The claim on books kept in the host's folders: the folder a data path prefix names, as the
// host's file layer resolves it, claimed as books_claim.h makes a claim, through the same table
// of system calls as the layer's, so that a test that makes the host fail reaches the claim too.
#pragma once

#include <string_view>

#include "platform/books_claim.h"
#include "platform/dos_files.h"

namespace velm {

class HostBooksClaims : public BooksClaims {
 public:
  // A claim made is a value of its own: it does not need `files` once it is made.
  explicit HostBooksClaims(const HostDosFiles& files) : files_(files) {}

  BooksClaim ClaimBooks(std::string_view dos_prefix, std::string_view program,
                        const ClaimWait& wait) override;
  BooksClaim ClaimBooksForReading(std::string_view dos_prefix, const ClaimWait& wait) override;
  LockFileFault BooksLockFault(std::string_view dos_prefix) override;

 private:
  const HostDosFiles& files_;
};

}  // namespace velm
