// The claim on a company's books: one program at a time changes them, and the read-only tools
// read them only between that program's changes.
//
// The books are a company's data directory, as the host knows the folder (device and inode,
// not its spelling): the claim is a lock on one file in it, VELM.LCK, so that DATA\ and data\,
// a drive letter mapped to the folder and a symbolic link to it all reach the same file. Two
// bytes of the file are locked with open-file-description locks (F_OFD_SETLK), which belong to
// one opening of the file, not to the process: no close() of another file drops them, two
// claims made in one process (two threads, two companies or the same one) meet as two
// processes do, and they go with the process however it ends (kill -9 and a power loss
// included), so that a claim is never stale and the file is never removed.
//   - byte 0, the run: a program holds it exclusively from its claim to its end;
//   - byte 1, a change: a program holds it exclusively while it writes the books (and while it
//     claims them); a read-only tool holds it shared while it reads them;
//   - byte 2, a writer waits: a program holds it exclusively while it waits for byte 1, and a
//     tool takes it shared (for a moment) before byte 1, so that readings that come after a
//     waiting program wait behind it: a loop of readings never keeps a change out.
// The claim is on the file that bears the name: once it holds its bytes, a claim checks that
// VELM.LCK still names the file it locked (device and inode), and a run checks again before
// each change; a lock file renamed or removed under a run is a claim lost, and no change is
// made under it.
// The lock file is only ever a regular file with one name: a folder, a pipe, a symbolic link or
// a second name of another file under VELM.LCK is refused for what it is. Its permissions (and,
// for a program run by root, its owner and group) are set only when the claim has just made it:
// read and write for its owner, and for the group and others what the folder gives them. One
// that a program may not open for writing while its user may change the folder (made read-only,
// or by another user) is removed and made again, once no one holds it.
// The file holds the name and process id of the program that claimed the books last, for the
// notice a second program gives; it is written while the change byte is held, so that whoever
// finds the run held reads whole what its holder wrote. A write the host does not take whole
// leaves the file empty (or names no one), never a name that is not the holder's: the name is
// only for the notice, and the locks alone keep a second program out.
//
// Every call goes through the host call table, so that a test can make the host fail.
// A claim is a value of its own, per company: claims of different companies may be made and
// held on different threads at once; one claim is used by one thread at a time.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "platform/host_calls.h"

namespace velm {

inline constexpr char kBooksLockName[] = "VELM.LCK";

// Who holds the books, as the lock file tells it; an empty program when it tells nothing.
struct BooksHolder {
  std::string program;
  long pid = 0;
};

enum class ClaimState {
  Held,        // this claim holds what it asked for
  InUse,       // a program holds the books: Holder() says which
  NoLocks,     // the host takes no locks there (ENOLCK, a file system without them)
  NotMade,     // the lock file could not be made or opened (Error() and Fault() say why)
  TimedOut,    // the wait for a change in progress (or for a reading) ran out
  Left,        // the operator left the wait (ClaimWait::pause said so)
  Unclaimed,   // going on without a claim: nothing was locked (VELM_NO_CLAIM, or no lock file
               // for a reading: no program has ever claimed these books)
};

// What stands under the name VELM.LCK that is no lock file (or no longer the claim's).
enum class LockFileFault {
  None,
  NotRegular,    // a folder, a pipe, a device
  SymbolicLink,  // never followed
  SecondName,    // a regular file with more than one name: another file's second name
  Renamed,       // the name no longer names the file the claim locked, try after try
};

// "is a folder", "is a symbolic link", ... (empty for None).
const char* LockFileFaultText(LockFileFault fault);

// What stands under `path` if it is no lock file a claim would take (None when it would, or
// when nothing is there); through `host`, as a claim finds it.
LockFileFault LockFileFaultAt(const std::string& path, const HostCalls& host = RealHostCalls());

// Why a run's change could not be marked.
enum class ChangeRefusal {
  None,
  HostFailed,  // the host refused the lock (Error() says why)
  TimedOut,    // the readings in progress did not end within the wait's limit
  Left,        // the operator left the wait
  ClaimLost,   // VELM.LCK no longer names the file this run locked
};

struct ClaimWait {
  // How long a claim waits for a change in progress (a program's) or a reading (a tool's); how
  // long a run's change waits for the readings in progress.
  std::chrono::milliseconds limit = std::chrono::seconds(60);
  // After this long, `on_waiting` is called once with the holder (if one is known).
  std::chrono::milliseconds tell_after = std::chrono::seconds(2);
  std::function<void(const BooksHolder&)> on_waiting = {};
  // Once a wait that `on_waiting` told of is over, however it ended.
  std::function<void()> on_waited = {};
  // Called between tries in place of a pause of the given length: true when the operator
  // leaves the wait (ESC, Ctrl-C). Unset: a plain pause, and the wait is not left.
  std::function<bool(std::chrono::milliseconds)> pause = {};
  // A run's change that could not be marked, with why (SetChangeWait's wait only).
  std::function<void(ChangeRefusal)> on_change_refused = {};
};

class BooksClaim {
 public:
  BooksClaim() = default;  // no claim: Unclaimed
  ~BooksClaim();
  BooksClaim(BooksClaim&& other) noexcept;
  BooksClaim& operator=(BooksClaim&& other) noexcept;
  BooksClaim(const BooksClaim&) = delete;
  BooksClaim& operator=(const BooksClaim&) = delete;

