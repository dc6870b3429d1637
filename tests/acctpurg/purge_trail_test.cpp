// ACCTPURG in the audit trail: the purge's entry (each customer removed, the number kept, the
// master's digests before and after, the backup's), a stop at every host call of the run leaving
// the trail and the master agreeing once the next start has looked, and --undo: the removed
// customers back byte for byte, and every refusal with its reason.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "acctpurg/acctpurg.h"
#include "acctpurg/undo.h"
#include "console/books_gate.h"
#include "console/marked_swap.h"
#include "console/runner.h"
#include "customer_fixture.h"
#include "datafiles/audit_trail.h"
#include "support/faulty_files.h"
#include "support/host_faults.h"

namespace velm::test {
namespace {

// A company of five customers in the current folder (the data path is empty).
void LayOut(VirtualMachine& vm) {
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes());
  WriteBytes(vm.File("CUSTOMER.MAS"), StoredMaster(5));
}

// ACCTPURG with "Y" at the warning and one answer per customer ('Y' drops it).
void Purge(VirtualMachine& vm, std::string_view answers) {
  vm.keys.Type("Y\r");
  for (const char a : answers) vm.keys.Type(std::string(1, a) + "\r");
  EXPECT_EQ(RunProgram(vm.machine, RunAcctpurg), 0);
}

TrailRead Trail(VirtualMachine& vm) { return ReadTrail(vm.host_files, "AUDIT.LOG"); }

struct Said {
  std::vector<std::string> lines;
  std::string reply = "";
  UndoLines Lines() {
    return {[this](std::string_view l) { lines.emplace_back(l); }, [this] { return reply; }};
  }
  std::string All() const {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
  }
};

int Undo(VirtualMachine& vm, Said& said, bool yes = true) {
  return UndoLastPurge(vm.host_files, vm.host_claims, vm.errors, yes, said.Lines());
}

TEST(PurgeTrail, ThePurgeIsRecordedWithEveryCustomerRemoved) {
  VirtualMachine vm;
  LayOut(vm);
  Purge(vm, "NYNYN");
  const TrailRead trail = Trail(vm);
  ASSERT_EQ(trail.lines.size(), 2u);
  EXPECT_FALSE(VerifyChain(trail).broken);
  const TrailLine& begin = trail.lines[0];
  EXPECT_EQ(begin["program"].Str(), "ACCTPURG");
  EXPECT_EQ(begin["change"].Str(), "purge");
  const TrailJson& removed = begin["what"]["removed"];
  ASSERT_EQ(removed.Items().size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const int n = i == 0 ? 2 : 4;
    const TrailJson& c = removed.Items()[i];
    EXPECT_EQ(c["record"].Int(), n);
    EXPECT_EQ(c["id"].Str(), FixtureCustomer(n).Id + "      ");
    EXPECT_EQ(c["name"].Str().substr(0, 17), "Customer Number " + std::to_string(n));
    EXPECT_EQ(c["total_account"].Num(), TotalAccount(FixtureCustomer(n)));
  }
  EXPECT_EQ(begin["what"]["kept"].Int(), 3);
  EXPECT_EQ(begin["what"]["backup"].Str(), "CUSTOMER.OLD");
  const TrailJson& master = begin["files"].Items().at(0);
  EXPECT_EQ(master["file"].Str(), "CUSTOMER.MAS");
  EXPECT_EQ(master["before"]["sha256"].Str(), Sha256Hex(StoredMaster(5)));
  EXPECT_EQ(master["before"]["size"].Int(), 5 * 302);
  EXPECT_EQ(master["after"]["sha256"].Str(), Sha256Hex(RewrittenMaster({1, 3, 5})));
  const TrailJson& backup = begin["also"].Items().at(0);
  EXPECT_EQ(backup["file"].Str(), "CUSTOMER.OLD");
  EXPECT_EQ(backup["after"]["sha256"].Str(), Sha256Hex(StoredMaster(5)));
  EXPECT_EQ(trail.lines[1]["outcome"].Str(), "done");
  // The states the end records are the files as they stand.
  for (const RecordedState& r : LastRecordedStates(trail)) {
    EXPECT_EQ(StateHolds(vm.host_files, "", r.state), true) << r.state.file;
  }
}

// The digests the purge takes from its own pass are those of the files as they stand: the old
// master (and CUSTOMER.OLD) as it was and the new master as written. (acctpurg_runs_test checks
// them too for every way through a long master with a short last record.)
TEST(PurgeTrail, TheDigestsAreThoseOfTheFilesAsTheyStand) {
  // Drops, X at the first, X after a drop; and a master the purge writes back as it stands.
  const struct {
    ByteString master;
    const char* answers;
  } cases[] = {{StoredMaster(5), "NYNYN"},
               {StoredMaster(5), "X"},
               {StoredMaster(5), "YX"},
               {RewrittenMaster({1, 2, 3, 4, 5}), "X"},
               {RewrittenMaster({1, 2, 3, 4, 5}), "NNYX"}};
  for (const auto& [stored, answers] : cases) {
    SCOPED_TRACE(answers);
    VirtualMachine vm;
    WriteBytes(vm.File("VELM.SYS"), SystemFileBytes());
    WriteBytes(vm.File("CUSTOMER.MAS"), stored);
    Purge(vm, answers);
    const TrailRead trail = Trail(vm);
    ASSERT_EQ(trail.lines.size(), 2u);
    const TrailJson& master = trail.lines[0]["files"].Items().at(0);
    const ByteString now = ReadBytes(vm.File("CUSTOMER.MAS"));
    ASSERT_EQ(ReadBytes(vm.File("CUSTOMER.OLD")), stored);
    EXPECT_EQ(master["before"]["sha256"].Str(), Sha256Hex(stored));
    EXPECT_EQ(master["before"]["size"].Int(), static_cast<std::int64_t>(stored.size()));
    EXPECT_EQ(master["after"]["sha256"].Str(), Sha256Hex(now));
    EXPECT_EQ(master["after"]["size"].Int(), static_cast<std::int64_t>(now.size()));
    EXPECT_EQ(trail.lines[0]["also"].Items().at(0)["after"]["sha256"].Str(), Sha256Hex(stored));
  }
}

// A digest handed to the swap is taken only for the very file it was taken of; a master put
// back under its name, a work file of another size or a file without a stamp is read whole.
enum class Handed { AsTaken, MasterReplaced, WorkOfAnotherSize, NoStamp };
Handed g_handed = Handed::AsTaken;
const std::string kNotTheDigest(64, 'f');

void SwapWithHandedDigests(Kit& kit) {
  ClaimBooksForRun(kit, "", "ACCTPURG");
  const ByteString kept = RewrittenMaster({1, 3});
  PendingWorkFile pending(kit.files, "CUSTOMER.ZZZ");
  std::unique_ptr<DosFile> work = kit.files.Open("CUSTOMER.ZZZ", OpenMode::New);
  work->WriteRecord(1, std::span(reinterpret_cast<const unsigned char*>(kept.data()), kept.size()));
  SwapRecord record{"", "ACCTPURG", "purge", TrailJson::Object()};
  FileDigest before{FileDigest::State::Read, 5 * 302, kNotTheDigest, ""};
  FileDigest after{FileDigest::State::Read, static_cast<std::int64_t>(kept.size()), kNotTheDigest, ""};
  if (g_handed == Handed::WorkOfAnotherSize) after.size += 302;
  record.before_known = KnownDigest{before, StampOf(kit.files, "CUSTOMER.MAS")};
  record.after_known = KnownDigest{after, StampOf(kit.files, "CUSTOMER.ZZZ")};
  if (g_handed == Handed::NoStamp) record.before_known->stamp.taken = record.after_known->stamp.taken = false;
  if (g_handed == Handed::MasterReplaced) {
    // Another file of the same length put in the master's place.
    const std::string host = *kit.files.HostPath("CUSTOMER.MAS");
    WriteBytes(host + ".new", RewrittenMaster({1, 2, 3, 4, 5}));
    std::rename((host + ".new").c_str(), host.c_str());
  }
  ReplacePlan plan;
  plan.file = "CUSTOMER.MAS";
  plan.work = "CUSTOMER.ZZZ";
  plan.backup = "CUSTOMER.OLD";
  plan.rule = BackupRule::ReplaceOld;
  plan.expected_length = static_cast<std::int64_t>(kept.size());
  kit.EndProgram(MarkedSwap(kit, pending, std::move(work), plan, record) == ReplaceResult::Done ? 0 : 1);
}

TEST(PurgeTrail, AHandedDigestIsTakenOnlyForTheFileItWasTakenOf) {
  for (const Handed h :
       {Handed::AsTaken, Handed::MasterReplaced, Handed::WorkOfAnotherSize, Handed::NoStamp}) {
    SCOPED_TRACE(static_cast<int>(h));
    VirtualMachine vm;
    LayOut(vm);
    g_handed = h;
    ASSERT_EQ(RunProgram(vm.machine, SwapWithHandedDigests), 0);
    const TrailRead trail = Trail(vm);
    const TrailJson& master = trail.lines.at(0)["files"].Items().at(0);
    const std::string old = Sha256Hex(ReadBytes(vm.File("CUSTOMER.OLD")));
    const std::string now = Sha256Hex(ReadBytes(vm.File("CUSTOMER.MAS")));
    const bool master_taken = h == Handed::AsTaken || h == Handed::WorkOfAnotherSize;
    const bool work_taken = h == Handed::AsTaken || h == Handed::MasterReplaced;
    EXPECT_EQ(master["before"]["sha256"].Str(), master_taken ? kNotTheDigest : old);
    EXPECT_EQ(master["after"]["sha256"].Str(), work_taken ? kNotTheDigest : now);
  }
}

// A trail that cannot be written: the purge is not made and the operator is told, unless the
// program was started with VELM_NO_TRAIL=1.
TEST(PurgeTrail, ATrailThatCannotBeWrittenStopsThePurgeUnlessTheOperatorSaysSo) {
  for (const bool without : {false, true}) {
    SCOPED_TRACE(without);
    FaultyMachine m;
    LayOut(m.vm);
    m.files.Inject({FileOp::Flush, 1, "AUDIT"});
    if (without) ::setenv("VELM_NO_TRAIL", "1", 1);
    m.vm.keys.Type("Y\rN\rY\rN\rN\rN\r");
    int code = -1;  // stays so while the program waits at its notice
    try {
      code = RunProgram(m.vm.machine, RunAcctpurg);
    } catch (const KeyScriptExhausted&) {
    }
    ::unsetenv("VELM_NO_TRAIL");
    EXPECT_TRUE(m.files.AllFired());
    EXPECT_FALSE(FileThere(m.vm.File("CUSTOMER.ZZZ")));
    if (without) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(ReadBytes(m.vm.File("CUSTOMER.MAS")), RewrittenMaster({1, 3, 4, 5}));
    } else {
      EXPECT_EQ(code, -1);
      EXPECT_EQ(m.vm.screen.RowText(7).find("The Change Could Not Be Written To The Audit Trail!!!"), 13u)
          << Dump(m.vm.screen);
      EXPECT_EQ(ReadBytes(m.vm.File("CUSTOMER.MAS")), StoredMaster(5));
      EXPECT_FALSE(FileThere(m.vm.File("CUSTOMER.OLD")));
    }
  }
}

