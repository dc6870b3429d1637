// An unposting in the audit trail, stopped dead before or just after each host call that writes:
// the next start of UNPOST leaves the books wholly before or wholly unposted, and the trail whole,
// with no change left open and every file as the trail last recorded it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "datafiles/audit_trail.h"
#include "support/faulty_files.h"
#include "support/host_faults.h"
#include "unpost_fixture.h"

namespace velm::test {
namespace {

void UnpostRecord3(ScriptedKeys& keys) {
  keys.Type("jan");
  for (Key k : {key::kEnter, Key('3'), key::kEnter, Key('Y'), key::kEnter, key::kEsc}) keys.Add(k);
}

TEST(UnpostingTrail, AStopAtEveryWriteLeavesTheBooksAndTheTrailAgreeing) {
  long calls = 0;
  {
    VirtualMachine vm;
    LayOutCompany(vm, CompanyFiles{});
    HostFaults faults(vm.calls);
    faults.Arm({.nth = 1'000'000, .entries = kHostCallsThatChange});
    UnpostRecord3(vm.keys);
    EXPECT_EQ(RunUnpostOn(vm.machine), 0);
    calls = faults.Counted();
    EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
  }
  ASSERT_GT(calls, 10);
  for (long nth = 1; nth <= 2 * calls; ++nth) {
    SCOPED_TRACE(nth);
    VirtualMachine vm;
    LayOutCompany(vm, CompanyFiles{});
    ASSERT_NO_FATAL_FAILURE(RunStoppedInAChild(vm.calls, nth, [&] {
      UnpostRecord3(vm.keys);
      RunUnpostOn(vm.machine);
    }));

    // The next start: whatever it tells is acknowledged, and ESC leaves at the chooser.
    for (int i = 0; i < 4; ++i) vm.keys.Add(key::kEsc);
    RunUnpostOn(vm.machine);
    const auto now = CompanyNow(vm);
    EXPECT_TRUE(now == CompanyOf(CompanyFiles{}) || now == CompanyWithRecord3Unposted());
    EXPECT_FALSE(FileThere(vm.File("DATA/UNPOST.JNL")));
    const TrailRead trail = ReadTrail(vm.host_files, "DATA\\AUDIT.LOG");
    EXPECT_FALSE(VerifyChain(trail).broken);
    EXPECT_EQ(OpenChange(trail), nullptr);
    for (const RecordedState& r : LastRecordedStates(trail)) {
      EXPECT_EQ(StateHolds(vm.host_files, "DATA\\", r.state), true) << r.state.file;
    }
    if (now == CompanyWithRecord3Unposted()) {
      EXPECT_EQ(LastRecordedStates(trail).size(), 4u) << "an unposting made is an unposting recorded";
    }
  }
}

// The unposting is made but its end cannot be written: the operator is told, and the change is
// recorded as done once (by the next start, from the records' digests, where the end is not there).
TEST(UnpostingTrail, AnEndThatCannotBeWrittenIsToldAndTheNextStartRecordsIt) {
  FaultyMachine m;
  LayOutCompany(m.vm, CompanyFiles{});
  m.files.Inject({FileOp::Flush, 2, "AUDIT"});
  m.vm.keys.Type("jan");
  for (Key k : {key::kEnter, Key('3'), key::kEnter, Key('Y'), key::kEnter}) m.vm.keys.Add(k);
  EXPECT_EQ(RunUnpostOn(m.vm.machine), std::nullopt) << "it waits at its notice";
  EXPECT_TRUE(m.files.AllFired());
  EXPECT_NE(
      m.vm.screen.RowText(7).find("The Unposting Is Done, But The Audit Trail Could Not Record Its End!!!"),
      std::string::npos)
      << Dump(m.vm.screen);
  EXPECT_EQ(CompanyNow(m.vm), CompanyWithRecord3Unposted());

  // The next start, on the disk as it is.
  VirtualMachine& vm = m.vm;
  ScriptedKeys next;
  next.Add(key::kEsc);
  next.Add(key::kEsc);
  Machine again{vm.errors, vm.screen, next, vm.host_files, vm.host_claims};
  RunUnpostOn(again);
  // The end's bytes may have reached the disk for all the flush said: either way the change
  // ends recorded as done, once.
  const TrailRead trail = ReadTrail(vm.host_files, "DATA\\AUDIT.LOG");
  EXPECT_FALSE(VerifyChain(trail).broken);
  EXPECT_EQ(OpenChange(trail), nullptr);
  ASSERT_EQ(trail.lines.size(), 2u);
  EXPECT_EQ(trail.lines[1]["outcome"].Str(), "done");
  for (const RecordedState& r : LastRecordedStates(trail)) {
    EXPECT_EQ(StateHolds(vm.host_files, "DATA\\", r.state), true) << r.state.file;
  }
}

}  // namespace
}  // namespace velm::test
