// A file the existence test did not find there is missing only when the host said so; any
// other absence is unreadable and keeps the host's reason, for every read that reports it.
#include "datafiles/file_presence.h"

#include <gtest/gtest.h>

#include "datafiles/audit_trail.h"
#include "datafiles/digest.h"
#include "datafiles/system_file.h"

namespace velm {
namespace {

// The journal's read keeps its states in an unscoped enumeration.
struct UnscopedRead {
  enum { Missing, Unreadable, Read } state = Read;
  std::string reason = "left over";
};

template <class Read>
void ExpectMapped() {
  const Read missing = ReadOfFileNotThere<Read>({Presence::Missing, ""});
  EXPECT_EQ(missing.state, decltype(Read::state)::Missing);
  EXPECT_EQ(missing.reason, "");
  const Read unreadable = ReadOfFileNotThere<Read>({Presence::Unreadable, "Permission denied"});
  EXPECT_EQ(unreadable.state, decltype(Read::state)::Unreadable);
  EXPECT_EQ(unreadable.reason, "Permission denied");
}

TEST(FilePresence, NotThereIsMissingOnlyWhenTheHostSaysSo) {
  ExpectMapped<ReadSystemFileResult>();
  ExpectMapped<TrailRead>();
  ExpectMapped<FileDigest>();
  ExpectMapped<UnscopedRead>();
}

}  // namespace
}  // namespace velm
