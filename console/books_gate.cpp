// The claim on the books at a program's start, the wait an operator sees and may leave, and the
// notices of a claim that cannot be made.
#include "console/books_gate.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "console/notice.h"
#include "console/texts_at.h"
#include "datafiles/work_names.h"
#include "datafiles/category_files.h"
#include "datafiles/customer_file.h"
#include "datafiles/system_file.h"
#include "datafiles/ytd_summary.h"
#include "platform/dos_names.h"

namespace velm {
namespace {

constexpr char kNothingChanged[] = "Nothing Has Been Changed.";
constexpr Key kCtrlC{'\x03'};

std::string Capitalised(const BooksHolder& holder) {
  if (holder.program.empty()) return "Another Program";
  return holder.program + " (Process " + std::to_string(holder.pid) + ")";
}

// "DATA\", or "The Current Folder" for the empty prefix.
std::string FolderText(const std::string& data_path_prefix) {
  return data_path_prefix.empty() ? std::string("The Current Folder") : data_path_prefix;
}

// Whether the folder holds the company's books: a data file (or a claim's file) under one of
// their names, a transaction file, or a name or listing that could not be read (which decides
// nothing). A lock file is made only where there are books; elsewhere the program tells of the
// files it does not find.
bool HoldsBooks(Kit& kit, const std::string& prefix) {
  // VELM.SYS and VELM.LCK stand in the folder itself, whatever the data files' names start with
  // (a data path DATA puts DATACUST.MAS beside them in the current folder).
  const std::string folder = prefix.substr(0, prefix.size() - DataNameLead(prefix).size());
  const std::string names[] = {CustomerFileName(prefix),      SummaryCategoryFileName(prefix),
                               TransCategoryFileName(prefix), YtdSummaryFileName(prefix),
                               folder + kSystemFileName,      folder + kBooksLockName};
  for (const std::string& name : names) {
    if (!kit.files.Exists(name).Missing()) return true;
  }
  // A listing that fails raises a run-time error; the program's own error state is kept.
  const Flag err_flag = kit.ErrFlag;
  const std::string err_reason = kit.err_reason;
  const long errors_before = kit.machine.errors.Count();
  const bool transactions = !kit.files.List(prefix, ".TRN").empty();
  const bool listed = kit.machine.errors.Count() == errors_before;
  kit.ErrFlag = err_flag;
  kit.err_reason = err_reason;
  return transactions || !listed;
}

// Lines on a cleared screen, from row 7, as a notice stands, without a key wait.
void ShowWaiting(Kit& kit, std::initializer_list<std::string_view> lines) {
  kit.SetNormalColours();
  kit.screen.Clear();
  PrintAt(kit.screen, LinesFrom(7, kCentred, lines));
}

// What a wait of the program's on the claim shares: the screen it stood at, and whether the
// operator was told and left.
struct WaitState {
  std::optional<TextScreen> saved;
  bool told = false;
  Key left;
};

// The program's wait for the claim or for a change's mark: after two seconds it says what it
// waits for, ESC or Ctrl-C leaves it (keys are looked at only from then on, so that no key typed
// ahead is lost), and it gives up after the limit; the screen comes back as it stood.
ClaimWait ProgramWait(Kit& kit, const char* program, const std::shared_ptr<WaitState>& state) {
  ClaimWait wait;
  const std::string seconds = std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(wait.limit).count());
  wait.on_waiting = [&kit, state, program = std::string(program), seconds](const BooksHolder& holder) {
    state->saved.emplace(kit.screen);
    state->told = true;
    const std::string first = holder.program.empty()
                                  ? "Waiting For A Reading Of The Books To End (velm-check, velm-export) ..."
                                  : "Waiting For " + Capitalised(holder) + " To Finish Its Change ...";
    const std::string second = "ESC Leaves, Changing Nothing.  " + program + " Gives Up After " + seconds +
                               " Seconds.";
    ShowWaiting(kit, {first, second});
  };
  wait.on_waited = [&kit, state] {
    if (state->saved) kit.screen.RestoreFrom(*state->saved);
    state->saved.reset();
    state->told = false;
  };
  // A change refused for a reason of the claim's own is told before the program's notice of a
  // change not made: the operator who left knows why, and a host's failure is the program's to tell.
  wait.on_change_refused = [&kit, seconds](ChangeRefusal refusal) {
    if (refusal == ChangeRefusal::ClaimLost) {
      ShowNotice(kit, "VELM.LCK Was Renamed Or Removed While This Program Ran:",
                 "Another Program May Hold The Books Now.  Nothing More Is Changed.");
    } else if (refusal == ChangeRefusal::TimedOut) {
      ShowNotice(kit, "A Reading Of The Books Did Not End Within " + seconds + " Seconds.",
                 "Nothing Is Changed: Try Again When It Has Ended.");
    }
  };
  wait.pause = [&kit, state](std::chrono::milliseconds pause) {
    if (!state->told) {
      std::this_thread::sleep_for(pause);
      return false;
    }
    const std::optional<Key> key = kit.keys.KeyWithin(pause);
    if (!key || (*key != key::kEsc && *key != kCtrlC)) return false;
    state->left = *key;
    return true;
  };
  return wait;
}

// "Is A Symbolic Link" from "is a symbolic link".
std::string TitleCase(std::string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((i == 0 || text[i - 1] == ' ') && text[i] >= 'a' && text[i] <= 'z')
      text[i] = static_cast<char>(text[i] - 32);
  }
  return text;
}

