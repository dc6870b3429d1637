// The audit trail's history, as sentences and as JSON Lines.
#include "tools/books/history.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "tools/books/text_out.h"

namespace velm::books {
namespace {

// Two decimals, so 12.375 and its neighbours are rounded only for show. Infinities and NaN go to
// NumberText, because "%.2f" has no digits to give for them.
std::string Money(double x) {
  if (!std::isfinite(x)) return NumberText(x);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", x);
  return buf;
}

// A field of the books as the trail keeps it, shown as the PC showed it.
std::string Field(const TrailJson& j) { return FieldText(BytesOfVisible(j.Str())); }
// File names skip FieldText, which trims what shows as spaces at the end, and are only converted
// from code page 437.
std::string Name(const TrailJson& j) { return Utf8FromCp437(BytesOfVisible(j.Str())); }

// Only exactly 1 takes the singular: "0 customers", "1 customer", "2 customers".
std::string Plural(long n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Opens each sentence. When the trail holds no login name, the number stands in for it, as in "by
// uid 1000".
std::string Who(const TrailLine& l) {
  std::string login = l["login"].Str();
  if (login.empty()) login = "uid " + std::to_string(l["uid"].Int());
  return MinuteOf(l["when"].Str()) + " " + l["program"].Str() + " by " + login + " on " + l["host"].Str();
}

// Any kind other than a payment or an applied credit is told as a charge, save "sales-tax", which
// gets its own noun. The tax is mentioned only in that last branch, and only when it is not zero.
std::string Unposting(const TrailJson& w) {
  const std::string kind = w["kind"].Str();
  const double amount = w["amount"].Num(), tax = w["sales_tax"].Num();
  std::string what;
  if (kind == "payment") {
    what = "a payment of " + Money(amount) + " from " + Field(w["customer"]);
  } else if (kind == "applied-credit") {
    what = "an applied credit of " + Money(amount) + " to " + Field(w["customer"]);
  } else {
    what = std::string(kind == "sales-tax" ? "a sales tax" : "a charge") + " of " + Money(amount) +
           (tax != 0 ? " with " + Money(tax) + " sales tax" : "") + " to " + Field(w["customer"]);
  }
  return Name(w["file"]) + " record " + std::to_string(w["record"].Int()) + ", " + what + ", taken back";
}

// Serves both the removed list of a purge and the restored list of its undoing, so the entries of
// both need the same keys: record, id, name and total_account.
std::string Customers(const TrailJson& list) {
  std::string out;
  for (const TrailJson& c : list.Items()) {
    if (!out.empty()) out += "; ";
    out += "record " + std::to_string(c["record"].Int()) + " " + Field(c["id"]) + " " + Field(c["name"]) +
           ", Total Account " + Money(c["total_account"].Num());
  }
  return out;
}

std::string Purge(const TrailJson& w) {
  const long removed = static_cast<long>(w["removed"].Items().size());
  std::string out = Plural(removed, "customer", "customers") + " removed";
  // A purge that removed nobody reads "0 customers removed, 12 kept" with no empty brackets.
  if (removed > 0) out += " (" + Customers(w["removed"]) + ")";
  out += ", " + std::to_string(w["kept"].Int()) + " kept, the old master kept as " + Name(w["backup"]);
  return out;
}

// Needs the whole line, not just its "what" as the others do, because the sizes before and after
// are in "files" beside it.
std::string Conversion(const TrailLine& l) {
  const TrailJson& files = l["files"];
  // front() on an empty list is undefined, so a line without files gets a general phrase instead.
  if (files.Items().empty()) return "a file converted";
  const TrailJson& f = files.Items().front();
  std::string out = Name(f["file"]) + " converted (" + std::to_string(f["before"]["size"].Int()) +
                    " bytes, now " + std::to_string(f["after"]["size"].Int()) + ")";
  const std::string backup = Name(l["what"]["backup"]);
  out += backup.empty() ? ", in place" : ", the old file kept as " + backup;
  return out;
}

std::string Undo(const TrailJson& w) {
  const long back = static_cast<long>(w["restored"].Items().size());
  // The undone purge is named by its time, cut to the minute just as Who cuts it, so a reader can
  // find that purge's own line in the history.
  return "the purge of " + MinuteOf(w["purge_when"].Str()) + " undone: " +
         Plural(back, "customer", "customers") + " brought back (" + Customers(w["restored"]) +
         "), the undone master kept as " + Name(w["backup"]);
}

// Builds the bracketed ending from the outcome first and then from who closed the change. An
// outcome of "neither" closed by "digests" joins both parts with a comma, while "not-made" closed
// by "journal" stays "not made".
std::string HowItEnded(const TrailLine* end) {
  if (end == nullptr) return " (not closed: a stop during the change; the next start settles it)";
  const std::string outcome = (*end)["outcome"].Str(), by = (*end)["by"].Str();
  std::string how;
  if (outcome == "not-made") how = "not made";
  if (outcome == "neither") how = "the files were found neither as before nor as after it";
  if (by == "journal") how = how.empty() ? "completed from its journal at a later start" : how;
  if (by == "digests") {
    how = how.empty() ? "found done at a later start" : how + ", found at a later start";
  }
  // An ordinary completed change leaves nothing to tell, so its sentence gets no ending.
  if (how.empty()) return "";
  return " (" + how + ", " + MinuteOf((*end)["when"].Str()) + ")";
}

}  // namespace

// Checks only the length and the T at index 10; any other text, an empty one too, comes back
// unchanged. The Z is cut off with the seconds and no time zone is applied, so the minute shown is
// still UTC.
std::string MinuteOf(const std::string& when) {
  if (when.size() < 16 || when[10] != 'T') return when;
  return when.substr(0, 10) + " " + when.substr(11, 5);
}

std::string EntrySentence(const TrailLine& l) {
  const std::string change = l["change"].Str();
  const TrailJson& w = l["what"];
  std::string what;
  if (change == "unpost") {
    what = Unposting(w);
  } else if (change == "purge") {
    what = Purge(w);
  } else if (change == "convert") {
    what = Conversion(l);
  } else if (change == "undo-purge") {
    what = Undo(w);
  } else if (change == "journal-set-aside") {
    what = "UNPOST's journal of " + Name(w["file"]) + " record " + std::to_string(w["record"].Int()) +
           " set aside as " + Name(w["aside"]) + ": " + w["why"].Str();
  } else if (change == "torn-line") {
    what = "line " + std::to_string(l["line"].Int()) + " was cut short by a stop while it was written";
  } else {
    // A kind of change not listed above is told by its bare name, so its line still appears in the
    // history.
    what = change;
  }
  return Who(l) + ": " + what;
}

// The items point into the trail's lines, so the trail must outlive them and its lines must not be
// moved.
std::vector<HistoryItem> History(const TrailRead& trail) {
  std::vector<HistoryItem> items;
  // Holds indexes and not pointers, because items may move in memory as it grows.
  std::map<std::string, std::size_t> open;  // a begin's digest -> its item
  for (const TrailLine& l : trail.lines) {
    // Unsealed lines are left out altogether; an end among them leaves its change told as not
    // closed.
    if (!l.sealed) continue;
    const std::string entry = l["entry"].Str();
    if (entry == "end") {
      const auto found = open.find(l["begun"].Str());
      if (found != open.end()) {
        items[found->second].end = &l;
        // A begin takes one end. A second end naming the same digest is no longer found and
        // becomes an item of its own.
        open.erase(found);
        continue;
      }
    }
    HistoryItem item;
    item.line = l.number;
    item.begin = &l;
    // Must come before the push_back: the size at this point is the index the new item will get.
    if (entry == "begin") open[l.digest] = items.size();
    items.push_back(item);
  }
  // The sentences wait for a second pass, because an end can stand many lines after its begin and
  // changes how the sentence closes.
  for (HistoryItem& item : items) {
    const std::string entry = (*item.begin)["entry"].Str();
    item.text = EntrySentence(*item.begin);
    if (entry == "begin") item.text += HowItEnded(item.end);
    if (entry == "end") item.text += " (the end of a change whose beginning is not in the trail)";
  }
  return items;
}

std::string HistoryText(const std::vector<HistoryItem>& items) {
  std::string out;
  for (const HistoryItem& item : items) out += item.text + "\n";
  return out;
}

// Expects items made by History, whose begin is never null.
std::string HistoryJsonLines(const std::vector<HistoryItem>& items) {
  std::string out;
  for (const HistoryItem& item : items) {
    const TrailLine& b = *item.begin;
    TrailJson j = TrailJson::Object();
    j.Put("line", TrailJson::Number(std::int64_t{item.line}));
    for (const char* key : {"when", "program", "version", "login", "uid", "host", "pid", "change"}) {
      j.Put(key, b[key]);
    }
    const std::string entry = b["entry"].Str();
    // Until an end says otherwise, an event counts as done, since it has no end to wait for, and a
    // begin as open.
    std::string outcome = entry == "event" ? "done" : "open";
    if (item.end) outcome = (*item.end)["outcome"].Str();
    j.Put("outcome", TrailJson::Text(outcome));
    // Without an end, "by" and "closed" are still put in with a default value, so each object has
    // the same keys.
    j.Put("by", item.end ? (*item.end)["by"] : TrailJson());
    j.Put("closed", item.end ? (*item.end)["when"] : TrailJson());
    j.Put("what", b["what"]);
    j.Put("files", b["files"]);
    j.Put("text", TrailJson::Text(item.text));
    out += j.Dump() + "\n";
  }
  return out;
}

}  // namespace velm::books
