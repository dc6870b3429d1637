// The audit trail: lines chained and sealed, every way a trail can be damaged found at its
// line, a line cut short by a stop ended and told, an open change settled by the digests, and
// a trail that cannot be written stopping the change unless the operator says otherwise.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "datafiles/audit_trail.h"
#include "support/faulty_files.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

// The clock, login, host and pid are fixed, so a line's opening text can be compared letter for
// letter. Tests that open and settle a change under different programs pass another name.
TrailWriter Writer(std::string program = "UNPOST") {
  return TrailWriter{std::move(program), "3.0.0", OperatorIdentity{"alice", 1000, "office-pc", 4321},
                     [] { return std::time_t{1799082180}; }};  // 2027-01-04T17:03:00Z
}

// The field put here is read back straight from the line, as lines[2]["note"] in the first test.
TrailJson Note(std::string_view text) {
  TrailJson j = TrailJson::Object();
  j.Put("note", TrailJson::Text(text));
  return j;
}

// A trail of `n` events in the scratch folder.
void WriteEvents(VirtualMachine& vm, int n) {
  for (int i = 1; i <= n; ++i) {
    ASSERT_TRUE(
        AppendTrailEntry(vm.host_files, "", Writer(), "event", "test", Note("event " + std::to_string(i)))
            .written);
  }
}

// Splits without the line ends. "a\nb" and "a\nb\n" both give two lines, so a missing last line
// end has to be looked for in the text itself.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    // Without this stop, npos + 1 would wrap to 0 and the loop would start over for ever.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}
// Puts a line end behind each line, so joining what Lines split gives back the same bytes if the
// text ended in one. A damage case thus changes nothing beyond its own edit.
std::string Join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

TEST(AuditTrail, EachLineIsSealedAndChainedToTheOneBefore) {
  VirtualMachine vm;
  WriteEvents(vm, 3);
  const std::string text = ReadBytes(vm.File("AUDIT.LOG"));
  const std::vector<std::string> lines = Lines(text);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(text.back(), '\n');
  const std::string envelope =
      "{\"trail\":1,\"when\":\"2027-01-04T17:03:00Z\",\"program\":\"UNPOST\",\"version\":\"3.0.0\","
            "\"login\":\"alice\",\"uid\":1000,\"host\":\"office-pc\",\"pid\":4321,";
  EXPECT_EQ(lines[0].substr(0, envelope.size()), envelope);
  // The first line has no line before it and names 64 zeros instead, which is how a removed first
  // line can be noticed later.
  EXPECT_NE(lines[0].find("\"prev\":\"" + std::string(64, '0') + "\""), std::string::npos);
  // Each line's seal is the digest of its text before the seal; the next line names it.
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The search runs from the end, so the same text earlier in a line would not be taken for the
    // seal. The marker is 9 characters long, hence the digest starts at seal + 9 and runs for 64
    // hex digits.
    const std::size_t seal = lines[i].rfind(",\"line\":\"");
    const std::string digest = lines[i].substr(seal + 9, 64);
    EXPECT_EQ(digest, Sha256Hex(lines[i].substr(0, seal)));
    if (i + 1 < lines.size()) {
      EXPECT_NE(lines[i + 1].find("\"prev\":\"" + digest + "\""), std::string::npos);
    }
  }
  const TrailRead read = ReadTrail(vm.host_files, "AUDIT.LOG");
  ASSERT_EQ(read.state, TrailRead::State::Read);
  EXPECT_FALSE(VerifyChain(read).broken);
  EXPECT_EQ(read.lines[2]["note"].Str(), "event 3");
}