TEST(PurgeTrail, AnAbandonedPurgeWritesNothing) {
  VirtualMachine vm;
  LayOut(vm);
  vm.keys.Type("Y\rY\r");
  vm.keys.Add(key::kEsc);
  EXPECT_EQ(RunProgram(vm.machine, RunAcctpurg), 0);
  EXPECT_FALSE(FileThere(vm.File("AUDIT.LOG")));
}

// Stopped dead at each host call that writes in turn, before it or just after it, the next start
// finds the master wholly old or wholly new, and the trail whole and saying which: no change is
// left open, and the state it records last is the master's.
TEST(PurgeTrail, AStopAtEveryCallLeavesTheTrailAndTheMasterAgreeing) {
  long calls = 0;
  {
    VirtualMachine vm;
    LayOut(vm);
    HostFaults faults(vm.calls);
    faults.Arm({.nth = 1'000'000, .entries = kHostCallsThatChange});
    Purge(vm, "NYNYN");
    calls = faults.Counted();
  }
  ASSERT_GT(calls, 10);
  for (long nth = 1; nth <= 2 * calls; ++nth) {
    SCOPED_TRACE(nth);
    VirtualMachine vm;
    LayOut(vm);
    // The run, in a process of its own that the stop ends as a kill would.
    ASSERT_NO_FATAL_FAILURE(RunStoppedInAChild(vm.calls, nth, [&] {
      vm.keys.Type("Y\rN\rY\rN\rY\rN\r");
      RunProgram(vm.machine, RunAcctpurg);
    }));
    const ByteString master = ReadBytes(vm.File("CUSTOMER.MAS"));
    ASSERT_TRUE(master == StoredMaster(5) || master == RewrittenMaster({1, 3, 5}));
    const TrailSettled settled = SettleOpenChange(vm.host_files, "", TrailWriter::For("UNPOST"));
    EXPECT_NE(settled.result, TrailSettled::Result::NotRead);
    if (settled.result == TrailSettled::Result::Settled) {
      EXPECT_NE(settled.outcome, TrailOutcome::Neither);
    }
    const TrailRead trail = Trail(vm);
    EXPECT_FALSE(VerifyChain(trail).broken);
    EXPECT_EQ(OpenChange(trail), nullptr);
    for (const RecordedState& r : LastRecordedStates(trail)) {
      if (r.state.file == "CUSTOMER.MAS") {
        EXPECT_EQ(r.state.after.sha256, Sha256Hex(master));
      }
    }
    if (master == RewrittenMaster({1, 3, 5})) {
      EXPECT_FALSE(LastRecordedStates(trail).empty()) << "a purge made is a purge recorded";
    }
  }
}

