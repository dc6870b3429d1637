// Two operators on one company, each in a terminal of their own: the second program is refused
// with a notice that names the first and changes nothing, however it names the company's data
// folder; a first program killed outright leaves no claim behind; and velm-export runs at once
// beside an idle UNPOST, but waits for a change in progress and then shows it wholly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "e2e_support.h"
#include "support/case_names.h"
#include "platform/books_claim.h"
#include "tools/old_sample_company.h"
#include "unpost/unpost_company.h"

namespace velm::e2e {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Every file below the folder with its bytes, the claim's own file included.
Files Everything(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (!e.is_regular_file()) continue;
    files[fs::relative(e.path(), dir).generic_string()] = test::ReadBytes(e.path().string());
  }
  return files;
}

struct Program {
  const char* name;
  const char* path;
  // What it shows once it has claimed the books and waits for the operator.
  int row, col;
  const char* ready;
  // Whether it stands there (or at a later question, as UPGVELM at its menu).
  bool Ready(const PtyProgram& p) const {
    if (p.Text(row, col, static_cast<int>(std::string_view(ready).size())) == ready) return true;
    return path == std::string_view(kUpgvelm) &&
           (p.Text(14, 28, 9) == "Command: " || p.Text(2, 10, 21) == "ENTER to CONTINUE ...");
  }
};

const char kChooserQuestion[] = "Name of Transaction Data File (ENTER for Directory): ";
const Program kUnpostProgram{"UNPOST", kUnpost, 7, 5, kChooserQuestion};
const Program kAcctpurgProgram{"ACCTPURG", kAcctpurg, 10, 14, "want to do this (Y or N): "};
// At its menu once VELM.SYS is converted, or at the notice that it was converted before.
const Program kUpgvelmProgram{"UPGVELM", kUpgvelm, 14, 28, "Command: "};

// How the second operator's program reaches the company's data folder.
enum class Way { SameFolder, SpeltOtherwise, DriveLetter, SymbolicLink };

struct Pair {
  const char* name;
  Program first, second;
  bool old_company;  // laid out as before 3.00 (for two UPGVELMs)
  Way way;
};
VELM_CASES_PRINT_THEIR_NAMES(Pair)

// Where the second program starts, and with what: the same package folder, another one (the
// folder above) whose VELM.SYS names the data folder in other letters or by a drive letter, or
// a symbolic link to the package folder.
struct SecondStart {
  std::string dir;
  std::vector<std::string> env;
};

SecondStart PrepareSecond(const fs::path& root, const fs::path& company, Way way, bool old_company) {
  // A second package folder, above the company's, with a system file of the same layout.
  const auto other_package = [&](const std::string& data_path) {
    const fs::path& other = root;
    std::string sys = test::ReadBytes((company / "VELM.SYS").string());
    const std::size_t at = old_company ? 129 : 152;  // DataPath, 20 characters
    std::string field = data_path;
    field.resize(20, ' ');
    sys.replace(at, 20, field);
    test::WriteBytes((other / "VELM.SYS").string(), sys);
    return other.string();
  };
  switch (way) {
    case Way::SameFolder: return {company.string(), {}};
    case Way::SpeltOtherwise: return {other_package("COMPANY\\data\\"), {}};
    case Way::DriveLetter: return {other_package("x:\\Data\\"), {"VELM_DRIVE_X=" + company.string()}};
    case Way::SymbolicLink:
      fs::create_directory_symlink(company, root / "link");
      return {(root / "link").string(), {}};
  }
  return {};
}

std::string InUseNotice(const Program& holder, pid_t pid) {
  return std::string("The Books Are In Use By ") + holder.name + " (Process " + std::to_string(pid) + ").";
}

