// The refusal to start over an interrupted unposting.
#include "console/unposting_gate.h"

#include "console/notice.h"
#include "datafiles/unpost_journal.h"

namespace velm {

void RefuseOverInterruptedUnposting(Kit& kit, const std::string& data_path_prefix) {
  // A data path that names no folder of the host holds no journal (UPGVELM then changes only
  // the system file beside it).
  if (kit.files.CheckName(data_path_prefix)) return;
  const JournalLeftBehind left = FindJournalLeftBehind(kit.files, data_path_prefix);
  if (left.presence == Presence::Missing) return;
  if (left.presence == Presence::Unreadable) EndNotRead(kit, left.name, left.reason, 1);
  const std::string what =
      left.transaction_file.empty()
          ? "An Unposting Was Interrupted: Its Journal " + left.name + " Is Still There!!!"
          : "An Unposting Of Record " + std::to_string(left.record) + " Of " + left.transaction_file +
                " Was Interrupted!!!";
  kit.screen.Print("\a");
  ShowSentences(kit, {what, "Start UNPOST To Complete It. Nothing Has Been Changed."});
  kit.screen.Clear();
  kit.EndProgram(1);
}

}  // namespace velm
