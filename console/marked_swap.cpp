// The marked swap.
#include "console/marked_swap.h"

#include <utility>

namespace velm {

ReplaceResult MarkedSwap(Kit& kit, PendingWorkFile& pending, std::unique_ptr<DosFile> work,
                         const ReplacePlan& plan, ReplaceNote* note) {
  ReplaceResult result = ReplaceResult::NotMarked;
  ReplaceNote said;
  kit.ErrFlag = kFalse;
  {
    // The replace removes the work file itself when it cannot put it in place; a swap that
    // cannot be marked is not made.
    const BooksChange change(kit.books_claim);
    if (change.Marked()) result = DurableReplace(kit.Files, std::move(work), plan, &said);
  }
  if (result == ReplaceResult::NotMarked) {
    if (work) work->Close();
    work.reset();
    const bool removed = kit.Files.Exists(plan.work).Missing() ||
                         (kit.Files.Delete(plan.work) && kit.Files.Exists(plan.work).Missing());
    said.work_left = !removed;
  }
  if (said.reason.empty()) said.reason = kit.ErrReason();
  if (note != nullptr) *note = said;
  pending.Settle();
  return result;
}

}  // namespace velm