// The text of a row without the blanks around it.
std::string Trimmed(const PtyProgram& p, int row) {
  std::string text = p.RowText(row);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

class SecondProgram : public ::testing::TestWithParam<Pair> {};

TEST_P(SecondProgram, IsRefusedWithTheNoticeAndChangesNothing) {
  const Pair& pair = GetParam();
  test::ScratchDir root;
  const fs::path company = root.path() / "company";
  if (pair.old_company) {
    std::string error;
    ASSERT_TRUE(sample::WriteCompany(company.string(), sample::OldCompany(), error)) << error;
  } else {
    test::LayOutCompany(company, test::CompanyFiles{});
  }
  const SecondStart start = PrepareSecond(root.path(), company, pair.way, pair.old_company);

  PtyProgram first({.program = pair.first.path, .dir = company.string()});
  ASSERT_TRUE(first.WaitUntil([&] { return pair.first.Ready(first); })) << first.Dump();
  const Files before = Everything(root.path());
  ASSERT_TRUE(before.count("company/DATA/VELM.LCK")) << "no claim made";

  PtyProgram second({.program = pair.second.path, .dir = start.dir, .env = start.env});
  ASSERT_TRUE(second.WaitUntil([&] { return Trimmed(second, 9) == "Key to CONTINUE ..."; })) << second.Dump();
  EXPECT_EQ(Trimmed(second, 7), InUseNotice(pair.first, first.Pid())) << second.Dump();
  EXPECT_EQ(Trimmed(second, 8), "Nothing Has Been Changed.") << second.Dump();
  EXPECT_TRUE(second.WaitUntil([&] { return second.Bells() == 1; })) << second.Bells();
  second.Send(" ");
  EXPECT_EQ(second.WaitForExit(), 1);
  EXPECT_TRUE(Restored(second));
  EXPECT_EQ(Everything(root.path()), before);

  // The first goes on as if nothing had happened, and lets go of the books when it ends.
  first.Send("\x1b");
  EXPECT_EQ(first.WaitForExit(), 0);
  PtyProgram after({.program = pair.second.path, .dir = start.dir, .env = start.env});
  EXPECT_TRUE(after.WaitUntil([&] { return pair.second.Ready(after); })) << after.Dump();
}

std::vector<Pair> Pairs() {
  struct Base {
    const char* name;
    Program first, second;
    bool old_company;
  };
  const Base bases[] = {{"UnpostThenUnpost", kUnpostProgram, kUnpostProgram, false},
                        {"UnpostThenAcctpurg", kUnpostProgram, kAcctpurgProgram, false},
                        {"AcctpurgThenUnpost", kAcctpurgProgram, kUnpostProgram, false},
                        {"AcctpurgThenUpgvelm", kAcctpurgProgram, kUpgvelmProgram, false},
                        {"UpgvelmThenUpgvelm", kUpgvelmProgram, kUpgvelmProgram, true}};
  const std::pair<const char*, Way> ways[] = {{"", Way::SameFolder},
                                              {"_DataPathSpeltOtherwise", Way::SpeltOtherwise},
                                              {"_ThroughADriveLetter", Way::DriveLetter},
                                              {"_ThroughASymbolicLink", Way::SymbolicLink}};
  static std::vector<std::string> names;  // the pairs' names outlive the list
  std::vector<Pair> pairs;
  names.reserve(std::size(bases) * std::size(ways));
  for (const Base& b : bases) {
    for (const auto& [suffix, way] : ways) {
      names.push_back(std::string(b.name) + suffix);
      pairs.push_back({names.back().c_str(), b.first, b.second, b.old_company, way});
    }
  }
  return pairs;
}

INSTANTIATE_TEST_SUITE_P(Claim, SecondProgram, ::testing::ValuesIn(Pairs()), test::CaseName());

// The test build's seam: UNPOST stops itself once TRANS.CAT, its second write, is on disk.
const char kStopAfterCategories[] = "VELM_TEST_STOP_AFTER_FLUSH=TRANS.CAT";

// UNPOST's walk to record 3 of JAN.TRN and its confirmation.
void UnpostRecord3(PtyProgram& p) {
  ASSERT_TRUE(p.WaitForText(7, 5, kChooserQuestion)) << p.Dump();
  p.Send("jan\r");
  ASSERT_TRUE(p.WaitForText(20, 24, "The Last Record On File Is No. 12")) << p.Dump();
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 7 && p.CursorCol() == 33; })) << p.Dump();
  p.Send("3\r");
  ASSERT_TRUE(p.WaitForText(17, 19, "Unpost This Transaction (Y or N): ")) << p.Dump();
  ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 17 && p.CursorCol() == 53; })) << p.Dump();
  p.Send("y\r");
}

