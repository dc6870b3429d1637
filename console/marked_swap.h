// The one way a program puts a rebuilt file in its place: the change marked on the books (so a
// tool reads the file before it or after it, never between its names), the durable replace, and
// the work file settled whatever came of it. ACCTPURG's new master and each of UPGVELM's
// converted files go through it; so every change of the books by a swap is made, and can be
// recorded, in this one place.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "console/kit.h"
#include "datafiles/digest.h"
#include "datafiles/trail_json.h"
#include "platform/durable_replace.h"
#include "platform/pending_work_file.h"

namespace velm {

// A file as the host holds it: device, inode, size and the times of its last write and change.
// `taken` is false where the file has no host path or cannot be looked at.
struct FileStamp {
  bool taken = false;
  std::uint64_t device = 0, inode = 0;
  std::int64_t size = 0, written_ns = 0, changed_ns = 0;
  bool operator==(const FileStamp&) const = default;
};
FileStamp StampOf(DosFiles& files, const std::string& dos_name);

// A digest the program took of the bytes it read or wrote, with the stamp of the file they came
// from or went to. The swap takes it for the file's only where the file is still that file:
// the master with every part of its stamp unchanged since it was read, the work file the same
// inode at the digest's size after its flush; anywhere else the file is read whole as usual.
struct KnownDigest {
  FileDigest digest;
  FileStamp stamp;
};

// How a swap is written in the audit trail: the trail of the books in `data_path_prefix`, the
// program that swaps, the change ("purge", "convert", "undo-purge") and what it is to the
// operator. A file beside the programs (VELM.SYS) is recorded in the data folder's trail, or,
// where the books claimed are that folder (no data folder yet), in a trail beside it.
struct SwapRecord {
  std::string data_path_prefix;
  std::string program;
  std::string change;
  TrailJson what;
  bool package_folder = false;  // the file stands beside the programs, not in the data folder
  std::optional<KnownDigest> before_known = std::nullopt;  // the file's bytes as the program read them
  std::optional<KnownDigest> after_known = std::nullopt;   // the work file's bytes as the program wrote them
};

// Closes the open work file and puts it in the file's place as the plan says, under the mark of
// a change in progress, and writes the change in the audit trail: the file's size and digest
// before and after (the work file's), the backup it leaves, an opening entry before the first
// name changes and its end (done, or not made) after. When the host would not mark the change
// (NotMarked) or the trail could not be written (NotRecorded, unless VELM_NO_TRAIL=1) nothing is
// replaced: the work file is removed and the file and its backup stay as they were. On every
// result the work file is settled: in the file's place, or removed (or told to the trap when
// that failed). A stop inside leaves an opening entry whose end the next start writes by the
// digests (the durable replace leaves the file wholly old or wholly new). `note` (when given)
// takes the replace's note, its reason the run-time error's where the replace gave none.
ReplaceResult MarkedSwap(Kit& kit, PendingWorkFile& pending, std::unique_ptr<DosFile> work,
                         const ReplacePlan& plan, const SwapRecord& record, ReplaceNote* note = nullptr);

}  // namespace velm