// How to put right a lock file the host will not let the program open or make.
std::string PutRight(const BooksClaim& claim) {
  if (claim.Fault() != LockFileFault::None) return "Move VELM.LCK Away, Then Start Again.";
  switch (claim.Error()) {
    case EACCES:
    case EPERM:
      return "Let This User Write The Folder And VELM.LCK, Then Start Again.";
    case EROFS: return "Make The Disk Writable, Then Start Again.";
    default: return "";
  }
}

// Ends the program with the notice of a claim that did not hold, unless it did.
void RequireClaim(Kit& kit, const std::string& data_path_prefix, const WaitState& wait) {
  std::string first;
  std::string second = kNothingChanged;
  const BooksClaim& claim = kit.books_claim;
  switch (claim.State()) {
    case ClaimState::Held:
    case ClaimState::Unclaimed: return;
    case ClaimState::InUse: first = "The Books Are In Use By " + Capitalised(claim.Holder()) + "."; break;
    case ClaimState::TimedOut: first = "The Books Are Being Changed Or Read: Try Again."; break;
    case ClaimState::Left:
      kit.screen.Clear();
      kit.EndProgram(wait.left == kCtrlC ? kExitBreak : 1);
    case ClaimState::NoLocks:
      first = "The Books Cannot Be Claimed: Their Folder Takes No Locks.";
      second = "Nothing Has Been Changed.  See VELM_NO_CLAIM In --help.";
      break;
    case ClaimState::NotMade: {
      // No data folder: there are no books to change, and the program's own screens tell of
      // the files it does not find.
      if (claim.Error() == ENOENT && claim.Fault() == LockFileFault::None) return;
      kit.screen.Print("\a");
      // What stands under the name, in the package's words; else the host's reason as it gives it.
      const std::string why = claim.Fault() != LockFileFault::None
                                  ? "VELM.LCK " + TitleCase(claim.Reason()) + "."
                                  : "VELM.LCK: " + claim.Reason() + ".";
      const std::string how = PutRight(claim);
      ShowSentences(kit, {"The Books In " + FolderText(data_path_prefix) + " Cannot Be Claimed!!!", why,
                          how.empty() ? std::string_view() : std::string_view(how), kNothingChanged});
      kit.screen.Clear();
      kit.EndProgram(1);
    }
  }
  kit.screen.Print("\a");
  ShowNotice(kit, first, second);
  kit.screen.Clear();
  kit.EndProgram(1);
}

// Claims the books of `prefix` with the program's wait, and gives the run's changes that wait.
void Claim(Kit& kit, const std::string& prefix, const char* program,
           const std::shared_ptr<WaitState>& state) {
  kit.books_claim = kit.claims.ClaimBooks(prefix, program, ProgramWait(kit, program, state));
  kit.books_claim.SetChangeWait(ProgramWait(kit, program, std::make_shared<WaitState>()));
}

void ClaimRun(Kit& kit, const std::string& data_path_prefix, const char* program) {
  if (NoClaimWanted()) return;
  kit.RequireMappedName(data_path_prefix);
  if (!HoldsBooks(kit, data_path_prefix)) return;
  const auto state = std::make_shared<WaitState>();
  Claim(kit, data_path_prefix, program, state);
  RequireClaim(kit, data_path_prefix, *state);
}

void ClaimRunOrSystemFolder(Kit& kit, const std::string& data_path_prefix, const char* program) {
  if (NoClaimWanted()) return;
  const auto state = std::make_shared<WaitState>();
  std::string claimed = data_path_prefix;
  const bool maps = !kit.files.CheckName(data_path_prefix);
  const bool books_there = maps && HoldsBooks(kit, data_path_prefix);
  if (books_there) Claim(kit, data_path_prefix, program, state);
  if (!books_there || (kit.books_claim.State() == ClaimState::NotMade && kit.books_claim.Error() == ENOENT &&
                       kit.books_claim.Fault() == LockFileFault::None)) {
    claimed.clear();
    if (HoldsBooks(kit, claimed)) Claim(kit, claimed, program, state);
  }
  RequireClaim(kit, claimed, *state);
}

// Under the claim, before anything else is read: what a swap stopped half way left is taken up,
// so that no backup stays a second name of its file (a change of the file in place would change
// the backup too). A name that cannot be taken up (a folder under it, a file the host will not
// move) is told, and the program ends before it has changed anything.
void TakeUpInterruptedSwaps(Kit& kit, const std::string& data_path_prefix) {
  const std::vector<std::string> left = MendInterruptedSwaps(kit.files, data_path_prefix);
  if (left.empty()) return;
  kit.screen.Print("\a");
  ShowSentences(kit, {left.front() + ", Left By A Swap That Was Stopped, Could Not Be Taken Up.",
                      "Nothing Has Been Changed: Move It Away, Then Start Again."});
  kit.screen.Clear();
  kit.EndProgram(1);
}

}  // namespace

void ClaimBooksForRun(Kit& kit, const std::string& data_path_prefix, const char* program) {
  ClaimRun(kit, data_path_prefix, program);
  TakeUpInterruptedSwaps(kit, data_path_prefix);
}

void ClaimBooksOrSystemFolder(Kit& kit, const std::string& data_path_prefix, const char* program) {
  ClaimRunOrSystemFolder(kit, data_path_prefix, program);
  TakeUpInterruptedSwaps(kit, data_path_prefix);
}

}  // namespace velm