TEST(BooksClaim, AProgramKilledOutrightLeavesNoClaimBehind) {
  test::ScratchDir dir;
  test::LayOutCompany(dir.path(), test::CompanyFiles{});
  {
    PtyProgram first({.program = kAcctpurg, .dir = dir.path().string()});
    ASSERT_TRUE(first.WaitForText(10, 14, "want to do this (Y or N): ")) << first.Dump();
    first.Signal(SIGKILL);
    EXPECT_EQ(first.WaitForExit(), -SIGKILL);
  }
  ASSERT_TRUE(test::FileThere((dir.path() / "DATA" / "VELM.LCK").string()));
  PtyProgram next({.program = kUnpost, .dir = dir.path().string()});
  UnpostRecord3(next);
  ASSERT_TRUE(next.WaitForText(7, 30, "  4")) << next.Dump();
  next.Send("\x1b");
  EXPECT_EQ(next.WaitForExit(), 0);
  EXPECT_EQ(test::CompanyNow(dir.path() / "DATA"), test::CompanyWithRecord3Unposted());
}

// Whether the process stands stopped (by the test build's seam) before the deadline.
bool StopsInTime(pid_t pid);

TEST(BooksClaim, AnUnpostingKilledInTheMiddleIsCompletedByTheNextUnpost) {
#ifndef VELM_TEST_SEAMS
  GTEST_SKIP() << "the seam that stops a program between its writes is in test builds only";
#endif
  test::ScratchDir dir;
  test::LayOutCompany(dir.path(), test::CompanyFiles{});
  {
    PtyProgram first({.program = kUnpost, .dir = dir.path().string(), .env = {kStopAfterCategories}});
    UnpostRecord3(first);
    ASSERT_TRUE(StopsInTime(first.Pid()));
    first.Signal(SIGKILL);  // in the middle of its change, with the books claimed
    EXPECT_EQ(first.WaitForExit(), -SIGKILL);
  }
  ASSERT_NE(test::CompanyNow(dir.path() / "DATA"), test::CompanyWithRecord3Unposted());
  PtyProgram next({.program = kUnpost, .dir = dir.path().string()});
  ASSERT_TRUE(next.WaitUntil([&] { return Trimmed(next, 8) == "That Unposting Has Now Been Completed."; }))
      << next.Dump();
  next.Send(" ");
  ASSERT_TRUE(next.WaitForText(7, 5, kChooserQuestion)) << next.Dump();
  next.Send("\x1b");
  EXPECT_EQ(next.WaitForExit(), 0);
  EXPECT_EQ(test::CompanyNow(dir.path() / "DATA"), test::CompanyWithRecord3Unposted());
}

