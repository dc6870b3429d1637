// The run-time error trap: every failing step of the platform layer (a file that cannot be
// opened, read, written, deleted or renamed, a screen position outside the screen) is reported
// here, to the handler in force, and execution goes on with the next step. Nothing throws.
#pragma once

#include <functional>
#include <string>
#include <utility>

namespace velm {

enum class RunTimeErrorKind {
  FileOpen,
  FileRead,
  FileWrite,
  FileClose,
  FileDelete,
  FileRename,
  NameAmbiguous,  // two host files answer to one DOS name; `what` names both, for the operator
  DriveUnmapped,  // a drive letter no mapping names; `what` names the drive and its variable
  NameOutside,    // a name whose ".." parts climb above its drive's folder or the root, or that
                  // holds a byte 0; `what` says which
  FolderUnreadable,  // a folder on the name's way could not be listed, so no part of it can be
                     // matched; `what` names the folder, `reason` gives the host's words
  ScreenPosition,
  IllegalValue,
};

struct RunTimeError {
  RunTimeErrorKind kind;
  std::string what;  // a short description for diagnostics: the operation and the host path, or a
                     // sentence for the operator (NameAmbiguous, DriveUnmapped,
                     // NameOutside)
  std::string reason = {};  // why, in the host's words ("Input/output error"); empty when none
};

class RunTimeErrors {
 public:
  using Handler = std::function<void(const RunTimeError&)>;

  // Installs the handler that is in force from now on; an empty handler absorbs errors silently.
  void Install(Handler handler) { handler_ = std::move(handler); }
  const Handler& InForce() const { return handler_; }

  void Raise(RunTimeErrorKind kind, std::string what, std::string reason = {}) {
    ++count_;
    last_ = RunTimeError{kind, std::move(what), std::move(reason)};
    if (handler_) handler_(last_);
  }

  // For diagnostics and tests: how many errors were raised, and the latest one.
  long Count() const { return count_; }
  const RunTimeError& Last() const { return last_; }

 private:
  Handler handler_;
  long count_ = 0;
  RunTimeError last_{RunTimeErrorKind::IllegalValue, {}};
};

}  // namespace velm
