// ACCTPURG and the names its swap needs beside the master: something the swap may not give up
// under one of them (a link, a folder, a file the host will not open) refuses before the warning,
// with the swap's own notice, so that no operator answers every customer for nothing; and the
// swap still looks again, for the folder may change while the operator answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "customer_fixture.h"
#include "support/faulty_files.h"
#include "support/other_user.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

const ByteString kPriorBackup = StoredMaster(6).substr(4 * kCustomerRecordLength);
constexpr char kMoveItAway[] = "Nothing Has Been Changed: Move It Away, Then Try Again.";

// The whole of a folder as the test sees it: each name with its bytes, a folder or a link's
// target; the claim and the audit trail left out.
std::map<std::string, std::string> Held(const fs::path& dir) {
  std::map<std::string, std::string> held;
  for (const std::string& name : Names(dir)) {
    const fs::path p = dir / name;
    const fs::file_status st = fs::symlink_status(p);
    if (fs::is_symlink(st)) {
      held[name] = "link to " + fs::read_symlink(p).string();
    } else if (fs::is_directory(st)) {
      held[name] = "folder";
    } else {
      held[name] = ReadBytes(p.string());
    }
  }
  return held;
}

// The column of the swap's refusal: centred for its first line, as far right as its longest allows.
int RefusalColumn(const std::string& name) {
  const std::string first = name + " Cannot Be Given Up!!!";
  return std::min(Kit::CentreColumn(static_cast<int>(first.size())),
                  TextScreen::kCols + 1 - static_cast<int>(std::string(kMoveItAway).size()));
}

// The swap's refusal as the screen shows it: the name, why, and what to do, then the key prompt.
std::string Refusal(const std::string& name, const std::string& why) {
  const std::vector<std::string> lines = {name + " Cannot Be Given Up!!!", why, kMoveItAway,
                                          "Key to CONTINUE ..."};
  const int col = RefusalColumn(name);
  std::vector<Placed> placed;
  for (std::size_t i = 0; i < lines.size(); ++i) placed.push_back({7 + static_cast<int>(i), col, lines[i]});
  return LaidOut(placed);
}

// The keys of an ordinary run over four customers: Y at the warning, the second one dropped.
void AnswerEveryCustomer(VirtualMachine& vm) {
  for (const Key k : {Key('Y'), Key(key::kEnter), Key(key::kEnter), Key('Y'), Key(key::kEnter),
                      Key(key::kEnter), Key(key::kEnter)}) {
    vm.keys.Add(k);
  }
}

enum class InTheWay { Link, Folder, Unopenable, BackupFolder };

struct NameCase {
  const char* name;
  InTheWay what;
  const char* at;  // the name taken
  const char* why;  // the reason line of the notice
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// Lays out four customers, an earlier backup and what stands in the way.
void Plant(VirtualMachine& vm, const NameCase& c, const fs::path& elsewhere) {
  WriteBytes(vm.File("VELM.SYS"), SystemFileBytes());
  WriteBytes(vm.File("CUSTOMER.MAS"), StoredMaster(4));
  if (c.what != InTheWay::BackupFolder) WriteBytes(vm.File("CUSTOMER.OLD"), kPriorBackup);
  const std::string at = vm.File(c.at);
  switch (c.what) {
    case InTheWay::Link: {
      // Planted by the second user where there is one, as a company's folder meets it.
      const std::string target = (elsewhere / "planted").string();
      WriteBytes(target, "not the books");
      const auto plant = [&] {
        if (::symlink(target.c_str(), at.c_str()) != 0) ::_exit(1);
      };
      if (RunningAsRoot()) {
        ASSERT_TRUE(AsOtherUser(vm.dir.path(), plant));
      } else {
        ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0);
      }
      break;
    }
    case InTheWay::Folder:
    case InTheWay::BackupFolder: fs::create_directory(at); break;
    case InTheWay::Unopenable:
      WriteBytes(at, "a file the host will not open");
      FailOpens(vm, std::string("/") + c.at, EIO);
      break;
  }
}

