// ACCTPURG over masters as the package writes them (Filler spaces), long enough that runs of
// kept customers are copied from the master whole: the new master is byte for byte what
// writing each kept customer gives, whether the kernel copies a run or the file layer does, and
// a copy that fails abandons the pass with the master as it was.
#include <cerrno>
#include <functional>
#include <set>

#include <gtest/gtest.h>

#include "acctpurg/acctpurg.h"
#include "console/runner.h"
#include "customer_fixture.h"
#include "platform/forwarding_files.h"
#include "datafiles/audit_trail.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

constexpr int kWhole = 700;                      // whole records, then part of one more
constexpr std::size_t kPartial = 200;            // bytes of customer 701
const std::set<int> kOwnFillers = {300, 301, 650};  // records whose Filler is not spaces

ByteString Master() {
  ByteString m;
  for (int i = 1; i <= kWhole; ++i) m += kOwnFillers.count(i) ? StoredCustomer(i) : RewrittenCustomer(i);
  return m + RewrittenCustomer(kWhole + 1).substr(0, kPartial);
}

// Customer n as the new master must hold it: its bytes, Filler spaces; the partial one filled
// out with what a missing record reads as.
ByteString Kept(int n) {
  if (n <= kWhole) return RewrittenCustomer(n);
  CustomerBytes b = BlankCustomerBytes();
  const ByteString part = RewrittenCustomer(n).substr(0, kPartial);
  std::copy(part.begin(), part.end(), b.begin());
  return ToBytes(b);
}

enum class Answer { Keep, Drop, KeepRest };

struct Pattern {
  const char* name;
  std::function<Answer(int)> answer;  // for customer n
};

const Pattern kPatterns[] = {
    {"x_at_the_first", [](int) { return Answer::KeepRest; }},
    {"x_after_dropping_the_first", [](int n) { return n == 1 ? Answer::Drop : Answer::KeepRest; }},
    {"long_runs_between_two_drops", [](int n) { return n == 250 || n == 600 ? Answer::Drop : Answer::Keep; }},
    {"every_tenth_dropped", [](int n) { return n % 10 == 0 ? Answer::Drop : Answer::Keep; }},
    {"none_dropped", [](int) { return Answer::Keep; }},
};

// A machine whose file layer makes its system calls through a table the test changes.
struct CopyMachine {
  HostCalls calls = RealHostCalls();
  ForwardingDosFiles files;
  VirtualMachine vm{files};
  HostDosFiles host{vm.errors, vm.dir.path().string(), {}, calls};
  int kernel_copies = 0;

  explicit CopyMachine(int error = 0) {
    files.Forward(host);
    const HostCalls& real = RealHostCalls();
    calls.copy_file_range = [this, error, &real](int in, off_t* in_at, int out, off_t* out_at, std::size_t n,
                                                 unsigned flags) -> ssize_t {
      ++kernel_copies;
      if (error != 0) return errno = error, -1;
      return real.copy_file_range(in, in_at, out, out_at, n, flags);
    };
    WriteBytes(vm.File("VELM.SYS"), SystemFileBytes());
    WriteBytes(vm.File("CUSTOMER.MAS"), Master());
  }

  // Scripts the answers and returns the new master the pattern makes.
  ByteString Script(const Pattern& p) {
    vm.keys.Add('Y');
    vm.keys.Add(key::kEnter);
    ByteString kept;
    bool rest = false;
    for (int n = 1; n <= kWhole + 1; ++n) {
      const Answer a = rest ? Answer::Keep : p.answer(n);
      if (!rest) {
        if (a == Answer::Drop) vm.keys.Add('Y');
        if (a == Answer::KeepRest) vm.keys.Add('X');
        vm.keys.Add(key::kEnter);
      }
      if (a != Answer::Drop) kept += Kept(n);
      rest = rest || a == Answer::KeepRest;
    }
    return kept;
  }
};

