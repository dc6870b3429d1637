// velm-check's look at UNPOST's journal: an unposting that was confirmed and may not have been
// finished, the journals a start of UNPOST set aside, and the journal's own work file.
#include <optional>

#include "datafiles/unpost_journal.h"
#include "platform/dos_names.h"
#include "tools/books/check_files.h"
#include "tools/books/text_out.h"

namespace velm::books::check {
namespace {

// A journal file's bytes, read whole (none past the longest journal); nothing when it cannot be
// read. A torn journal is read as it stands and decodes to nothing.
std::optional<RecordBytes> JournalBytes(CompanyCheck& c, const std::string& name) {
  // The result keeps two cases apart: nothing means the reading failed, while empty bytes mean a
  // file of no length or one longer than kLongestJournal, which is not read at all.
  RecordBytes bytes;
  if (c.files.CheckName(name)) return std::nullopt;
  // The count is taken before Open, so that an error in opening, measuring, reading or closing is
  // caught by the one comparison at the end.
  const long before = c.errors.Count();
  if (auto f = c.files.Open(name, OpenMode::RandomReadOnly)) {
    const std::int64_t length = f->Length();
    if (length > 0 && length <= static_cast<std::int64_t>(kLongestJournal)) {
      bytes.resize(static_cast<std::size_t>(length));
      // The buffer's size makes the whole file record 1. The read runs before this outer resize,
      // which then cuts the buffer to what arrived: with a length of 300 and 280 bytes read, 280
      // remain, and no filler bytes reach the decoder.
      bytes.resize(f->ReadRecord(1, bytes));
    }
    f->Close();
  }
  if (c.errors.Count() != before) return std::nullopt;
  return bytes;
}

// The transaction a journal's bytes name: the whole journal's, else its fixed part's.
std::optional<std::string> NamedRecord(const std::optional<RecordBytes>& bytes) {
  if (!bytes) return std::nullopt;
  if (const std::optional<JournalHead> head = DecodeJournalHead(*bytes)) {
    // The last entry stands for the transaction, whatever entries go before it; back() needs a
    // decoded head to hold at least one.
    return "record " + std::to_string(head->entries.back().record_number) + " of " +
           Utf8FromCp437(head->entries.back().file);
  }
  return std::nullopt;
}

// Gives exactly one finding for the journal. The order of the tests matters: a failed read also
// leaves `journal` and `named` empty, so it has to be told first or it would pass for a damaged
// journal.
void TellJournal(CompanyCheck& c, const std::string& name) {
  const std::optional<RecordBytes> bytes = JournalBytes(c, name);
  const std::optional<Journal> journal = bytes ? DecodeJournal(*bytes) : std::nullopt;
  const std::optional<std::string> named = NamedRecord(bytes);
  if (!bytes) {
    c.Add(Severity::Error, "unreadable", name, 0, "",
          "UNPOST's journal cannot be read: " + c.errors.Last().what,
          "the start of UNPOST keeps it and ends, for the unposting it records may be half done; nothing "
          "can be unposted until it can be read");
  } else if (journal && !journal->entries.empty()) {
    // `named` is used without a test here, which relies on the head decoding whenever the whole
    // journal does.
    c.Add(Severity::Warning, "journal", name, 0, "",
          "UNPOST's journal of the unposting of " + *named + ": the run was interrupted",
          "the next start of UNPOST completes that unposting when the books hold what it could have left "
          "(otherwise it writes nothing and sets the journal aside as SETASIDE.Jnn); UPGVELM and ACCTPURG "
          "refuse to start until it is done, so run UNPOST first");
  } else if (named) {
    // The head could still be decoded but the whole gave no entries, so the record can be named
    // although the journal is damaged.
    c.Add(Severity::Warning, "journal", name, 0, "",
          "a damaged journal of UNPOST, of the unposting of " + *named + ": the run was interrupted",
          "the next start of UNPOST removes it only if every record it names still holds its bytes before "
          "the unposting, completes the unposting where what is left of the journal shows it, and "
          "otherwise sets it aside as SETASIDE.Jnn; UPGVELM and ACCTPURG refuse to start until then");
  } else {
    // An empty or overlong file ends up here as well, since JournalBytes hands back no bytes for
    // it. This is an error and not a warning because nothing tells which record to look at.
    c.Add(Severity::Error, "journal", name, 0, "", "a damaged journal of UNPOST that names no record",
          "an unposting may be half done: the next start of UNPOST sets the journal aside as SETASIDE.Jnn "
          "and writes nothing; check the last transactions unposted. UPGVELM and ACCTPURG refuse to start "
          "until then");
  }
}

void TellSetAsideJournals(CompanyCheck& c) {
  for (const std::string& host : c.listing) {
    if (!IsSetAsideJournalName(host)) continue;
    // The listing gives bare host names, so the folder is put back in front. Only the folder part
    // of the prefix is used: the host name is already complete, and anything the prefix holds
    // after the folder would be added to it twice.
    const std::string aside = std::string(FolderPart(c.prefix)) + FoldDosCase(host);
    // A set-aside journal that cannot be read gets no finding of its own kind: NamedRecord passes
    // the missing bytes on as no name, and the second text below covers it.
    const std::optional<std::string> named = NamedRecord(JournalBytes(c, aside));
    c.Add(Severity::Warning, "set-aside-journal", aside, 0, "",
          named
              ? "UNPOST's journal of the unposting of " + *named +
                    ", set aside by a start of UNPOST: the books were not as that unposting could have left "
                    "them, or the journal did not show enough to complete it"
              : "a journal set aside by a start of UNPOST, which names no record this check could read",
          "UNPOST wrote nothing from it and refuses to unpost the record it names while it is there; check "
          "that record, then move the file away");
  }
}

}  // namespace

void CheckJournal(CompanyCheck& c, const std::set<std::string>& data) {
  const std::string name = JournalFileName(c.prefix);
  // The journal and its work file have fixed names and are looked up in `data`; set-aside journals
  // are numbered, so they are found by going through c.listing, whether or not a journal stands.
  if (Listed(data, name)) TellJournal(c, name);
  TellSetAsideJournals(c);
  // The general pass over work files leaves the journal's row out, so without this test its work
  // file would go untold. It is independent of the journal itself, and both may be told in one
  // check.
  if (Listed(data, JournalWorkName(c.prefix))) {
    c.Add(Severity::Warning, "work-file", JournalWorkName(c.prefix), 0, "",
          "UNPOST's work file of its journal: a run was interrupted before the unposting began",
          "the next start of UNPOST removes it; no file of the books was changed");
  }
}

}  // namespace velm::books::check
