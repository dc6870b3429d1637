// UPGVELM and the claim on the books: every write of the books (the swap of each step, the
// system file's included) made inside a change it marked, so that a tool reading the books
// meanwhile sees each file before or after its conversion, never between.
#include <gtest/gtest.h>
#include <fcntl.h>

#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>

#include "console/runner.h"
#include "datafiles/system_file.h"
#include "platform/books_claim.h"
#include "support/change_watch.h"
#include "support/virtual_machine.h"
#include "tools/old_sample_company.h"
#include "tools/sample_company.h"
#include "upgvelm/upgvelm.h"
#include "upgvelm_fixture.h"

namespace velm::test {
namespace {

TEST(UpgvelmClaim, WritesTheBooksOnlyInsideAMarkedChange) {
  VirtualMachine vm;
  std::string error;
  ASSERT_TRUE(sample::WriteCompany(vm.dir.path().string(), sample::OldCompany(), error)) << error;
  ChangeWatch watch;
  HostDosFiles files(vm.errors, vm.dir.path().string(), {}, watch.calls);
  HostBooksClaims claims(files);
  Machine machine{vm.errors, vm.screen, vm.keys, files, claims};
  OptionOneOverTheOldCompany(vm.keys, "jan");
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

std::map<std::string, ByteString> Everything(const std::filesystem::path& dir) {
  std::map<std::string, ByteString> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().string()] = ReadBytes(e.path().string());
  }
  return files;
}

std::optional<int> RunToEnd(Machine& machine) {
  try {
    return RunProgram(machine, RunUpgvelm);
  } catch (const KeyScriptExhausted&) {
    return std::nullopt;
  }
}

// A swap the host will not let it mark in progress (the lock refused) is not made: the file
// stays as it was, and its work file goes.
TEST(UpgvelmClaim, NoFileIsSwappedInWhenTheSwapCannotBeMarked) {
  VirtualMachine vm;
  std::string error;
  ASSERT_TRUE(sample::WriteCompany(vm.dir.path().string(), sample::OldCompany(), error)) << error;
  const std::map<std::string, ByteString> before = Everything(vm.dir.path());
  ChangeWatch watch;
  const auto watched_lock = watch.calls.lock;
  // The claim's own lock of the change byte goes through; every later one (a change's) fails.
  watch.calls.lock = [watched_lock, claims = 0](int fd, int cmd, struct flock* lk) mutable {
    if (cmd == F_OFD_SETLK && lk->l_type == F_WRLCK && lk->l_start == 1 && claims++ > 0) {
      errno = ENOLCK;
      return -1;
    }
    return watched_lock(fd, cmd, lk);
  };
  HostDosFiles files(vm.errors, vm.dir.path().string(), {}, watch.calls);
  HostBooksClaims claims(files);
  Machine machine{vm.errors, vm.screen, vm.keys, files, claims};
  vm.keys.Type("1");
  vm.keys.Add(key::kEnter);
  RunToEnd(machine);  // stopped at the refusal of the first swap
  std::map<std::string, ByteString> after = Everything(vm.dir.path());
  after.erase(vm.File("DATA/VELM.LCK"));
  EXPECT_EQ(after, before);
  EXPECT_TRUE(watch.unmarked.empty()) << ::testing::PrintToString(watch.unmarked);
}

TEST(UpgvelmClaim, BooksInUseAreToldBeforeTheSystemFileIsConverted) {
  VirtualMachine vm;
  std::string error;
  ASSERT_TRUE(sample::WriteCompany(vm.dir.path().string(), sample::OldCompany(), error)) << error;
  const BooksClaim holder = BooksClaim::ForRun(vm.File("DATA"), "ACCTPURG");
  const auto before = Everything(vm.dir.path());
  vm.keys.Add(key::kEnter);
  EXPECT_EQ(RunToEnd(vm.machine), 1) << Dump(vm.screen);
  EXPECT_EQ(vm.keys.Remaining(), 0u);
  EXPECT_EQ(Everything(vm.dir.path()), before);  // VELM.SYS still the old one, no VELMSYS.OLD
}

TEST(UpgvelmClaim, ADataPathThatNamesNoFolderClaimsTheFolderOfTheSystemFile) {
  for (const char* data_path : {"C:\\AR\\", "NOWHERE\\"}) {
    SCOPED_TRACE(data_path);
    VirtualMachine vm;
    std::string error;
    ASSERT_TRUE(sample::WriteCompany(vm.dir.path().string(), sample::OldCompany(), error)) << error;
    ByteString sys = ReadBytes(vm.File("VELM.SYS"));
    std::string field = data_path;
    field.resize(20, ' ');
    sys.replace(129, 20, field);  // the old layout's DataPath
    WriteBytes(vm.File("VELM.SYS"), sys);
    {
      // Another UPGVELM in the same folder holds it: this one changes nothing.
      const BooksClaim holder = BooksClaim::ForRun(vm.dir.path().string(), "UPGVELM");
      const auto before = Everything(vm.dir.path());
      vm.keys.Add(key::kEnter);
      EXPECT_EQ(RunToEnd(vm.machine), 1) << Dump(vm.screen);
      EXPECT_EQ(Everything(vm.dir.path()), before);
    }
    // Alone, it converts the system file under its claim of that folder.
    vm.keys.Type("0");
    vm.keys.Add(key::kEnter);
    EXPECT_EQ(RunToEnd(vm.machine), 0) << Dump(vm.screen);
    EXPECT_EQ(ReadBytes(vm.File("VELM.SYS")).size(), kSystemRecordLength);
    EXPECT_TRUE(FileThere(vm.File("VELM.LCK")));
  }
}

}  // namespace
}  // namespace velm::test