TEST(AuditTrail, DamageIsFoundAtTheFirstLineItBreaks) {
  // Each damage takes the four good lines by value and returns the whole file text. The expected
  // line counts from 1, and the message need only contain the given words.
  struct Case {
    const char* name;
    std::function<std::string(std::vector<std::string>)> damage;
    long line;
    const char* says;
  };
  const Case cases[] = {
      {"LineRemoved",
       [](auto l) {
         l.erase(l.begin() + 2);
         return Join(l);
       },
       3, "does not follow line 2"},
      {"FirstLineRemoved",
       [](auto l) {
         l.erase(l.begin());
         return Join(l);
       },
       1, "lines before it were removed"},
      {"LinesSwapped",
       [](auto l) {
         std::swap(l[1], l[2]);
         return Join(l);
       },
       2, "does not follow line 1"},
      {"ByteChanged",
       [](auto l) {
         // The replacement has the same length and leaves valid JSON, so only the line's own seal
         // can give it away.
         l[1].replace(l[1].find("event 2"), 7, "event 9");
         return Join(l);
       },
       2, "has been changed"},
      {"LastLineChanged",
       [](auto l) {
         // No later line names this one's digest, so its own seal is the only witness.
         l[3].replace(l[3].find("alice"), 5, "bobby");
         return Join(l);
       },
       4, "has been changed"},
      {"ChangedAndResealed",
       [](auto l) {
         std::string& s = l[1];
         s.replace(s.find("event 2"), 7, "event 9");
         const std::size_t seal = s.rfind(",\"line\":\"");
         s = s.substr(0, seal) + ",\"line\":\"" + Sha256Hex(s.substr(0, seal)) + "\"}";
         return Join(l);
       },
       3, "does not follow line 2"},
      {"CutInsideTheLastLine", [](auto l) { return Join(l).substr(0, Join(l).size() - 40); }, 4, "cut short"},
      {"LastLineEndCut",
       [](auto l) {
         // Only the line end goes and the JSON and seal stay whole, yet this is damage too. The 40
         // bytes cut in the case above take the line end, the closing quote and brace and 37
         // digits of the seal.
         std::string t = Join(l);
         t.pop_back();
         return t;
       },
       4, "lacks its line end"},
      {"NoJson",
       [](auto l) {
         l.insert(l.begin() + 1, "hello");
         return Join(l);
       },
       2, "no JSON object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualMachine vm;
    WriteEvents(vm, 4);
    WriteBytes(vm.File("AUDIT.LOG"), c.damage(Lines(ReadBytes(vm.File("AUDIT.LOG")))));
    const ChainVerdict v = VerifyChain(ReadTrail(vm.host_files, "AUDIT.LOG"));
    ASSERT_TRUE(v.broken);
    EXPECT_EQ(v.broken->line, c.line);
    EXPECT_NE(v.broken->what.find(c.says), std::string::npos) << v.broken->what;
  }
}

TEST(AuditTrail, ALineAStopCutShortIsEndedAndToldByTheNextEntry) {
  VirtualMachine vm;
  WriteEvents(vm, 2);
  const std::string whole = ReadBytes(vm.File("AUDIT.LOG"));
  // The cut takes the line end, the closing quote and brace and 27 digits of the seal, so the next
  // entry finds a last line with no end.
  WriteBytes(vm.File("AUDIT.LOG"), whole.substr(0, whole.size() - 30));  // the second line's write stopped
  ASSERT_TRUE(AppendTrailEntry(vm.host_files, "", Writer(), "event", "test", Note("after")).written);
  const TrailRead read = ReadTrail(vm.host_files, "AUDIT.LOG");
  // Four lines: the whole one, the torn one, the entry that tells of the tear, and the note asked
  // for.
  ASSERT_EQ(read.lines.size(), 4u);
  EXPECT_FALSE(read.cut);
  EXPECT_EQ(read.lines[2]["change"].Str(), "torn-line");
  // This is the number of the torn line, not the seal, which is also written under the name
  // "line".
  EXPECT_EQ(read.lines[2]["line"].Int(), 2);
  const ChainVerdict v = VerifyChain(read);
  // The message is built only when the check fails, so an empty verdict is not dereferenced here.
  // A tear the trail itself tells of is listed in torn and does not break the chain.
  EXPECT_FALSE(v.broken) << v.broken->what;
  ASSERT_EQ(v.torn.size(), 1u);
  EXPECT_EQ(v.torn[0].line, 2);
  // The torn line's bytes stay as they were found.
  EXPECT_EQ(ReadBytes(vm.File("AUDIT.LOG")).substr(0, whole.size() - 30), whole.substr(0, whole.size() - 30));
}

TEST(AuditTrail, AFilesDigestIsTheDigestOfItsBytes) {
  VirtualMachine vm;
  for (const std::size_t size : {std::size_t{0}, std::size_t{10}, std::size_t{65536}, std::size_t{200'001}}) {
    SCOPED_TRACE(size);
    std::string bytes(size, 'a');
    // Bytes that vary with their position, such as 244 at 997, make a digest that skipped or
    // swapped a part come out different.
    for (std::size_t i = 0; i < size; i += 997) bytes[i] = static_cast<char>(i % 251);
    WriteBytes(vm.File("F.DAT"), bytes);
    const FileDigest d = DigestOfFile(vm.host_files, "F.DAT");
    ASSERT_TRUE(d.Read());
    EXPECT_EQ(d.size, static_cast<std::int64_t>(size));
    EXPECT_EQ(d.sha256, Sha256Hex(bytes));
  }
  // A widely known value for SHA-256. The checks above compare two results of the same digest
  // code, and this one ties it to the standard.
  EXPECT_EQ(Sha256Hex(std::string_view("abc")),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(DigestOfFile(vm.host_files, "NONE.DAT").state, FileDigest::State::Missing);
}

TEST(AuditTrail, NamesAndTextsKeepTheirBytes) {
  // The literal is split because \x84 would otherwise take the A as another hex digit. The bytes
  // also hold a backslash followed by x41, which must come back as those four characters and not
  // as an A, so backslashes are doubled.
  const std::string bytes = "PE\x84" "A \\x41 C:\\AR\x01";
  EXPECT_EQ(VisibleDos(bytes), "PE\\x84A \\\\x41 C:\\\\AR\\x01");
  EXPECT_EQ(BytesOfVisible(VisibleDos(bytes)), bytes);
  EXPECT_EQ(VisibleHost("caf\xc3\xa9\x82"), "caf\xc3\xa9\\x82");
  TrailJson j = TrailJson::Object();
  j.Put("t", TrailJson::Text("a\"b\\c\n\xc3\xa9"))
      .Put("n", TrailJson::Number(206.25))
      .Put("i", TrailJson::Number(std::int64_t{-7}));
  const std::optional<TrailJson> back = TrailJson::Parse(j.Dump());
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Dump(), j.Dump());
  EXPECT_EQ((*back)["t"].Str(), "a\"b\\c\n\xc3\xa9");
  EXPECT_EQ((*back)["n"].Num(), 206.25);
  EXPECT_EQ((*back)["i"].Int(), -7);
  // In turn: an object left open, a trailing comma, a malformed number, a missing comma, half a
  // surrogate pair, two values in one text, and a byte that is not UTF-8.
  for (const char* bad :
       {"{", "{\"a\":1,}", "{\"a\":01x}", "[1 2]", "{\"a\":\"\\ud800\"}", "{} {}", "\"\x82\""}) {
    EXPECT_FALSE(TrailJson::Parse(bad)) << bad;
  }
}

// A change of CUSTOMER.MAS from "old" to "new", announced and never closed.
void OpenPurge(VirtualMachine& vm, const TrailWriter& w) {
  WriteBytes(vm.File("CUSTOMER.MAS"), "old");
  // The digest before the change has to be taken while the master still holds "old". The one after
  // comes from a separate file, as the master itself is not changed here.
  TrailTouch t{"CUSTOMER.MAS", false, DigestOfFile(vm.host_files, "CUSTOMER.MAS"), {}, 0, 0, "", ""};
  WriteBytes(vm.File("NEW"), "new");
  t.after = DigestOfFile(vm.host_files, "NEW");
  // The object goes out of scope without being closed, which leaves the opening line in the trail
  // with no end, as after a stop.
  const TrailChange change(vm.host_files, "", w, "purge", TrailJson::Object(), {t});
  ASSERT_TRUE(change.Opened());
}

TEST(AuditTrail, AnOpenChangeIsSettledByTheDigestsOfItsFiles) {
  struct Case {
    const char* master;
    TrailOutcome outcome;
  };
  // "new" matches the digest announced for after the change, "old" the one from before, and
  // "other" matches neither.
  for (const Case& c : {Case{"new", TrailOutcome::Done}, Case{"old", TrailOutcome::NotMade},
                        Case{"other", TrailOutcome::Neither}}) {
    SCOPED_TRACE(c.master);
    VirtualMachine vm;
    const TrailWriter w = Writer("ACCTPURG");
    OpenPurge(vm, w);
    WriteBytes(vm.File("CUSTOMER.MAS"), c.master);
    ASSERT_TRUE(OpenChange(ReadTrail(vm.host_files, "AUDIT.LOG")));
    // Another program settles the change, yet the result names ACCTPURG, the one that opened it.
    const TrailSettled s = SettleOpenChange(vm.host_files, "", Writer("UPGVELM"));
    EXPECT_EQ(s.result, TrailSettled::Result::Settled);
    EXPECT_EQ(s.outcome, c.outcome);
    EXPECT_EQ(s.change, "purge");
    EXPECT_EQ(s.program, "ACCTPURG");
    const TrailRead read = ReadTrail(vm.host_files, "AUDIT.LOG");
    EXPECT_FALSE(OpenChange(read));
    EXPECT_FALSE(VerifyChain(read).broken);
    const TrailLine& end = read.lines.back();
    EXPECT_EQ(end["outcome"].Str(), OutcomeName(c.outcome));
    EXPECT_EQ(end["by"].Str(), "digests");
    // The end points to its opening line by that line's digest.
    EXPECT_EQ(end["begun"].Str(), read.lines[0].digest);
    // The state the end records is the master as it stands.
    const std::vector<RecordedState> last = LastRecordedStates(read);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].state.after.sha256, Sha256Hex(std::string_view(c.master)));
    // Settling twice is harmless: the end written above closed the change, so nothing is left to
    // settle.
    EXPECT_EQ(SettleOpenChange(vm.host_files, "", w).result, TrailSettled::Result::Nothing);
  }
}

TEST(AuditTrail, AnUnpostingWhoseJournalStandsIsLeftForUnpost) {
  VirtualMachine vm;
  const TrailWriter w = Writer();
  WriteBytes(vm.File("CUSTOMER.MAS"), "old");
  TrailTouch t{"CUSTOMER.MAS", false, DigestOfFile(vm.host_files, "CUSTOMER.MAS"), {}, 5, 302, "r0", "r1"};
  ASSERT_TRUE(TrailChange(vm.host_files, "", w, "unpost", TrailJson::Object(), {t}).Opened());
  WriteBytes(vm.File("UNPOST.JNL"), "journal");
  // The master still holds "old", which in the test above settles as NotMade. With the journal
  // present the change stays open.
  EXPECT_EQ(SettleOpenChange(vm.host_files, "", w).result, TrailSettled::Result::Nothing);
  EXPECT_TRUE(OpenChange(ReadTrail(vm.host_files, "AUDIT.LOG")));
}

TEST(AuditTrail, ATrailThatCannotBeWrittenStopsTheChangeUnlessTheOperatorSaysSo) {
  for (const bool without : {false, true}) {
    SCOPED_TRACE(without);
    FaultyMachine m;
    m.files.Inject({FileOp::Flush, 1, "AUDIT"});
    // The environment belongs to the whole process, so the variable is removed again right after
    // the constructor, before any check can fail.
    if (without) ::setenv("VELM_NO_TRAIL", "1", 1);
    const TrailWriter w = Writer();
    TrailChange change(m.files, "", w, "purge", TrailJson::Object(), {});
    ::unsetenv("VELM_NO_TRAIL");
    EXPECT_FALSE(change.Opened());
    // The variable is gone by now, so the answer rests on what was found when the change was
    // constructed. Opened is false either way.
    EXPECT_EQ(change.MayGoOn(), without);
    EXPECT_FALSE(change.Reason().empty());
  }
}

// Run first by root, a program makes the trail of books that belong to another user: the trail
// is theirs as the master is, so that their own runs can write it.
TEST(AuditTrail, ANewTrailTakesTheMastersOwnerAndPermissions) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file away";
  VirtualMachine vm;
  WriteBytes(vm.File("CUSTOMER.MAS"), "master");
  ASSERT_EQ(::chown(vm.File("CUSTOMER.MAS").c_str(), 65534, 65534), 0);
  ASSERT_EQ(::chmod(vm.File("CUSTOMER.MAS").c_str(), 0640), 0);
  ASSERT_TRUE(AppendTrailEntry(vm.host_files, "", Writer(), "event", "test", Note("first")).written);
  struct stat st {};
  ASSERT_EQ(::stat(vm.File("AUDIT.LOG").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, 65534u);
  // The mask drops the file type bits that st_mode also carries.
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// A second user who may write the folder plants, in place of the trail, a second name of a file
// of theirs elsewhere: the program running as root adds nothing to that file and says why.
TEST(AuditTrail, ASecondNamePlantedAsTheTrailIsNotWrittenThrough) {
  VirtualMachine vm;
  ScratchDir elsewhere;
  const std::string outside = elsewhere.File("theirs.txt");
  WriteBytes(outside, "a file outside the books\n");
  // A hard link makes both names one file, so anything added to AUDIT.LOG would show in
  // theirs.txt.
  ASSERT_EQ(::link(outside.c_str(), vm.File("AUDIT.LOG").c_str()), 0);
  const TrailWritten w = AppendTrailEntry(vm.host_files, "", Writer(), "event", "test", Note("first"));
  EXPECT_FALSE(w.written);
  EXPECT_EQ(ReadBytes(outside), "a file outside the books\n");
  EXPECT_NE(vm.errors.Last().reason.find("second name of another file"), std::string::npos)
      << vm.errors.Last().reason;
  // The planted name taken away, the trail is made new.
  ASSERT_EQ(::unlink(vm.File("AUDIT.LOG").c_str()), 0);
  EXPECT_TRUE(AppendTrailEntry(vm.host_files, "", Writer(), "event", "test", Note("second")).written);
  EXPECT_EQ(ReadBytes(outside), "a file outside the books\n");
}

}  // namespace
}  // namespace velm::test
