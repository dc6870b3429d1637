// The closing table of a run over many companies, its JSON summary and its exit status.
#include "companies/closing_table.h"

#include "platform/host_text.h"

namespace velm::companies {
namespace {

// Indent and label share 26 columns, so the counts line up whatever the indent: an indent of 2
// leaves the label 24, an indent of 4 leaves it 22. A longer label isn't cut to fit; it pushes its
// count to the right.
std::string RowText(const std::string& label, long n, int indent) {
  char buf[160];
  std::snprintf(buf, sizeof buf, "%*s%-*s %6ld\n", indent, "", 26 - indent, label.c_str(), n);
  return buf;
}

}  // namespace

std::string ClosingTable::Text(bool stopped_by_signal) const {
  const long unread = not_read ? not_read->count : 0;
  std::string text = command + ": " + CompaniesText(companies) + heading_end + "\n";
  for (const Row& row : rows) text += RowText(row.label, row.count, row.indent);
  text += RowText("folders not read", unread, 2);
  if (not_read && folders_named) text += not_read->Rows();
  if (stopped_by_signal)
    text += "  stopped early by a signal: the companies after these were not " + done + "\n";
  return text;
}

// The names in `summary` go in unescaped, so they must need no JSON escaping. Without `not_read`
// the folder keys still appear, as 0 and [].
std::string ClosingTable::Json(bool stopped_by_signal) const {
  std::string json = "{\"summary\":{\"companies\":" + std::to_string(companies);
  for (const auto& [name, count] : summary) json += ",\"" + name + "\":" + std::to_string(count);
  json += ",\"folders_not_read\":" + std::to_string(not_read ? not_read->count : 0);
  json += ",\"folders\":" + (not_read ? OneLine(not_read->Json()) : std::string("[]"));
  if (stopped_by_signal) json += ",\"stopped_early\":true";
  return json + "}}\n";
}

bool CloseRun(const ClosingTable& table, const RunEnd& end, bool json, std::FILE* out, std::FILE* err) {
  const std::string text = json ? table.Json(end.signal != 0) : table.Text(end.signal != 0);
  std::fwrite(text.data(), 1, text.size(), out);
  // ferror also catches a write that failed before this flush, which a successful fflush alone
  // would not show.
  const bool written = std::fflush(out) == 0 && !std::ferror(out);
  if (!end.failure.empty()) {
    std::fprintf(err, "%s: stopped early: %s; the companies after these were not %s\n", table.command.c_str(),
                 end.failure.c_str(), table.done.c_str());
  }
  // Comes last because a process ended by a signal doesn't flush its stdio buffers: the table must
  // already be out.
  if (end.signal) EndBySignal(end.signal);
  return written;
}

// Incomplete work outranks findings: `found` 1 with one folder not read gives 2.
int ExitStatus(const RunTally& tally) {
  if (tally.failed || !tally.written || tally.not_done > 0 || tally.not_read > 0) return 2;
  return tally.found;
}

}  // namespace velm::companies
