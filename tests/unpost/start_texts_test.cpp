// The start's texts over a journal it found: every finding but "no journal" has its texts, and
// the names and reasons put in are shown as they are, never read for words of their own.
#include "unpost/start_texts.h"

#include <gtest/gtest.h>

namespace velm {
namespace {

TEST(StartTexts, EveryFindingButNoJournalIsTold) {
  for (int f = static_cast<int>(JournalFound::None); f <= static_cast<int>(JournalFound::Damaged); ++f) {
    Recovery r;
    r.found = static_cast<JournalFound>(f);
    EXPECT_EQ(StartTextsOf(r, "DATA\\").lines.empty(), r.found == JournalFound::None) << f;
  }
}

TEST(StartTexts, NamesAndReasonsArePutInAsTheyAre) {
  Recovery r;
  r.found = JournalFound::FileUnreadable;
  r.record = 3;
  r.transaction_file = "DATA\\{FILE}.TRN";
  r.file = "DATA\\{REASON}.CUS";
  r.reason = "{stopped}";
  const StartTexts texts = StartTextsOf(r, "DATA\\");
  EXPECT_FALSE(texts.sentences);
  EXPECT_EQ(texts.lines, (std::vector<std::string>{
                             "UNPOST Was Stopped While Unposting Record 3 Of DATA\\{FILE}.TRN!!!",
                             "DATA\\{REASON}.CUS Could Not Be Read: {stopped}.",
                             "Nothing Was Written: UNPOST Will Try Again When It Starts Again."}));

  r.found = JournalFound::NotSetAside;
  r.file = "DATA\\UNPOST.J{journal}";
  EXPECT_EQ(StartTextsOf(r, "DATA\\").lines,
            (std::vector<std::string>{
                "UNPOST's Journal DATA\\UNPOST.J{journal} Could Not Be Set Aside: It Is Kept.",
                "Nothing Can Be Unposted Until It Is Moved Away."}));
}

}  // namespace
}  // namespace velm