// A run of velm-export whose standard error is read as it comes.
class ExportRun {
 public:
  ExportRun(const fs::path& company, const fs::path& out) {
    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(pipe_ends[1], 2);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::execl(kExport, kExport, company.c_str(), out.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe_ends[1]);
    err_ = pipe_ends[0];
  }
  ~ExportRun() {
    if (pid_ > 0 && !status_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(err_);
  }
  // Reads standard error until it holds `text`; false when the export ended first.
  bool WaitForError(const std::string& text) {
    char buf[512];
    while (err.find(text) == std::string::npos) {
      const ssize_t n = ::read(err_, buf, sizeof buf);
      if (n <= 0) return false;
      err.append(buf, static_cast<std::size_t>(n));
    }
    return true;
  }
  int Wait() {
    char buf[512];
    for (ssize_t n; (n = ::read(err_, buf, sizeof buf)) > 0;) err.append(buf, static_cast<std::size_t>(n));
    int status = 0;
    ::waitpid(pid_, &status, 0);
    status_ = status;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string err;

 private:
  pid_t pid_ = -1;
  int err_ = -1;
  std::optional<int> status_;
};

Files ExportOf(const fs::path& company, const fs::path& out) {
  ExportRun run(company, out);
  EXPECT_EQ(run.Wait(), 0) << run.err;
  Files files = Everything(out);
  files.erase("velm-export.json");  // says where from, which differs between runs
  return files;
}

// Whether the process stands stopped now.
bool StoppedAt(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T';
}

bool StopsInTime(pid_t pid) {
  const auto deadline = std::chrono::steady_clock::now() + kDeadline;
  while (!StoppedAt(pid) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return StoppedAt(pid);
}

TEST(BooksClaim, AnExportBesideAnIdleUnpostRunsAtOnce) {
  test::ScratchDir dir;
  test::LayOutCompany(dir.path() / "company", test::CompanyFiles{});
  const Files unchanged = ExportOf(dir.path() / "company", dir.path() / "before");
  PtyProgram p({.program = kUnpost, .dir = (dir.path() / "company").string()});
  ASSERT_TRUE(p.WaitForText(7, 5, kChooserQuestion)) << p.Dump();
  ExportRun run(dir.path() / "company", dir.path() / "during");
  EXPECT_EQ(run.Wait(), 0) << run.err;
  EXPECT_EQ(run.err.find("waiting"), std::string::npos) << run.err;
  Files during = Everything(dir.path() / "during");
  during.erase("velm-export.json");
  EXPECT_EQ(during, unchanged);
  p.Send("\x1b");
  EXPECT_EQ(p.WaitForExit(), 0);
}

TEST(BooksClaim, AnExportDuringAnUnpostingWaitsAndShowsItWhole) {
#ifndef VELM_TEST_SEAMS
  GTEST_SKIP() << "the seam that stops a program between its writes is in test builds only";
#endif
  test::ScratchDir dir;
  const fs::path company = dir.path() / "company";
  test::LayOutCompany(company, test::CompanyFiles{});
  const Files unchanged = ExportOf(company, dir.path() / "before");

  // UNPOST stops itself once TRANS.CAT, its second write, is on disk: the customer and the
  // category are changed, the summary and the transaction not yet.
  PtyProgram p({.program = kUnpost, .dir = company.string(), .env = {kStopAfterCategories}});
  UnpostRecord3(p);
  ASSERT_TRUE(StopsInTime(p.Pid()));
  const std::vector<std::optional<test::ByteString>> halfway = test::CompanyNow(company / "DATA");
  const std::vector<std::optional<test::ByteString>> done = test::CompanyWithRecord3Unposted();
  const std::vector<std::optional<test::ByteString>> start = test::CompanyOf(test::CompanyFiles{});
  ASSERT_EQ(halfway[0], done[0]);   // CUSTOMER.MAS
  ASSERT_EQ(halfway[2], done[2]);   // TRANS.CAT
  ASSERT_EQ(halfway[1], start[1]);  // SUMMARY.CAT
  ASSERT_EQ(halfway[3], start[3]);  // JAN.TRN

  ExportRun run(company, dir.path() / "during");
  const std::string waiting = "velm-export: waiting for UNPOST (process " + std::to_string(p.Pid()) + ")";
  ASSERT_TRUE(run.WaitForError(waiting)) << run.err;
  EXPECT_FALSE(fs::exists(dir.path() / "during" / "velm-export.json"));
  ::kill(p.Pid(), SIGCONT);
  EXPECT_EQ(run.Wait(), 0) << run.err;
  ASSERT_TRUE(p.WaitForText(7, 30, "  4")) << p.Dump();
  p.Send("\x1b");
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_EQ(test::CompanyNow(company / "DATA"), done);

  Files during = Everything(dir.path() / "during");
  during.erase("velm-export.json");
  const Files after = ExportOf(company, dir.path() / "after");
  EXPECT_EQ(during, after);
  for (const char* name : {"CUSTOMER.MAS.csv", "SUMMARY.CAT.csv", "TRANS.CAT.csv", "JAN.TRN.csv"}) {
    EXPECT_NE(during.at(name), unchanged.at(name)) << name;
  }
}

TEST(BooksClaim, AnExportGivesUpWhenTheChangeDoesNotEndInTime) {
#ifndef VELM_TEST_SEAMS
  GTEST_SKIP() << "the seam that stops a program between its writes is in test builds only";
#endif
  test::ScratchDir dir;
  const fs::path company = dir.path() / "company";
  test::LayOutCompany(company, test::CompanyFiles{});
  PtyProgram p({.program = kUnpost, .dir = company.string(), .env = {kStopAfterCategories}});
  UnpostRecord3(p);
  ASSERT_TRUE(StopsInTime(p.Pid()));

  const PlainRun run = RunWithoutTerminal({.program = kExport, .args = {"--wait", "0.5", company.string(),
                                                                        (dir.path() / "out").string()}});
  EXPECT_EQ(run.exit_code, 2);
  const std::string holder = "UNPOST (process " + std::to_string(p.Pid()) + ")";
  EXPECT_NE(run.err.find(holder + " was still changing the books after 0.5 seconds; nothing was read"),
            std::string::npos)
      << run.err;
  EXPECT_FALSE(fs::exists(dir.path() / "out" / "velm-export.json"));
  ::kill(p.Pid(), SIGCONT);
  ASSERT_TRUE(p.WaitForText(7, 30, "  4")) << p.Dump();
  p.Send("\x1b");
  EXPECT_EQ(p.WaitForExit(), 0);
}


// The second user, who plants files beside root and runs the programs as an operator.
constexpr int kSecondUser = 65534;

// Gives the tree to the second user, as the folder of an operator's company.
void GiveToSecondUser(const fs::path& root) {
  EXPECT_EQ(::chown(root.c_str(), kSecondUser, kSecondUser), 0);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    EXPECT_EQ(::lchown(e.path().c_str(), kSecondUser, kSecondUser), 0);
  }
}

// A company laid out in the folder's "company", which the second user may reach.
fs::path CompanyBesideASecondUser(const test::ScratchDir& dir) {
  ::chmod(dir.path().c_str(), 0755);
  const fs::path company = dir.path() / "company";
  test::LayOutCompany(company, test::CompanyFiles{});
  return company;
}

struct stat StatOf(const fs::path& path) {
  struct stat st {};
  ::lstat(path.c_str(), &st);
  return st;
}

// After root's run in an operator's folder, the lock file is the operator's; a lock file an
// earlier run left that the operator cannot open for writing (read-only, root's) is made
// again; and where the operator may not change the folder, the refusal names the folder, the
// host's reason and the remedy.
TEST(BooksClaim, WhoeverMayChangeTheBooksClaimsThem) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, beside a second user";
  test::ScratchDir dir;
  const fs::path company = CompanyBesideASecondUser(dir);
  GiveToSecondUser(company);
  const fs::path lock = company / "DATA" / "VELM.LCK";
  {
    PtyProgram root({.program = kAcctpurg, .dir = company.string()});
    ASSERT_TRUE(root.WaitForText(10, 14, "want to do this (Y or N): ")) << root.Dump();
    root.Signal(SIGKILL);
    root.WaitForExit();
  }
  EXPECT_EQ(StatOf(lock).st_uid, static_cast<uid_t>(kSecondUser));
  EXPECT_EQ(StatOf(lock).st_gid, static_cast<gid_t>(kSecondUser));

  // Left read-only and root's by an earlier build's run.
  EXPECT_EQ(::chown(lock.c_str(), 0, 0), 0);
  ::chmod(lock.c_str(), 0444);
  {
    PtyProgram user({.program = kUnpost, .dir = company.string(), .user = kSecondUser});
    ASSERT_TRUE(user.WaitForText(7, 5, kChooserQuestion)) << user.Dump();
    EXPECT_EQ(StatOf(lock).st_uid, static_cast<uid_t>(kSecondUser));
    user.Send("\x1b");
    EXPECT_EQ(user.WaitForExit(), 0);
  }

  // A folder the operator may not change: told, nothing changed.
  EXPECT_EQ(::chown(lock.c_str(), 0, 0), 0);
  ::chmod(lock.c_str(), 0444);
  EXPECT_EQ(::chown((company / "DATA").c_str(), 0, 0), 0);
  const Files before = Everything(company);
  PtyProgram refused({.program = kUnpost, .dir = company.string(), .user = kSecondUser});
  ASSERT_TRUE(refused.WaitUntil([&] {
    return Trimmed(refused, 11) == "Key to CONTINUE ...";
  })) << refused.Dump();
  EXPECT_EQ(Trimmed(refused, 7), "The Books In DATA\\ Cannot Be Claimed!!!") << refused.Dump();
  EXPECT_EQ(Trimmed(refused, 8), "VELM.LCK: Permission denied.");
  EXPECT_EQ(Trimmed(refused, 9), "Let This User Write The Folder And VELM.LCK, Then Start Again.");
  EXPECT_EQ(Trimmed(refused, 10), "Nothing Has Been Changed.");
  refused.Send(" ");
  EXPECT_EQ(refused.WaitForExit(), 1);
  EXPECT_EQ(Everything(company), before);
}

// The claim is on the file that bears the name: with VELM.LCK renamed under UNPOST, ACCTPURG
// gets in on a new one, and UNPOST makes no change after it.
TEST(BooksClaim, ALockFileRenamedUnderARunLetsThatRunChangeNothing) {
  test::ScratchDir dir;
  test::LayOutCompany(dir.path(), test::CompanyFiles{});
  const auto before = test::CompanyNow(dir.path() / "DATA");
  PtyProgram unpost({.program = kUnpost, .dir = dir.path().string()});
  ASSERT_TRUE(unpost.WaitForText(7, 5, kChooserQuestion)) << unpost.Dump();
  fs::rename(dir.path() / "DATA" / "VELM.LCK", dir.path() / "DATA" / "VELM.OLD");
  PtyProgram acctpurg({.program = kAcctpurg, .dir = dir.path().string()});
  ASSERT_TRUE(acctpurg.WaitForText(10, 14, "want to do this (Y or N): ")) << acctpurg.Dump();
  UnpostRecord3(unpost);
  ASSERT_TRUE(unpost.WaitUntil([&] {
    return Trimmed(unpost, 7) == "VELM.LCK Was Renamed Or Removed While This Program Ran:" &&
           Trimmed(unpost, 8) == "Another Program May Hold The Books Now.  Nothing More Is Changed.";
  })) << unpost.Dump();
  unpost.Send(" ");
  ASSERT_TRUE(unpost.WaitUntil([&] {
    return Trimmed(unpost, 7) == "The Books Could Not Be Locked For The Unposting!!!";
  })) << unpost.Dump();
  unpost.Send(" ");
  EXPECT_EQ(unpost.WaitForExit(), 1);
  EXPECT_EQ(test::CompanyNow(dir.path() / "DATA"), before);
  acctpurg.Send("\x1b");
  acctpurg.WaitForExit();
}

// A change held up by a reading is told on the screen after two seconds: left with ESC, it
// writes nothing; once the reading ends, it is made.
TEST(BooksClaim, AChangeHeldUpByAReadingIsToldAndMayBeLeft) {
  for (const bool leave : {true, false}) {
    SCOPED_TRACE(leave ? "left" : "waited for");
    test::ScratchDir dir;
    test::LayOutCompany(dir.path(), test::CompanyFiles{});
    const auto before = test::CompanyNow(dir.path() / "DATA");
    PtyProgram p({.program = kUnpost, .dir = dir.path().string()});
    ASSERT_TRUE(p.WaitForText(7, 5, kChooserQuestion)) << p.Dump();
    // A reading of the books by another process, such as a user who may only read them holds.
    BooksClaim reading = BooksClaim::ForReading((dir.path() / "DATA").string());
    ASSERT_EQ(reading.State(), ClaimState::Held);
    UnpostRecord3(p);
    ASSERT_TRUE(p.WaitUntil([&] {
      return Trimmed(p, 7) == "Waiting For A Reading Of The Books To End (velm-check, velm-export) ..." &&
             Trimmed(p, 8) == "ESC Leaves, Changing Nothing.  UNPOST Gives Up After 60 Seconds.";
    })) << p.Dump();
    if (leave) {
      p.Send("\x1b");
      ASSERT_TRUE(
          p.WaitUntil([&] { return Trimmed(p, 7) == "The Books Could Not Be Locked For The Unposting!!!"; }))
          << p.Dump();
      p.Send(" ");
      EXPECT_EQ(p.WaitForExit(), 1);
      EXPECT_EQ(test::CompanyNow(dir.path() / "DATA"), before);
    } else {
      reading.Release();
      ASSERT_TRUE(p.WaitForText(7, 30, "  4")) << p.Dump();
      p.Send("\x1b");
      EXPECT_EQ(p.WaitForExit(), 0);
      EXPECT_EQ(test::CompanyNow(dir.path() / "DATA"), test::CompanyWithRecord3Unposted());
    }
  }
}

// A user who may read the books but not take the claim's lock (root's lock file, for root
// alone) gets the export, with its output and exit status saying it was read unclaimed.
TEST(BooksClaim, AnExportOfBooksReadUnclaimedSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, beside a second user";
  test::ScratchDir dir;
  const fs::path company = CompanyBesideASecondUser(dir);
  test::WriteBytes((company / "DATA" / "VELM.LCK").string(), "");
  ::chmod((company / "DATA" / "VELM.LCK").c_str(), 0600);
  fs::create_directory(dir.path() / "out");
  EXPECT_EQ(::chown((dir.path() / "out").c_str(), kSecondUser, kSecondUser), 0);
  const std::string told =
      "the books were read unclaimed (VELM.LCK: Permission denied): a change in progress may show in them "
      "half made";
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string line;  // the line of the output that says so
  } cases[] = {
      {"one company", {company.string(), (dir.path() / "out" / "one").string()}, "; " + told},
      {"many companies", {"--recurse", dir.path().string(), (dir.path() / "out" / "many").string()},
       "velm-export: " + company.string() + ": "},
      {"a database", {"--format", "sqlite", company.string(), (dir.path() / "out" / "db").string()},
       "velm-export: " + company.string() + ": " + told},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PlainRun run = RunWithoutTerminal({.program = kExport, .args = c.args, .user = kSecondUser});
    EXPECT_EQ(run.exit_code, 3) << run.out << run.err;
    EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(told), std::string::npos) << run.out;
  }
}