class EarlyRefusal : public ::testing::TestWithParam<NameCase> {};

TEST_P(EarlyRefusal, ComesBeforeTheWarningAndChangesNothing) {
  const NameCase& c = GetParam();
  ScratchDir elsewhere;
  {
    // The notice stands in place of the warning, and waits for a key.
    VirtualMachine vm;
    Plant(vm, c, elsewhere.path());
    bool waits = false;
    try {
      RunProgram(vm.machine, RunAcctpurg);
    } catch (const KeyScriptExhausted&) {
      waits = true;
    }
    ASSERT_TRUE(waits) << Dump(vm.screen);
    EXPECT_EQ(Dump(vm.screen), Refusal(c.at, c.why));
    const std::string first = std::string(c.at) + " Cannot Be Given Up!!!";
    EXPECT_TRUE(CellsAre(vm.screen, 7, RefusalColumn(c.at), first, 14, 1));
  }
  {
    // The keys of a whole run: the notice takes one, and no customer is asked about.
    VirtualMachine vm;
    Plant(vm, c, elsewhere.path());
    const auto before = Held(vm.dir.path());
    AnswerEveryCustomer(vm);
    EXPECT_EQ(RunProgram(vm.machine, RunAcctpurg), 1);
    EXPECT_EQ(vm.keys.Taken(), 1u);
    EXPECT_TRUE(ScreenIsBlank(vm.screen));
    EXPECT_EQ(Held(vm.dir.path()), before) << "the books are as they were";
    if (c.what == InTheWay::Link) {
      EXPECT_EQ(ReadBytes((elsewhere.path() / "planted").string()), "not the books") << "written through";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Names, EarlyRefusal,
    ::testing::Values(
        NameCase{"aside_name_is_a_link", InTheWay::Link, "CUSTOMER.$OL",
                 "It is a symbolic link, which is not followed."},
        NameCase{"aside_name_is_a_folder", InTheWay::Folder, "CUSTOMER.$OL", "Is a directory."},
        NameCase{"aside_name_is_a_file_the_host_will_not_open", InTheWay::Unopenable, "CUSTOMER.$OL",
                 "Input/output error."},
        NameCase{"backup_is_a_folder", InTheWay::BackupFolder, "CUSTOMER.OLD", "Is a directory."}),
    [](const auto& p) { return std::string(p.param.name); });

// A folder put under CUSTOMER.$OL once the review has begun: the swap finds it and refuses with
// the same notice, after the last answer, the books as they were.
TEST(LateRefusal, ANameTakenDuringTheReviewStillStopsTheSwap) {
  FaultyMachine m;
  VirtualMachine& vm = m.vm;
  LayOutFourCustomers(vm, kPriorBackup);
  const auto before = Held(vm.dir.path());
  bool planted = false;
  m.files.Watch([&](FileOp) {
    // After the first customer's answer.
    if (!planted && vm.keys.Taken() >= 3) planted = fs::create_directory(vm.File("CUSTOMER.$OL"));
  });
  AnswerEveryCustomer(vm);
  bool waits = false;
  try {
    RunProgram(vm.machine, RunAcctpurg);
  } catch (const KeyScriptExhausted&) {
    waits = true;
  }
  ASSERT_TRUE(planted);
  ASSERT_TRUE(waits) << Dump(vm.screen);
  EXPECT_EQ(vm.keys.Taken(), 7u) << "every customer was answered";
  EXPECT_EQ(Dump(vm.screen), Refusal("CUSTOMER.$OL", "Is a directory."));
  auto after = Held(vm.dir.path());
  EXPECT_EQ(after["CUSTOMER.$OL"], "folder");
  after.erase("CUSTOMER.$OL");
  EXPECT_EQ(after, before) << "the books are as they were";
}

}  // namespace
}  // namespace velm::test