TEST(PurgeUndo, BringsBackTheRemovedCustomersByteForByte) {
  VirtualMachine vm;
  LayOut(vm);
  Purge(vm, "NYNYN");
  Said no;
  no.reply = "n";
  EXPECT_EQ(Undo(vm, no, false), 0);
  EXPECT_NE(no.All().find("  record 2  C-1002  Customer Number 2  Total Account "), std::string::npos)
      << no.All();
  EXPECT_NE(no.All().find("by " + ThisOperator().login + " on "), std::string::npos) << no.All();
  EXPECT_EQ(no.lines.back(), "Nothing has been changed.");
  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.MAS")), RewrittenMaster({1, 3, 5}));

  Said yes;
  EXPECT_EQ(Undo(vm, yes), 0) << yes.All();
  EXPECT_NE(yes.All().find("The customers the purge of "), std::string::npos) << yes.All();
  EXPECT_NE(yes.All().find(" removed are back in CUSTOMER.MAS; the master it wrote is kept as CUSTOMER.UND."),
            std::string::npos)
      << yes.All();
  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.MAS")), StoredMaster(5));
  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.UND")), RewrittenMaster({1, 3, 5}));
  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.OLD")), StoredMaster(5));
  EXPECT_FALSE(FileThere(vm.File("CUSTOMER.ZZZ")));
  const TrailRead trail = Trail(vm);
  ASSERT_EQ(trail.lines.size(), 4u);
  EXPECT_FALSE(VerifyChain(trail).broken);
  EXPECT_EQ(trail.lines[2]["change"].Str(), "undo-purge");
  EXPECT_EQ(trail.lines[2]["what"]["purge"].Str(), trail.lines[0].digest);
  EXPECT_EQ(trail.lines[2]["what"]["restored"].Items().size(), 2u);
  EXPECT_EQ(trail.lines[3]["outcome"].Str(), "done");

  Said again;
  EXPECT_EQ(Undo(vm, again), 1);
  EXPECT_NE(again.All().find("The Last Purge Has Been Undone Already"), std::string::npos) << again.All();
}

