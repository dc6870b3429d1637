// UNPOST's start texts over a journal it found, as a table keyed by what the journal was found
// to be.
#include "unpost/start_texts.h"

#include <array>
#include <string_view>

#include "console/notice.h"
#include "datafiles/unpost_journal.h"

namespace velm {
namespace {

// Where one finding has two texts, which one a row is for.
enum class When { Always, JournalDamaged, FileNotThere, NoRecordNamed };

struct StartText {
  JournalFound found;
  When when;
  bool sentences;
  // The lines; {of}, {stopped}, {kept}, {file}, {reason} and {journal} stand for the words
  // WordsOf gives them.
  std::array<const char*, 3> lines;
};

constexpr bool kLines = false, kSentences = true;
constexpr char kTryAgain[] = "Nothing Was Written: UNPOST Will Try Again When It Starts Again.";

// A finding's rows with a condition come before its row for any other case.
constexpr StartText kStartTexts[] = {
    {JournalFound::Completed, When::JournalDamaged, kLines,
     {"{stopped}", "Its Journal Was Damaged, But That Unposting Has Now Been Completed."}},
    {JournalFound::Completed, When::Always, kLines, {"{stopped}", "That Unposting Has Now Been Completed."}},
    {JournalFound::AlreadyComplete, When::Always, kLines,
     {"The Unposting Of {of} Was Already Complete.", "Its Journal, Left Behind, Has Now Been Removed."}},
    {JournalFound::CompleteJournalStays, When::Always, kLines,
     {"{of} Is Unposted, But Its Journal Could Not Be Removed!!!",
      "UNPOST Will Remove It When It Starts Again."}},
    {JournalFound::NotCompleted, When::Always, kLines,
     {"{stopped}", "It Could Not Be Completed: UNPOST Will Try Again."}},
    {JournalFound::FileUnreadable, When::FileNotThere, kLines,
     {"{stopped}", "{file} Is Not There.", kTryAgain}},
    {JournalFound::FileUnreadable, When::Always, kLines,
     {"{stopped}", "{file} Could Not Be Read: {reason}.", kTryAgain}},
    {JournalFound::JournalUnreadable, When::Always, kSentences,
     {"UNPOST's Journal {file} Could Not Be Read:", "{reason}.",
      "It Is Kept, And Nothing Can Be Unposted Until It Can Be Read."}},
    {JournalFound::NotItsJournal, When::Always, kSentences,
     {"{stopped}", "Its Journal Is Not What That Unposting Writes: Check That Record.", "{kept}"}},
    {JournalFound::FilesChanged, When::Always, kSentences,
     {"{stopped}", "The Files Have Changed Since: Check That Record.", "{kept}"}},
    {JournalFound::Planted, When::Always, kSentences,
     {"{journal} Names Files Outside The Books: Set Aside As {file}."}},
    {JournalFound::NotSetAside, When::Always, kSentences,
     {"UNPOST's Journal {file} Could Not Be Set Aside: It Is Kept.",
      "Nothing Can Be Unposted Until It Is Moved Away."}},
    {JournalFound::NeverBegan, When::Always, kSentences,
     {"UNPOST's Journal {journal} Was Damaged.", "The Unposting Of {of} Had Not Begun.",
      "The Journal Has Been Removed."}},
    {JournalFound::NeverBeganJournalStays, When::Always, kSentences,
     {"UNPOST's Journal {journal} Was Damaged.", "The Unposting Of {of} Had Not Begun.",
      "The Journal Could Not Be Removed: UNPOST Will Try Again When It Starts Again."}},
    {JournalFound::Damaged, When::NoRecordNamed, kSentences,
     {"UNPOST's Journal {journal} Is Damaged And Names No Record!!!",
      "An Unposting May Be Half Done: Check What Was Last Unposted.", "{kept}"}},
    {JournalFound::Damaged, When::Always, kSentences,
     {"{stopped}", "Its Journal Is Damaged And Cannot Complete It: Check That Record.", "{kept}"}},
};

bool Holds(When when, const Recovery& r) {
  switch (when) {
    case When::Always: return true;
    case When::JournalDamaged: return r.damaged;
    case When::FileNotThere: return r.file_missing;
    case When::NoRecordNamed: return r.transaction_file.empty();
  }
  return false;
}

struct Word {
  std::string_view name;
  std::string value;
};

std::array<Word, 6> WordsOf(const Recovery& r, const std::string& prefix) {
  // The transaction file is named with its data path, as every message names a data file.
  const std::string of = "Record " + std::to_string(r.record) + " Of " + r.transaction_file;
  return {{{"{of}", of},
           {"{stopped}", "UNPOST Was Stopped While Unposting " + of + "!!!"},
           {"{kept}", "Nothing Was Written; Its Journal Is Kept As " + r.file + "."},
           {"{file}", r.file},
           {"{reason}", r.reason},
           {"{journal}", JournalFileName(prefix)}}};
}

// The line with its words put in, in one pass: what a word brings in (a file name, the host's
// reason) is never read for words itself.
std::string PutIn(std::string_view line, const std::array<Word, 6>& words) {
  std::string out;
  while (!line.empty()) {
    const Word* word = nullptr;
    for (const Word& w : words) {
      if (line.starts_with(w.name)) word = &w;
    }
    if (word != nullptr) {
      out += word->value;
      line.remove_prefix(word->name.size());
    } else {
      out += line.front();
      line.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace

StartTexts StartTextsOf(const Recovery& recovery, const std::string& data_path_prefix) {
  StartTexts texts;
  for (const StartText& row : kStartTexts) {
    if (row.found != recovery.found || !Holds(row.when, recovery)) continue;
    const auto words = WordsOf(recovery, data_path_prefix);
    texts.sentences = row.sentences;
    for (const char* line : row.lines) {
      if (line != nullptr) texts.lines.push_back(PutIn(line, words));
    }
    break;
  }
  return texts;
}

void ShowWhatTheStartFound(Kit& kit, const Recovery& recovery, const std::string& data_path_prefix) {
  const StartTexts texts = StartTextsOf(recovery, data_path_prefix);
  if (texts.lines.empty()) return;
  if (texts.sentences) {
    ShowSentences(kit, texts.lines);
  } else {
    ShowNotice(kit, texts.lines);
  }
}

}  // namespace velm