  // A program's claim on the books in `books_dir` (a host folder) for its run: the run held
  // exclusively, the lock file made when it is not there and given the program's name and
  // process id. InUse when another program holds the run; it waits (up to `wait.limit`) only
  // for a change or a reading in progress.
  static BooksClaim ForRun(const std::string& books_dir, std::string_view program, const ClaimWait& wait = {},
                           const HostCalls& host = RealHostCalls());
  // A read-only tool's claim: the change byte held shared, so that no program writes the books
  // until it is released; it waits (up to `wait.limit`) for a change in progress, never for an
  // idle program. The lock file is only opened for reading: without one, no program has ever
  // claimed the books, and the reading goes on Unclaimed.
  static BooksClaim ForReading(const std::string& books_dir, const ClaimWait& wait = {},
                               const HostCalls& host = RealHostCalls());

  ClaimState State() const { return state_; }
  // Whether the caller may go on: Held or Unclaimed.
  bool MayGoOn() const { return state_ == ClaimState::Held || state_ == ClaimState::Unclaimed; }
  const BooksHolder& Holder() const { return holder_; }
  // A reading's: a program held its run when the reading was claimed (Holder() says which);
  // its work files are then the run's own, not the leftovers of one that was stopped.
  bool RunUnderWay() const { return run_under_way_; }
  int Error() const { return error_; }  // errno of NoLocks and NotMade (and a change's HostFailed)
  LockFileFault Fault() const { return fault_; }  // NotMade: what stands under the name, if that
  // The host's reason for NotMade: "Permission denied", "is a symbolic link", ...
  std::string Reason() const;
  const std::string& LockPath() const { return path_; }
  // Whether this claim made the lock file (it was not there).
  bool MadeTheFile() const { return made_file_; }

  // Marks a change in progress on a run's claim: the change byte held exclusively until
  // EndChange, once every reading that holds it has finished (readings that start meanwhile
  // wait behind it). The wait is the one SetChangeWait gave: told after a while, left by the
  // operator, given up at its limit. Changes do not nest. Does nothing on a claim that does not
  // hold a run. False when the mark could not be made (Refusal() says why); the run stays
  // claimed, and nothing is to be changed.
  bool BeginChange();
  // Ends the mark. Should the host not take the unlock, the change stays marked until the run
  // ends (readings wait, and never read a change half made) and the next change is marked.
  void EndChange();
  ChangeRefusal Refusal() const { return refusal_; }
  void SetChangeWait(ClaimWait wait) { change_wait_ = std::move(wait); }

  // A claim that could not be tried: `state` with `error` (a folder that does not map).
  static BooksClaim NotTried(ClaimState state, int error);

  // Gives up everything the claim holds (as the destructor does); it is Unclaimed afterwards.
  void Release();

 private:
  BooksClaim(const HostCalls& host, std::string path) : host_(&host), path_(std::move(path)) {}
  // Whether VELM.LCK still names the file this claim holds open: 0 when it does, -1 when it
  // names another or none, else the errno of a look the host did not take.
  int NamesOurFile() const;
  const HostCalls* host_ = nullptr;
  std::string path_;
  int fd_ = -1;
  bool run_ = false;      // holds the run byte
  bool change_ = false;   // holds the change byte (exclusive for a run, shared for a reading)
  bool run_under_way_ = false;
  bool made_file_ = false;
  ClaimState state_ = ClaimState::Unclaimed;
  BooksHolder holder_;
  int error_ = 0;
  LockFileFault fault_ = LockFileFault::None;
  ChangeRefusal refusal_ = ChangeRefusal::None;
  ClaimWait change_wait_;

  friend class BooksClaimMaker;
};

// A change in progress for the length of a scope.
class BooksChange {
 public:
  explicit BooksChange(BooksClaim& claim) : claim_(claim), marked_(claim_.BeginChange()) {}
  ~BooksChange() { claim_.EndChange(); }
  BooksChange(const BooksChange&) = delete;
  BooksChange& operator=(const BooksChange&) = delete;

  // False when the host would not mark the change (BeginChange failed): a reading may then be
  // under way, and the change is not to be made.
  bool Marked() const { return marked_; }

 private:
  BooksClaim& claim_;
  bool marked_;
};

// Who claims the books of a data path prefix ("C:\AR\", "DATA\"; "DATA" claims the current
// folder, as its files are opened there): the host's layer claims the folder the prefix names,
// as BooksClaim makes a claim. None raises a run-time error; a prefix that does not map gives a
// claim NotMade (ENOENT), one whose folders could not be listed NotMade with the host's error.
class BooksClaims {
 public:
  virtual ~BooksClaims() = default;
  // For a program's run.
  virtual BooksClaim ClaimBooks(std::string_view dos_prefix, std::string_view program,
                                const ClaimWait& wait) = 0;
  // For a read-only tool's reading.
  virtual BooksClaim ClaimBooksForReading(std::string_view dos_prefix, const ClaimWait& wait) = 0;
  // What stands under VELM.LCK in the folder the prefix names when it is no lock file a claim
  // would take (a folder, a pipe, a link, a second name); None when it would, or when nothing
  // is there.
  virtual LockFileFault BooksLockFault(std::string_view dos_prefix) = 0;
};

// The claims on books whose files no other process shares (a layer that keeps them in
// memory): nothing to claim, every claim Unclaimed.
class NoBooksClaims : public BooksClaims {
 public:
  BooksClaim ClaimBooks(std::string_view, std::string_view, const ClaimWait&) override { return {}; }
  BooksClaim ClaimBooksForReading(std::string_view, const ClaimWait&) override { return {}; }
  LockFileFault BooksLockFault(std::string_view) override { return LockFileFault::None; }
};

// Whether the operator has asked to go on without a claim: VELM_NO_CLAIM=1.
bool NoClaimWanted();

// "UNPOST (process 4321)", or "another program" when the lock file told nothing.
std::string HolderText(const BooksHolder& holder);

}  // namespace velm