TEST(PurgeUndo, AfterASecondPurgeOnlyThatOneIsTakenBack) {
  VirtualMachine vm;
  LayOut(vm);
  Purge(vm, "NYNYN");
  Purge(vm, "YNN");  // customer 1 goes too
  Said said;
  EXPECT_EQ(Undo(vm, said), 0) << said.All();
  EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.MAS")), RewrittenMaster({1, 3, 5}));
  Said again;
  EXPECT_EQ(Undo(vm, again), 1);
  EXPECT_NE(again.All().find("Undone Already"), std::string::npos) << again.All();
}

// An undo stopped dead at any host call that writes leaves the purge undone or not; the next
// --undo takes it back in the first case and says it is undone in the second.
TEST(PurgeUndo, AnUndoStoppedDeadIsTakenUpByTheNext) {
  for (long nth = 1; nth <= 24; ++nth) {
    SCOPED_TRACE(nth);
    VirtualMachine vm;
    LayOut(vm);
    Purge(vm, "NYNYN");
    ASSERT_NO_FATAL_FAILURE(RunStoppedInAChild(vm.calls, nth, [&] {
      Said stopped;
      Undo(vm, stopped);
    }));
    const bool undone = ReadBytes(vm.File("CUSTOMER.MAS")) == StoredMaster(5);
    Said again;
    if (undone) {
      EXPECT_EQ(Undo(vm, again), 1);
      EXPECT_NE(again.All().find("Undone Already"), std::string::npos) << again.All();
      continue;
    }
    ASSERT_EQ(ReadBytes(vm.File("CUSTOMER.MAS")), RewrittenMaster({1, 3, 5}));
    EXPECT_EQ(Undo(vm, again), 0) << again.All();
    EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.MAS")), StoredMaster(5));
    Said third;
    EXPECT_EQ(Undo(vm, third), 1);
    EXPECT_NE(third.All().find("Undone Already"), std::string::npos) << third.All();
  }
}

