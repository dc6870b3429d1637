// A work file that no way out of a program leaves behind until it has been put in its place.
// Its owner removes it when it goes out of scope unsettled (the program ended deep inside a
// routine, Ctrl-C, an error); a termination signal or a hang-up removes it before the process
// ends (the terminal's signal handler calls RemovePendingWorkFiles). Only a kill that cannot be
// caught leaves one behind, and the next run removes what it left.
#pragma once

#include <string>

#include "platform/dos_files.h"

namespace velm {

class PendingWorkFile {
 public:
  // Marks the work file pending; it need not exist yet. A name that does not map to the host is
  // left to the owner's removal.
  PendingWorkFile(DosFiles& files, std::string dos_name);
  // Removes the work file unless it was settled.
  ~PendingWorkFile();
  PendingWorkFile(const PendingWorkFile&) = delete;
  PendingWorkFile& operator=(const PendingWorkFile&) = delete;

  // The work file has been put in place, or removed: nothing is left to remove.
  void Settle();

 private:
  DosFiles& files_;
  std::string dos_name_;
  int slot_ = -1;  // its place among the paths the signal handler removes; -1: none
  bool settled_ = false;
};

// Removes the host file of every pending work file. Makes only async-signal-safe calls: it is
// meant for a signal handler, just before the process ends.
void RemovePendingWorkFiles();

}  // namespace velm
