// velm-check's look at the system file, in either layout, and at the data path it names: the
// folder read, and the transaction files found in it.
#include <optional>
#include <set>

#include "datafiles/old_layouts.h"
#include "datafiles/system_file.h"
#include "platform/dos_names.h"
#include "tools/books/check_files.h"
#include "tools/books/text_out.h"

namespace velm::books::check {
namespace {

// A system file of a version before 3.00, read as UPGVELM converts it.
void TakeOldSystemFile(CompanyCheck& c, DosFile& file, const std::string& size) {
  const std::string name = kSystemFileName;
  OldSystemBytes old{};
  file.ReadRecord(1, old);
  // The handle goes back before the record is decoded, and the decoding needs only the bytes
  // already copied into `old`.
  file.Close();
  c.Add(Severity::Note, "layout", name, 0, "", LayoutName(Layout::Old) + ", " + size, "");
  c.Add(Severity::Warning, "system-old", name, 0, "", "a system file of a version before 3.00",
        "UNPOST and ACCTPURG refuse to start until UPGVELM has converted it");
  c.sys = DecodeOldSystemRecord(old);
}

// A system file read as the programs read a 3.00 one; false when it cannot be read whole.
bool TakeSystemFile(CompanyCheck& c, DosFile& file, Layout layout, std::int64_t length,
                    const std::string& size) {
  const std::string name = kSystemFileName;
  // ReadSystemFile is given the file set and not this handle, so the handle is closed first and
  // the system file is read anew by its name.
  file.Close();
  const ReadSystemFileResult read = ReadSystemFile(c.files);
  // Any state but Current ends the check here, before `c.sys` is set, so a caller that gets false
  // has no system record to go on with.
  if (read.state != SystemFileState::Current) {
    c.Add(Severity::Error, "unreadable", name, 0, "",
          "the file cannot be read whole: " + c.errors.Last().what, "the programs refuse it");
    return false;
  }
  c.sys = read.sys.record;
  if (layout == Layout::Unclear) {
    c.Add(Severity::Warning, "layout-unclear", name, 0, "", size + " that fit neither layout",
          "UNPOST and ACCTPURG read its first 386 bytes as a 3.00 system file; UPGVELM cannot tell it");
  } else {
    c.Add(Severity::Note, "layout", name, 0, "", LayoutName(layout) + ", " + size, "");
  }
  // A longer file is still accepted: 386 bytes pass silently, while 387 add this warning beside
  // the layout finding, and the record read above stays in use.
  if (length > static_cast<std::int64_t>(kSystemRecordLength)) {
    c.Add(Severity::Warning, "system-long", name, 0, "",
          size + ", longer than a 3.00 system file (386 bytes)",
          "UNPOST and ACCTPURG read its first 386 bytes and leave the rest; a conversion that goes by the "
          "size "
          "alone would take it for a file of a version before 3.00");
  }
  return true;
}

}  // namespace

// True means that `c.sys` and `c.prefix` are both set, which CheckDataPath relies on. An old,
// unclear or overlong file still gives true with its findings added; a file that is missing,
// unreadable or too short gives false.
bool CheckSystemFile(CompanyCheck& c) {
  const std::string name = kSystemFileName;
  const std::optional<CompanyCheck::Opened> opened =
      c.OpenForReading(name, Severity::Error,
                       "every program stops at its start with \"A SYSTEM file has not been found!!\"",
                       "the programs refuse it");
  if (!opened) return false;
  DosFile* const file = opened->file.get();
  const std::int64_t length = opened->length;
  const std::string size = Count(static_cast<long>(length), "byte", "bytes");
  // This comes before the layout is decided, so TakeOldSystemFile is never handed a file shorter
  // than one old record.
  if (length < static_cast<std::int64_t>(kOldSystemRecordLength)) {
    c.Add(Severity::Error, "system-short", name, 0, "",
          size + ", shorter than a system file of any version (168 bytes or more)",
          "UNPOST and ACCTPURG refuse it as a file of a version before 3.00, and it holds no data path to "
          "convert");
    return false;
  }
  const LayoutDecision decision = DecideLayout(FileKind::System, *file, length);
  const Layout layout = decision.layout;
  if (decision.conflict) c.LayoutConflict(name, decision, length);
  // An unclear layout takes the second branch together with the current one, and is read as a 3.00
  // record.
  if (layout == Layout::Old) {
    TakeOldSystemFile(c, *file, size);
  } else if (!TakeSystemFile(c, *file, layout, length, size)) {
    return false;
  }
  // An unclear layout is left out of `layouts`, as TellSize does for the data files.
  if (layout != Layout::Unclear) c.layouts[name] = layout;
  c.prefix = DataPathPrefixOf(c.sys->DataPath);
  return true;
}

// Call it only after CheckSystemFile has returned true, since it reads `c.sys` and `c.prefix`. A
// folder without transaction files still gives true, with `transaction_bases` empty.
bool CheckDataPath(CompanyCheck& c) {
  if (const auto error = c.files.CheckName(c.prefix)) {
    c.Add(Severity::Error, "data-path", kSystemFileName, 0, "DataPath",
          "the data path " + Quoted(c.sys->DataPath) + " does not resolve: " + error->what,
          "the programs refuse to start and touch nothing");
    return false;
  }
  // The error count tells a folder that could not be read from one that is merely empty, as the
  // listing alone would not.
  const long before = c.errors.Count();
  c.listing = c.files.List(c.prefix, "");
  if (c.errors.Count() != before) {
    c.Add(Severity::Error, "data-path", kSystemFileName, 0, "DataPath",
          "the data path " + Quoted(c.sys->DataPath) + " names no folder that can be read (" +
              c.errors.Last().what + ")",
          "the programs find none of the data files");
    return false;
  }
  // The names of the data files start with the prefix's last part when it has no last backslash
  // (DATA: DATAJAN.TRN is the transaction file JAN of the data path DATA).
  const std::string lead = FoldDosCase(std::string(DataNameLead(c.prefix)));
  // The set sorts the names and keeps one of those that differ only in case: Jan.trn and JAN.TRN
  // both give JAN.
  std::set<std::string> bases;
  for (const auto& host : c.listing) {
    const std::string up = FoldDosCase(host);
    // The length test demands at least one character between lead and extension, and keeps
    // `up.size() - 4` from wrapping round on short names. With the lead DATA, DATA.TRN (8
    // characters, not more than 4 + 4) is passed over, while DATAJAN.TRN (11) gives the 3
    // characters from position 4, JAN.
    if (up.size() > lead.size() + 4 && up.compare(0, lead.size(), lead) == 0 &&
        up.compare(up.size() - 4, 4, ".TRN") == 0) {
      bases.insert(up.substr(lead.size(), up.size() - lead.size() - 4));
    }
  }
  c.transaction_bases.assign(bases.begin(), bases.end());
  return true;
}

}  // namespace velm::books::check
