// The audit trail AUDIT.LOG: what the programs did to a company's books, who did it and when,
// one line of JSON (UTF-8) per entry, in the data folder, only ever appended to.
//
// Format 1. Every line is one JSON object whose members stand in this order:
//   "trail": 1, "when": "2027-01-04T17:03:12Z" (UTC), "program": "UNPOST", "version": "3.0.0",
//   "login": "alice", "uid": 1000, "host": "office-pc", "pid": 4321,
//   "entry": "begin" | "end" | "event", "change": "unpost" | "purge" | "convert" | "undo-purge"
//   | "journal-set-aside" | "torn-line", then the members of the entry (below), then
//   "prev": the digest of the line before it (64 zeros for the first line), and last
//   "line": the SHA-256 of the line's own text up to the comma in front of "line".
// A change is a "begin" written under the claim, inside the change mark, before the first byte
// of the books is written, and an "end" once it is made (or known not made). The begin holds
// "what" (the change as the operator knows it) and "files": for each file it changes, its
// DOS name in its folder ("CUSTOMER.MAS"; "folder": "package" for VELM.SYS, which stands beside
// the programs), its "before" and "after" ({"size", "sha256"}, or null for no file), or, for a
// change of one record (UNPOST's), "record", "record_length", "record_before" and
// "record_after" (the record's digests) in their place; "also" lists the backups the change
// leaves ({"file", "after"}). The end holds "begun" (the begin's "line"), "outcome" ("done",
// "not-made" or "neither"), "by" ("the change", "digests" when a later start settled it by the
// files' digests, "journal" when UNPOST's start completed it from its journal) and "files": the
// state each file was left in ({"file", "after"}, or its record's {"record", "record_length",
// "record_after"}). An
// event is a whole record of its own ("files" as an end's). Names and texts of the books keep
// their bytes: printable ASCII as it is, any other byte as the text \xHH.
//
// A program that finds the trail's last line cut short (a stop while it was written) ends
// that line and writes a "torn-line" event naming it ("line": its number), chained to the
// last whole line. A trail that cannot be written stops the change, unless the operator started
// the program with VELM_NO_TRAIL=1.
//
// What the chain shows: a line removed, changed, put in another order or cut short. What it
// does not: the loss of the whole file, or of its last lines, to someone who may write the
// data folder; nor a trail rewritten whole with new digests.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datafiles/customer_file.h"
#include "datafiles/digest.h"
#include "datafiles/trail_json.h"
#include "platform/dos_files.h"
#include "platform/operator_identity.h"