TEST(PurgeUndo, RefusesWithItsReasonAndChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(VirtualMachine&)> then;
    const char* says;
  };
  const Case cases[] = {
      {"NoTrail", [](VirtualMachine& vm) { std::filesystem::remove(vm.File("AUDIT.LOG")); },
       "there is no audit trail"},
      {"OldChangedByHand",
       [](VirtualMachine& vm) { WriteBytes(vm.File("CUSTOMER.OLD"), StoredMaster(4)); },
       "CUSTOMER.OLD Is Not The Master The Purge Of "},
      {"MasterChangedByHand",
       [](VirtualMachine& vm) { WriteBytes(vm.File("CUSTOMER.MAS"), RewrittenMaster({1, 3})); },
       "The Master Is Not The One The Purge Of "},
      {"AfterAnUnposting",
       [](VirtualMachine& vm) {
         TrailTouch t{"CUSTOMER.MAS", false, DigestOfFile(vm.host_files, "CUSTOMER.MAS"), {}, 1, 302, "", ""};
         t.after = t.before;
         TrailChange change(vm.host_files, "", TrailWriter::For("UNPOST"), "unpost", TrailJson::Object(),
                            {t});
         change.Close(TrailOutcome::Done);
       },
       "UNPOST Has Changed The Master Since The Purge Of "},
      {"ChainBroken",
       [](VirtualMachine& vm) {
         ByteString t = ReadBytes(vm.File("AUDIT.LOG"));
         t.replace(t.find("\"kept\":3"), 8, "\"kept\":4");
         WriteBytes(vm.File("AUDIT.LOG"), t);
       },
       "the audit trail's chain breaks: line 1 has been changed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualMachine vm;
    LayOut(vm);
    Purge(vm, "NYNYN");
    c.then(vm);
    const ByteString master = ReadBytes(vm.File("CUSTOMER.MAS"));
    const ByteString trail = FileThere(vm.File("AUDIT.LOG")) ? ReadBytes(vm.File("AUDIT.LOG")) : "";
    Said said;
    EXPECT_EQ(Undo(vm, said), 1);
    EXPECT_NE(said.All().find(c.says), std::string::npos) << said.All();
    EXPECT_NE(said.All().find("Nothing has been changed."), std::string::npos);
    EXPECT_EQ(ReadBytes(vm.File("CUSTOMER.MAS")), master);
    EXPECT_EQ(FileThere(vm.File("AUDIT.LOG")) ? ReadBytes(vm.File("AUDIT.LOG")) : "", trail);
    EXPECT_FALSE(FileThere(vm.File("CUSTOMER.UND")));
  }
}

}  // namespace
}  // namespace velm::test
