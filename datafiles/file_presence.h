// What a read of a file reports when the file layer's existence test did not find it there:
// missing only when the host says no such name exists; anything else is a file that could not
// be read, with the host's reason. The system file, the journal, the trail and a file's digest
// all read a file this way.
#pragma once

#include <string>

#include "platform/dos_files.h"

namespace velm {

// A read result with a `state` that has Missing and Unreadable among its values, and a `reason`.
template <class Read>
concept ReadOfAFile = requires(Read read) {
  read.state = decltype(Read::state)::Missing;
  read.state = decltype(Read::state)::Unreadable;
  read.reason = std::string();
};

// The read of a file the existence test did not find there (`found.There()` is false).
template <ReadOfAFile Read>
Read ReadOfFileNotThere(const Existence& found) {
  Read read;
  read.state = found.Missing() ? decltype(Read::state)::Missing : decltype(Read::state)::Unreadable;
  read.reason = found.reason;
  return read;
}

}  // namespace velm