namespace velm {

inline constexpr char kTrailDosName[] = "AUDIT.LOG";
inline constexpr int kTrailFormat = 1;

std::string TrailFileName(const std::string& data_path_prefix);  // prefix + "AUDIT.LOG"

// Whether the operator has said the programs may change the books without the trail when it
// cannot be written: VELM_NO_TRAIL=1.
bool NoTrailWanted();

// Who writes the trail's entries, and the clock they are dated by.
struct TrailWriter {
  std::string program;  // "UNPOST"
  std::string version;
  OperatorIdentity who;
  std::function<std::time_t()> clock;
  // The running process's operator, the package's version and the real clock.
  static TrailWriter For(std::string program);
};

// A file a change rewrites: whole (its size and digest before and after), or one record of it
// (the record's digests only, so that a change of one record reads that record and no more).
struct TrailTouch {
  std::string file;              // its DOS name in its folder, as the program forms it
  bool package_folder = false;   // beside the programs (VELM.SYS), not in the data folder
  FileDigest before, after;      // Read or Missing; unused for a record
  long record = 0;               // the one record rewritten; 0: the file whole
  std::size_t record_length = 0;
  std::string record_before = "", record_after = "";
};
// The state a change leaves a file in (or a backup it leaves): the whole file's digest, or, for
// a change of one record, that record's.
struct TrailState {
  std::string file;
  bool package_folder = false;
  FileDigest after;
  long record = 0;  // 0: the whole file
  std::size_t record_length = 0;
  std::string record_after = "";
};
// Whether the file, or its record, holds what the state says, as it stands now; nothing when it
// cannot be read.
std::optional<bool> StateHolds(DosFiles& files, const std::string& data_path_prefix, const TrailState& state);

TrailJson DigestJson(const FileDigest& d);        // {"size", "sha256"}, or null
FileDigest DigestOfJson(const TrailJson& j);      // the way back (Missing for null)
TrailJson TouchJson(const TrailTouch& t);
TrailJson StateJson(const TrailState& s);
std::optional<TrailTouch> TouchOfJson(const TrailJson& j);
std::optional<TrailState> StateOfJson(const TrailJson& j);
// The DOS name a touch or state names, with its folder's prefix.
std::string TrailedFileName(const std::string& data_path_prefix, const std::string& file,
                            bool package_folder);

// One line of the trail as it was read.
struct TrailLine {
  long number = 0;             // from 1
  std::string text;            // without its line end
  std::optional<TrailJson> json;  // nothing when it is no JSON object
  bool sealed = false;         // its "line" digest is that of its text
  std::string digest;          // its "line" member when sealed
  const TrailJson& operator[](std::string_view key) const;
};

struct TrailRead {
  enum class State { Missing, Unreadable, Read } state = State::Missing;
  std::string reason;  // why it could not be read, in the host's words
  std::vector<TrailLine> lines;
  bool cut = false;    // the last line has no line end
};
TrailRead ReadTrail(DosFiles& files, const std::string& trail_name);

// What the chain of digests says of a trail read whole.
struct TrailFault {
  long line = 0;
  std::string what;  // "line 7 does not hold the digest of line 6"
};
struct ChainVerdict {
  std::optional<TrailFault> broken;  // the first line that breaks the chain, if any
  std::vector<TrailFault> torn;      // lines cut short by a stop, as the line after each says
};
ChainVerdict VerifyChain(const TrailRead& trail);

// The change the trail's last line opened and no line closed; nothing when it ends closed.
const TrailLine* OpenChange(const TrailRead& trail);

// The state a change, by the files of its opening entry, has left the books in, judged by
// their digests as they are now: as after it, as before it, or neither.
enum class TrailOutcome { Done, NotMade, Neither };
const char* OutcomeName(TrailOutcome o);  // "done", "not-made", "neither"
struct OpenJudged {
  TrailOutcome outcome = TrailOutcome::Neither;
  std::vector<TrailState> now;      // every file of the begin (its backups too), as it stands
  std::vector<std::string> differ;  // the files found neither as before nor as after
  bool unreadable = false;          // a file could not be read: nothing was judged
};
OpenJudged JudgeOpenChange(DosFiles& files, const std::string& data_path_prefix, const TrailJson& begin);

// Each file's last recorded state: what the last end or event that names it says it was left
// in, with the line that says so. After a change of one record only the records changed since
// the file's last whole state are known: the whole state is then dropped, and each record's
// last state is given.
struct RecordedState {
  TrailState state;
  long line = 0;
  std::string when, program;
};
std::vector<RecordedState> LastRecordedStates(const TrailRead& trail);

// Writing. An entry goes at the end of the trail, with its line end, flushed to disk before
// this returns; a trail whose last line was cut short gets its torn-line event first. The
// trail is made when it is not there (created new, never through a link).
struct TrailWritten {
  bool written = false;
  std::string digest;  // the new line's
  std::string reason;  // why it was not written
};
TrailWritten AppendTrailEntry(DosFiles& files, const std::string& data_path_prefix, const TrailWriter& writer,
                              std::string_view entry, std::string_view change, const TrailJson& members);

// The purge an undo may take back: the trail's last entry of ACCTPURG, when it is a purge that
// was made and no later entry touches the master. `refusal` says why there is none, as the
// operator reads it ("UNPOST Has Changed The Master Since The Purge Of 2027-01-04 17:03").
struct PurgeToUndo {
  const TrailLine* begin = nullptr;
  std::string refusal;
};
PurgeToUndo LastPurgeToUndo(const TrailRead& trail);

// A customer as a purge's entry lists it: {"record", "id", "name", "total_account"}.
TrailJson RemovedCustomerJson(long record, const CustomerRecord& customer);

// A change announced by its opening entry and closed by its end.
class TrailChange {
 public:
  TrailChange(DosFiles& files, std::string data_path_prefix, const TrailWriter& writer, std::string change,
              TrailJson what, std::vector<TrailTouch> touches, std::vector<TrailState> also = {});
  // Whether the change may be made: its opening entry is written, or the operator said to go
  // on without the trail (VELM_NO_TRAIL=1).
  bool MayGoOn() const { return opened_ || without_; }
  bool Opened() const { return opened_; }
  const std::string& Reason() const { return reason_; }
  // The end: Done records the states the change announced, NotMade those it found before.
  // False when it could not be written (the next start settles the change by the digests).
  bool Close(TrailOutcome outcome);

 private:
  DosFiles& files_;
  std::string prefix_;
  TrailWriter writer_;  // its own copy: the entries it writes later are dated by it
  std::string change_;
  std::vector<TrailTouch> touches_;
  std::vector<TrailState> also_;
  std::string begun_;
  std::string reason_;
  bool opened_ = false;
  bool without_ = false;
  bool closed_ = false;
};

// Writes the end of a change opened earlier and never closed (a stop during the change):
// `by` says how it was settled ("digests", "journal"), `states` the files as they stand.
TrailWritten CloseOpenChange(DosFiles& files, const std::string& data_path_prefix, const TrailWriter& writer,
                             const TrailLine& begin, TrailOutcome outcome, std::string_view by,
                             const std::vector<TrailState>& states);

// What a start found and did with the trail before its program changes anything.
struct TrailSettled {
  enum class Result {
    Nothing,        // no trail, or none open
    Settled,        // an open change was closed by the digests (outcome says how)
    NotRead,        // the trail, or a file an open change names, could not be read
    NotWritten,     // the end could not be written
  } result = Result::Nothing;
  TrailOutcome outcome = TrailOutcome::Neither;
  std::string change, program, when;  // of the open change
  std::vector<std::string> differ;    // files neither as before nor as after
  std::string reason;
};
// Settles the change the trail leaves open, by the digests of its files. UNPOST's journal
// comes first: while one stands, the trail is left as it is for UNPOST's start.
TrailSettled SettleOpenChange(DosFiles& files, const std::string& data_path_prefix,
                              const TrailWriter& writer);

}  // namespace velm
