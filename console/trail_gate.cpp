// The start's settling of the audit trail.
#include "console/trail_gate.h"

#include "console/notice.h"
#include "datafiles/audit_trail.h"

namespace velm {
namespace {

// Has SettleOpenChange settle a change left open and turns its result into what the operator sees:
// with nothing to settle the start goes on, a trail not read or not written is told and ends the
// program with this exit code unless no trail is wanted, and a settled change is told when its
// outcome is Neither.
constexpr int kExitRefused = 1;

// Joins characters 0 to 9 and 11 to 15 with a space, so YYYY-MM-DDThh:mm:ss becomes YYYY-MM-DD
// hh:mm; a shorter text comes back as it is, which also keeps substr(11, 5) within range.
std::string Minute(const std::string& when) {
  return when.size() >= 16 ? when.substr(0, 10) + " " + when.substr(11, 5) : when;
}

}  // namespace

void SettleTheTrail(Kit& kit, const std::string& data_path_prefix, const char* program) {
  const TrailSettled s = SettleOpenChange(kit.files, data_path_prefix, TrailWriter::For(program));
  const std::string trail = TrailFileName(data_path_prefix);  // named with its data path
  switch (s.result) {
    case TrailSettled::Result::Nothing: return;
    case TrailSettled::Result::NotRead:
    case TrailSettled::Result::NotWritten:
      if (NoTrailWanted()) return;
      ShowSentences(kit, {"The Audit Trail " + trail +
                              (s.result == TrailSettled::Result::NotRead ? " Could Not Be Read"
                                                                         : " Could Not Be Written") +
                              ".",
                          ReasonLine(s.reason), "Nothing Has Been Changed."});
      kit.screen.Clear();
      kit.EndProgram(kExitRefused);
    case TrailSettled::Result::Settled:
      break;
  }
  if (s.outcome != TrailOutcome::Neither) return;  // recorded as done or not made: nothing to do
  std::string files;
  for (const std::string& f : s.differ) files += (files.empty() ? "" : ", ") + f;
  ShowSentences(kit, {"A Change By " + s.program + " Of " + Minute(s.when) + " Was Stopped Part Way.",
                      "Its Files Are Neither As Before Nor As After It: " + files + ".",
                      "The Audit Trail " + trail + " Now Says So: Check Those Files."});
  kit.screen.Clear();
}

}  // namespace velm
