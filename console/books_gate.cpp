// The claim on the books at a program's start, and the notices of a claim that cannot be made.
#include "console/books_gate.h"

#include <cerrno>

#include "console/notice.h"
#include "datafiles/work_names.h"

namespace velm {
namespace {

constexpr char kNothingChanged[] = "Nothing Has Been Changed.";

std::string Capitalised(const BooksHolder& holder) {
  if (holder.program.empty()) return "Another Program";
  return holder.program + " (Process " + std::to_string(holder.pid) + ")";
}

// Ends the program with the notice of a claim that did not hold, unless it did.
void RequireClaim(Kit& kit) {
  std::string first;
  std::string second = kNothingChanged;
  switch (kit.books_claim.State()) {
    case ClaimState::Held:
    case ClaimState::Unclaimed: return;
    case ClaimState::InUse:
      first = "The Books Are In Use By " + Capitalised(kit.books_claim.Holder()) + ".";
      break;
    case ClaimState::TimedOut: first = "The Books Are Being Changed Or Read: Try Again."; break;
    case ClaimState::NoLocks:
      first = "The Books Cannot Be Claimed: Their Folder Takes No Locks.";
      second = "Nothing Has Been Changed.  See VELM_NO_CLAIM In --help.";
      break;
    case ClaimState::NotMade:
      // No data folder: there are no books to change, and the program's own screens tell of
      // the files it does not find.
      if (kit.books_claim.Error() == ENOENT) return;
      first = "The Books Cannot Be Claimed: VELM.LCK Cannot Be Made.";
      break;
  }
  kit.Screen.Print("\a");
  ShowNotice(kit, first, second);
  kit.Screen.Clear();
  kit.EndProgram(1);
}

// Under the claim, before anything else is read: what a swap stopped half way left is taken up,
// so that no backup stays a second name of its file (a change of the file in place would change
// the backup too). A name that cannot be taken up is told by the swap that needs it.
void TakeUpInterruptedSwaps(Kit& kit, const std::string& data_path_prefix) {
  MendInterruptedSwaps(kit.Files, data_path_prefix);
}

}  // namespace

void ClaimBooksForRun(Kit& kit, const std::string& data_path_prefix, const char* program) {
  if (!NoClaimWanted()) {
    kit.RequireMappedName(data_path_prefix);
    kit.books_claim = kit.Files.ClaimBooks(data_path_prefix, program, ClaimWait{});
    RequireClaim(kit);
  }
  TakeUpInterruptedSwaps(kit, data_path_prefix);
}

void ClaimBooksOrSystemFolder(Kit& kit, const std::string& data_path_prefix, const char* program) {
  if (!NoClaimWanted()) {
    const bool maps = !kit.Files.CheckName(data_path_prefix);
    if (maps) kit.books_claim = kit.Files.ClaimBooks(data_path_prefix, program, ClaimWait{});
    if (!maps || (kit.books_claim.State() == ClaimState::NotMade && kit.books_claim.Error() == ENOENT)) {
      kit.books_claim = kit.Files.ClaimBooks("", program, ClaimWait{});
    }
    RequireClaim(kit);
  }
  TakeUpInterruptedSwaps(kit, data_path_prefix);
}

}  // namespace velm
