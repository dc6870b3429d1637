// The audit trail as a person reads it: each change on one line ("2027-01-04 17:03 UNPOST by
// alice on office-pc: JAN.TRN record 7, a charge of 206.25 with 12.38 sales tax to PENA, taken
// back"), its opening and closing entries told as one, with how it ended when that was not
// simply done; and the same as JSON Lines, one object per change.
#pragma once

#include <string>
#include <vector>

#include "datafiles/audit_trail.h"

namespace velm::books {

struct HistoryItem {
  long line = 0;             // the line that opened it (or the event's)
  const TrailLine* begin = nullptr;
  const TrailLine* end = nullptr;  // nullptr: an event, or a change never closed
  std::string text;          // the sentence
};

// The changes of a trail read whole, in their order.
std::vector<HistoryItem> History(const TrailRead& trail);

// "2027-01-04 17:03" of "2027-01-04T17:03:12Z".
std::string MinuteOf(const std::string& when);

// One sentence of a line of the trail alone (what a begin or an event says).
std::string EntrySentence(const TrailLine& line);

// The history as text, one change a line; and as JSON Lines.
std::string HistoryText(const std::vector<HistoryItem>& items);
std::string HistoryJsonLines(const std::vector<HistoryItem>& items);

}  // namespace velm::books
