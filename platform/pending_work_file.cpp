// The pending work files: their host paths in plain statics that a signal handler can read,
// changed only while the termination signals are held back, so the handler never sees half, and
// under a lock, so that threads converting several companies at once never take one slot.
#include "platform/pending_work_file.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <optional>

#include "platform/signal_deferral.h"

namespace velm {
namespace {

constexpr int kSlots = 4;  // more than any program has at once
char paths[kSlots][PATH_MAX];
volatile sig_atomic_t in_use[kSlots] = {};
std::mutex slots_taken;  // never taken by the signal handler, which only reads

}  // namespace

PendingWorkFile::PendingWorkFile(DosFiles& files, std::string dos_name)
    : files_(files), dos_name_(std::move(dos_name)) {
  const std::optional<std::string> path = files_.HostPath(dos_name_);
  if (!path || path->size() >= PATH_MAX) return;
  const SignalDeferral hold;
  const std::lock_guard<std::mutex> lock(slots_taken);
  for (int i = 0; i < kSlots; ++i) {
    if (in_use[i]) continue;
    std::memcpy(paths[i], path->c_str(), path->size() + 1);
    in_use[i] = 1;
    slot_ = i;
    return;
  }
}

PendingWorkFile::~PendingWorkFile() {
  if (!settled_ && !files_.Exists(dos_name_).Missing()) files_.Delete(dos_name_);
  Settle();
}

void PendingWorkFile::Settle() {
  settled_ = true;
  if (slot_ < 0) return;
  const SignalDeferral hold;
  const std::lock_guard<std::mutex> lock(slots_taken);
  in_use[slot_] = 0;
  slot_ = -1;
}

void RemovePendingWorkFiles() {
  for (int i = 0; i < kSlots; ++i) {
    if (in_use[i]) ::unlink(paths[i]);
  }
}

}  // namespace velm