// An operator whose folder is made read-only in the middle of an unposting: UNPOST says its
// journal could not be removed; a start while the folder is still read-only claims the books
// all the same (the lock file is there and the operator's) and says so again; once the folder
// may be written, the next start removes the journal over the books it finds complete.
TEST(BooksClaim, AJournalThatCouldNotBeRemovedIsToldAndALaterStartCompletesIt) {
#ifndef VELM_TEST_SEAMS
  GTEST_SKIP() << "the seam that stops a program between its writes is in test builds only";
#endif
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, beside a second user";
  test::ScratchDir dir;
  const fs::path company = CompanyBesideASecondUser(dir);
  GiveToSecondUser(company);
  const fs::path data = company / "DATA";
  {
    PtyProgram p(
        {.program = kUnpost, .dir = company.string(), .env = {kStopAfterCategories}, .user = kSecondUser});
    UnpostRecord3(p);
    ASSERT_TRUE(StopsInTime(p.Pid()));
    ::chmod(data.c_str(), 0555);
    ::kill(p.Pid(), SIGCONT);
    ASSERT_TRUE(p.WaitUntil([&] {
      return Trimmed(p, 7) == "The Unposting Is Done, But Its Journal Could Not Be Removed!!!" &&
             Trimmed(p, 8) == "UNPOST Will Remove It When It Starts Again.";
    })) << p.Dump();
    p.Send(" ");
    p.WaitForExit();
  }
  EXPECT_TRUE(fs::exists(data / "UNPOST.JNL"));
  EXPECT_EQ(test::CompanyNow(data), test::CompanyWithRecord3Unposted());
  {
    PtyProgram p({.program = kUnpost, .dir = company.string(), .user = kSecondUser});
    ASSERT_TRUE(p.WaitUntil([&] {
      return Trimmed(p, 7) ==
             "Record 3 Of DATA\\JAN.TRN Is Unposted, But Its Journal Could Not Be Removed!!!";
    })) << p.Dump();
    p.Send(" ");
    p.WaitForExit();
  }
  ::chmod(data.c_str(), 0755);
  PtyProgram p({.program = kUnpost, .dir = company.string(), .user = kSecondUser});
  ASSERT_TRUE(p.WaitUntil([&] { return Trimmed(p, 8) == "Its Journal, Left Behind, Has Now Been Removed."; }))
      << p.Dump();
  p.Send(" ");
  ASSERT_TRUE(p.WaitForText(7, 5, kChooserQuestion)) << p.Dump();
  p.Send("\x1b");
  EXPECT_EQ(p.WaitForExit(), 0);
  EXPECT_FALSE(fs::exists(data / "UNPOST.JNL"));
  EXPECT_EQ(test::CompanyNow(data), test::CompanyWithRecord3Unposted());
}

}  // namespace
}  // namespace velm::e2e
