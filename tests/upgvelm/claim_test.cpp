// UPGVELM and the claim on the books: every write of the books (the swap of each step, the
// system file's included) made inside a change it marked, so that a tool reading the books
// meanwhile sees each file before or after its conversion, never between.
#include <gtest/gtest.h>

#include <optional>

#include "console/runner.h"
#include "support/change_watch.h"
#include "support/virtual_machine.h"
#include "tools/old_sample_company.h"
#include "tools/sample_company.h"
#include "upgvelm/upgvelm.h"

namespace velm::test {
namespace {

TEST(UpgvelmClaim, WritesTheBooksOnlyInsideAMarkedChange) {
  VirtualMachine vm;
  std::string error;
  ASSERT_TRUE(sample::WriteCompany(vm.dir.path().string(), sample::OldCompany(), error)) << error;
  ChangeWatch watch;
  HostDosFiles files(vm.errors, vm.dir.path().string(), {}, watch.calls);
  Machine machine{vm.errors, vm.screen, vm.keys, files};
  for (const char* line : {"1", "jan", "feb"}) {
    vm.keys.Type(line);
    vm.keys.Add(key::kEnter);
  }
  vm.keys.Add(key::kEsc);
  vm.keys.Type("0");
  vm.keys.Add(key::kEnter);
  std::optional<int> exit_code;
  try {
    exit_code = RunProgram(machine, RunUpgvelm);
  } catch (const KeyScriptExhausted&) {
  }
  EXPECT_EQ(exit_code, 0) << Dump(vm.screen);
  for (const auto& f : sample::OldCompanyConverted()) {
    EXPECT_EQ(ReadBytes(vm.File(f.path)), f.bytes) << f.path;
  }
  EXPECT_TRUE(watch.unmarked.empty()) << ::testing::PrintToString(watch.unmarked);
  // The claim, VELM.SYS, the master, the two category files, VELM.SUM, and each of JAN and FEB
  // with its .BSM.
  EXPECT_EQ(watch.changes, 1 + 5 + 4);
}

}  // namespace
}  // namespace velm::test