::testing::AssertionResult SameBytes(const ByteString& actual, const ByteString& expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  const auto at =
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first - actual.begin();
  return ::testing::AssertionFailure() << actual.size() << " bytes instead of " << expected.size()
                                       << "; first difference in record " << at / kCustomerRecordLength + 1
                                       << " at byte " << at % kCustomerRecordLength;
}

struct RunCase {
  Pattern pattern;
  int refusal;  // what the kernel's copy answers: 0 (it copies) or an error that refuses it
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.pattern.name << "/" << c.refusal; }

class RunsTest : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunsTest, TheNewMasterHoldsTheKeptCustomersByteForByte) {
  const RunCase& c = GetParam();
  CopyMachine m(c.refusal);
  const ByteString expected = m.Script(c.pattern);
  EXPECT_EQ(RunProgram(m.vm.machine, RunAcctpurg), 0);
  EXPECT_EQ(m.vm.keys.Remaining(), 0u);
  EXPECT_TRUE(SameBytes(ReadBytes(m.vm.File("CUSTOMER.MAS")), expected));
  EXPECT_TRUE(SameBytes(ReadBytes(m.vm.File("CUSTOMER.OLD")), Master()));
  EXPECT_FALSE(FileThere(m.vm.File("CUSTOMER.ZZZ")));
  // The trail's digests, taken from the pass's own bytes, are those of the files.
  const TrailRead trail = ReadTrail(m.vm.host_files, "AUDIT.LOG");
  ASSERT_FALSE(trail.lines.empty());
  const TrailJson& master = trail.lines[0]["files"].Items().at(0);
  EXPECT_EQ(master["before"]["sha256"].Str(), Sha256Hex(Master()));
  EXPECT_EQ(master["after"]["sha256"].Str(), Sha256Hex(expected));
  // Only a long run at the same place within a page in both files goes to the kernel: one
  // before any customer was dropped.
  const bool aligned_long_run = std::string_view(c.pattern.name) != "x_after_dropping_the_first" &&
                                std::string_view(c.pattern.name) != "every_tenth_dropped";
  EXPECT_EQ(m.kernel_copies > 0, aligned_long_run);
}

std::vector<RunCase> AllRunCases() {
  std::vector<RunCase> cases;
  for (const Pattern& p : kPatterns) {
    for (const int refusal : {0, ENOSYS, EXDEV}) cases.push_back({p, refusal});
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Patterns, RunsTest, ::testing::ValuesIn(AllRunCases()), [](const auto& p) {
  const int refusal = p.param.refusal;
  return std::string(p.param.pattern.name) + (refusal == 0 ? "" : refusal == ENOSYS ? "_ENOSYS" : "_EXDEV");
});

// A disk error in the kernel's copy is told, and the pass is abandoned: the master and the
// backup stay as they were, and no work file is left.
TEST(RunsFail, AnErrorOfTheCopyAbandonsThePass) {
  for (const Pattern& p : {kPatterns[0], kPatterns[2]}) {
    SCOPED_TRACE(p.name);
    CopyMachine m(EIO);
    WriteBytes(m.vm.File("CUSTOMER.OLD"), "an earlier backup");
    m.Script(p);
    const bool waits = WaitsForAKey(m.vm.machine);
    if (p.answer(2) == Answer::KeepRest) {  // every answer was taken before the copy
      ASSERT_TRUE(waits);
      const std::string notice = "The New Customer File Could Not Be Written!!!";
      EXPECT_TRUE(CellsAre(m.vm.screen, 7, Kit::CentreColumn(static_cast<int>(notice.size())), notice, 14, 1))
          << Dump(m.vm.screen);
    }
    EXPECT_GT(m.kernel_copies, 0);
    EXPECT_TRUE(SameBytes(ReadBytes(m.vm.File("CUSTOMER.MAS")), Master()));
    EXPECT_EQ(ReadBytes(m.vm.File("CUSTOMER.OLD")), "an earlier backup");
    EXPECT_FALSE(FileThere(m.vm.File("CUSTOMER.ZZZ")));
  }
}

}  // namespace
}  // namespace velm::test
