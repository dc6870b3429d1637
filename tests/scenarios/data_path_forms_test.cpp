// A data path without its last backslash (DATA): the files are DATACUST.MAS, DATASUMM.CAT,
// DATATRAN.CAT and DATAJAN.TRN in the company's own folder, as DOS cut their names; UNPOST and
// ACCTPURG work on them there and claim that folder for their run.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "platform/books_claim.h"
#include "platform/dos_names.h"
#include "support/virtual_machine.h"
#include "unpost/unpost.h"
#include "unpost/unpost_company.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

const char* const kCutNames[] = {"DATACUST.MAS", "DATASUMM.CAT", "DATATRAN.CAT", "DATAJAN.TRN"};

void LayOutWithoutTheLastBackslash(VirtualMachine& vm) {
  CompanyFiles files;
  files.system = SystemFileBytes("DATA");
  WriteBytes(vm.File("VELM.SYS"), files.system);
  const std::vector<std::optional<ByteString>> contents = CompanyOf(files);
  for (std::size_t i = 0; i < contents.size(); ++i) WriteBytes(vm.File(kCutNames[i]), *contents[i]);
}

std::vector<std::optional<ByteString>> Now(const VirtualMachine& vm) {
  std::vector<std::optional<ByteString>> now;
  for (const char* name : kCutNames) now.push_back(ReadBytes(vm.File(name)));
  return now;
}

std::optional<int> RunToEnd(Machine& machine, MainLine program) {
  try {
    return RunProgram(machine, program);
  } catch (const KeyScriptExhausted&) {
    return std::nullopt;
  }
}

TEST(DataPathForms, UnpostChangesTheFilesUnderTheirCutNames) {
  VirtualMachine vm;
  LayOutWithoutTheLastBackslash(vm);
  vm.keys.Type("jan");
  for (Key k : {key::kEnter, Key('3'), key::kEnter, Key('Y'), key::kEnter}) vm.keys.Add(k);
  RunToEnd(vm.machine, RunUnpost);
  EXPECT_EQ(Now(vm), CompanyWithRecord3Unposted()) << Dump(vm.screen);
  for (const std::string& name : Names(vm.dir.path())) {
    EXPECT_EQ(CutToDosName(name), name) << "made under a name DOS could not hold";
  }
  EXPECT_TRUE(FileThere(vm.File("VELM.LCK"))) << "the run claimed the company's folder";
}

// Books held by another program in the folder where the files are: neither program goes on.
TEST(DataPathForms, TheClaimIsOnTheFolderTheFilesAreIn) {
  for (const MainLine program : {MainLine(RunUnpost), MainLine(RunAcctpurg)}) {
    VirtualMachine vm;
    LayOutWithoutTheLastBackslash(vm);
    const BooksClaim holder = BooksClaim::ForRun(vm.dir.path().string(), "UPGVELM");
    ASSERT_EQ(holder.State(), ClaimState::Held);
    vm.keys.Add(key::kEnter);
    EXPECT_EQ(RunToEnd(vm.machine, program), 1) << Dump(vm.screen);
    EXPECT_EQ(Now(vm), CompanyOf(CompanyFiles{}));
  }
}

// The folder's own VELM.SYS and VELM.LCK tell books there, whatever the data files' names start
// with: a company whose DATA files are not there yet is still claimed where they would be (it
// used to look for DATAVELM.SYS and DATAVELM.LCK, and went on unclaimed beside a holder).
TEST(DataPathForms, AFolderItsVelmSysAndLockFileStandInIsClaimedBeforeItsFilesAreLookedFor) {
  VirtualMachine vm;
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes("DATA"));
  const BooksClaim holder = BooksClaim::ForRun(vm.dir.path().string(), "UPGVELM");
  ASSERT_EQ(holder.State(), ClaimState::Held);
  EXPECT_EQ(RunToEnd(vm.machine, RunUnpost), std::nullopt);  // at the notice's key wait
  EXPECT_NE(Dump(vm.screen).find("In Use By UPGVELM"), std::string::npos) << Dump(vm.screen);
}

}  // namespace
}  // namespace velm::test
