// velm-check's look at what interrupted runs left beside the books: the programs' work files
// (or those of the run under way), the swap's own names, a backup that is a second name of its
// file, what is no file under a backup's name, UNPOST's journal, the backups that stop UPGVELM,
// and the host names that differ only in case.
#include <algorithm>
#include <map>
#include <set>

#include "datafiles/work_names.h"
#include "platform/dos_names.h"
#include "platform/durable_replace.h"
#include "tools/books/check_files.h"
#include "tools/books/text_out.h"

namespace velm::books::check {
namespace {

// What the look for leftovers goes by: the listings, in upper case, of the folder of the system
// file (`here`) and of the data folder (`data`), and the names already told (a name two rows
// share, CUSTOMER.OLD or base.NEW, is told once).
struct Leftovers {
  CompanyCheck& c;
  std::set<std::string> here, data;
  std::set<std::string> told;
  // What goes before a row's names: the data path prefix for a file of the data folder.
  std::string Front(bool in_data) const { return in_data ? c.prefix : std::string(); }
  // Whether the name (without the data path prefix) stands in its folder's listing.
  bool Stands(bool in_data, const std::string& name) const {
    return in_data ? Listed(data, c.prefix + name) : here.count(name) != 0;
  }
};

// Each file a program rebuilds, once for each base name where the row goes by one.
template <class Look>
void EachRebuild(const CompanyCheck& c, Look&& look) {
  for (const RebuiltFile& row : RebuiltFiles()) {
    if (!row.per_base) {
      look(row, std::string());
      continue;
    }
    for (const auto& base : c.transaction_bases) look(row, base);
  }
}

// The work file of the run that holds the books is that run's, not a leftover.
void TellWorkFile(CompanyCheck& c, const std::string& name, const char* program, std::string what,
                  std::string means) {
  if (c.under_way != nullptr && c.under_way->program == program) {
    c.Add(Severity::Note, "work-file", name, 0, "",
          std::string(program) + "'s work file of its run under way (process " +
              std::to_string(c.under_way->pid) + ")",
          "that run writes it while it goes; it becomes part of the books only at the run's swap");
    return;
  }
  // A link planted under a work file's name is never followed by the programs: it is removed.
  // It is no run's leftover, and is told as what it is.
  const Existence found = c.files.Exists(name);
  if (found.not_a_file) what = "no file a program wrote stands under this work file's name: " + found.reason;
  c.Add(Severity::Warning, "work-file", name, 0, "", std::move(what), std::move(means));
}

void TellWorkFiles(Leftovers& l) {
  EachRebuild(l.c, [&](const RebuiltFile& row, const std::string& base) {
    const std::string work = base + row.work;
    const std::string name = l.Front(row.in_data) + work;
    // UNPOST's work file is told with its journal. The listings hold regular files only: a link
    // under the name is looked for on its own.
    if (row.which == Rebuilt::Journal) return;
    if (!l.Stands(row.in_data, work) && !l.c.files.Exists(name).not_a_file) return;
    if (!l.told.insert(name).second) return;
    const std::string of = *row.what != '\0' ? row.what : row.per_base ? base + row.file : "";
    const std::string whose = std::string(row.program) + "'s work file" + (of.empty() ? "" : " of " + of);
    TellWorkFile(l.c, name, row.program, whose + ": " + row.stopped,
                 std::string(row.per_base ? "the next conversion of " + of : "the next run") +
                     " writes over it; what it holds is not part of the books");
  });
}

// The swap's own names beside a backup, and a backup that is a second name of its file (a swap
// stopped between making the backup and the replace): the next start of any program takes them up.
void TellStoppedSwaps(Leftovers& l) {
  EachRebuild(l.c, [&](const RebuiltFile& row, const std::string& base) {
    if (*row.backup == '\0') return;
    const std::string front = l.Front(row.in_data);
    const std::string file = front + base + row.file;
    const std::string backup = front + base + row.backup;
    const std::vector<std::string> own = SwapNamesOf(base + row.backup);
    const char* held[] = {"the earlier backup of ", "a backup of ", "the replaced "};
    for (std::size_t i = 0; i < own.size(); ++i) {
      // An earlier version's replaced file waits only beside ACCTPURG's master.
      if (i == 2 && row.rule != BackupRule::ReplaceOld) continue;
      if (!l.Stands(row.in_data, own[i]) || !l.told.insert(front + own[i]).second) continue;
      l.c.Add(Severity::Warning, "swap-name", front + own[i], 0, "",
              std::string(row.program) + "'s swap of " + base + row.file + " was stopped: this holds " +
                  held[i] + base + row.file + (i == 1 ? " in the making" : ""),
              "the next start of UNPOST, UPGVELM or ACCTPURG takes it up (nothing of the books is lost)");
    }
    if (l.Stands(row.in_data, base + row.backup) && l.c.files.OneFile(file, backup) &&
        l.told.insert("second:" + backup).second) {
      l.c.Add(Severity::Error, "backup-second-name", backup, 0, "",
              "a second name of " + base + row.file + ", not a copy: a change of one changes the other",
              "a swap was stopped before its replace; the next start of UNPOST, UPGVELM or ACCTPURG removes "
              "it");
    }
  });
}

// What is no file (a symbolic link, a folder) under a backup's name or a swap's own is never
// followed nor removed by the programs: a swap that would keep its backup there is refused, and
// the books stay as they are until it is moved away.
void TellNamesInTheWay(CompanyCheck& c) {
  std::map<std::string, std::set<std::string>> blocked;  // the name, the programs it stops
  std::map<std::string, std::string> blocked_of;
  EachRebuild(c, [&](const RebuiltFile& row, const std::string& base) {
    if (*row.backup == '\0' || row.which == Rebuilt::UndonePurge) return;
    const std::string front = row.in_data ? c.prefix : std::string();
    // UPGVELM keeps a backup only of a file that still needs converting.
    if (std::string_view(row.program) == "UPGVELM") {
      const auto layout = c.layouts.find(front + base + row.file);
      if (layout == c.layouts.end() || layout->second != Layout::Old) return;
    }
    // The backup itself and the earlier one set aside while the new one is made; the other names
    // of the swap a start clears (a link there is removed) or no swap of this version uses.
    const std::string names[] = {base + row.backup, SwapNamesOf(base + row.backup).front()};
    for (const std::string& n : names) {
      if (!c.files.Exists(front + n).not_a_file) continue;
      blocked[front + n].insert(row.program);
      blocked_of.emplace(front + n, base + row.file);
    }
  });
  for (const auto& [name, programs] : blocked) {
    std::string who;
    for (const std::string& p : programs) who += (who.empty() ? "" : " and ") + p;
    c.Add(Severity::Error, "name-in-the-way", name, 0, "",
          "no file, under a name the swap of " + blocked_of[name] + " keeps a backup by: " +
              VisibleUtf8(c.files.Exists(name).reason),
          who + " change" + (programs.size() == 1 ? "s" : "") + " nothing of " + blocked_of[name] +
              " while it is there (it is never followed nor removed): move it away");
  }
}

// A backup, by its name and its file's (without the data path prefix).
struct Backup {
  std::string name;
  bool in_data;
  std::string of;
};

// A backup that stands: it stops UPGVELM's step only while its file still needs converting.
void TellBackup(CompanyCheck& c, const Backup& b) {
  const std::string front = b.in_data ? c.prefix : std::string();
  const std::string name = front + b.name;
  const auto layout = c.layouts.find(front + b.of);
  if (layout == c.layouts.end() || layout->second != Layout::Old) {
    c.Add(Severity::Note, "backup", name, 0, "", "the backup of " + b.of + " that an earlier run kept", "");
  } else if (BackupStateOf(c.files, front + b.of, name) == BackupState::SameBytes) {
    // As UPGVELM's step finds it, by the rule it decides by.
    c.Add(Severity::Note, "backup", name, 0, "",
          "a copy of " + b.of + " byte for byte, left by a conversion stopped before its swap",
          "UPGVELM gives it up and converts " + b.of + " (nothing is lost: the file holds the same bytes)");
  } else {
    c.Add(Severity::Error, "backup-in-the-way", name, 0, "",
          "the backup of " + b.of + " that an earlier run kept",
          "UPGVELM does not convert " + b.of + " while " + b.name + " is there: move the backup away first");
  }
}

void TellBackups(Leftovers& l) {
  std::vector<Backup> backups;
  EachRebuild(l.c, [&](const RebuiltFile& row, const std::string& base) {
    if (*row.backup == '\0') return;
    const Backup b{base + row.backup, row.in_data, base + row.file};
    if (l.told.insert(l.Front(b.in_data) + b.name).second) backups.push_back(b);
  });
  for (const auto& b : backups) {
    if (l.Stands(b.in_data, b.name)) TellBackup(l.c, b);
  }
}

}  // namespace

void CheckLeftovers(CompanyCheck& c) {
  const long before = c.errors.Count();
  const std::vector<std::string> current = c.files.List("", "");
  Leftovers l{c, c.errors.Count() == before ? UpperNames(current) : std::set<std::string>{},
              UpperNames(c.listing), {}};
  TellWorkFiles(l);
  TellStoppedSwaps(l);
  TellNamesInTheWay(c);
  CheckJournal(c, l.data);
  TellBackups(l);
  CheckCaseTwins(c, current, "");
  if (!FolderPart(c.prefix).empty()) CheckCaseTwins(c, c.listing, std::string(FolderPart(c.prefix)));
}

void CheckCaseTwins(CompanyCheck& c, const std::vector<std::string>& names, const std::string& prefix) {
  std::map<std::string, std::vector<std::string>> by_upper;
  for (const auto& n : names) by_upper[FoldDosCase(n)].push_back(n);
  for (auto& [upper, spellings] : by_upper) {
    if (spellings.size() < 2) continue;
    std::sort(spellings.begin(), spellings.end());
    std::string list;
    for (const auto& s : spellings) list += (list.empty() ? "" : " and ") + Utf8FromCp437(s);
    c.Add(Severity::Error, "case-twins", prefix + upper, 0, "",
          "host files whose names differ only in case: " + list,
          "a DOS name cannot tell them apart: the programs refuse the name, and this check could not look at "
          "the file");
  }
}

}  // namespace velm::books::check
