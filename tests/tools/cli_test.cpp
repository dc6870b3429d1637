// The two tools as the operator runs them: their arguments, --help, the exit statuses and what
// goes to standard output and standard error. The executables stand beside the test programs'
// folder in the build tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <set>

#include "company_fixture.h"
#include "tool_commands.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// Standard output and standard error together.
Ran Both(const std::string& command) { return Shell(command, true); }

TEST(ToolsCommandLine, VelmCheckSaysZeroOneOrTwo) {
  const std::string check = Tool("velm-check");
  ASSERT_TRUE(fs::exists(check)) << check;
  Company c;
  const std::string dir = c.vm.dir.path().string();

  Ran r = Both(check + " " + Q(dir));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')),
            "velm-check " + dir + ": 11 files checked, 0 errors, 0 warnings");
  // From the company's folder without an argument, as the programs are started.
  r = Both("cd " + Q(dir) + " && " + check);
  EXPECT_EQ(r.status, 0) << r.out;

  c.EditCustomer(2, [](CustomerRecord& rec) { rec.Id = "ZZZ"; });
  r = Both(check + " " + Q(dir));
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("1 error"), std::string::npos) << r.out;

  // The same findings as one JSON document, read back by Python's json module.
  r = Both(check + " --json " + Q(dir) +
          " | python3 -c 'import json,sys; d=json.load(sys.stdin); "
          "print(d[\"errors\"], [f[\"code\"] for f in d[\"findings\"] if f[\"severity\"] == \"error\"], "
          "[f[\"record\"] for f in d[\"findings\"] if f[\"code\"] == \"key-order\"])'");
  EXPECT_EQ(r.out, "1 ['key-order'] [3]\n");

  for (const std::string& bad : {check + " " + Q(dir + "/nowhere"), check + " --frobnicate", check + " a b",
                                 check + " --wait", check + " --wait -1 " + Q(dir),
                                 check + " --wait=1,5 " + Q(dir), check + " --wait 99999 " + Q(dir)}) {
    r = Both(bad);
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_NE(r.out.find("velm-check: "), std::string::npos) << r.out;
  }
  r = Both(check + " --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: velm-check [--json] [--wait SECONDS] [DIR]"), std::string::npos);
  EXPECT_NE(r.out.find("--wait SECONDS  how long to wait for a change in progress (60 by default"),
            std::string::npos);
  EXPECT_NE(r.out.find("Exit status: 0 when nothing was found, 1 when an error or a warning was, 2"),
            std::string::npos);
}

// A check that cannot be made still gives a reader of --json a document: the reason, exit 2.
TEST(ToolsCommandLine, WithJsonACheckThatCannotBeMadeIsAJsonDocument) {
  const std::string check = Tool("velm-check");
  ScratchDir dir;
  const std::string nowhere = dir.File("nowhere");
  const std::string out = dir.File("out.json");
  const struct {
    std::string args;
    std::string printed;
  } cases[] = {
      {"--json " + Q(nowhere), nowhere + " False " + nowhere + " is not a folder that can be read\n"},
      {Q(nowhere) + " --json", nowhere + " False " + nowhere + " is not a folder that can be read\n"},
      {"--json --frobnicate", "None False unknown option --frobnicate\n"},
  };
  for (const auto& c : cases) {
    const Ran r = Both("{ " + check + " " + c.args + " 2>/dev/null; } >" + Q(out));
    EXPECT_EQ(r.status, 2) << c.args << "\n" << r.out;
    const Ran read = Both("python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
                           "print(d[\"directory\"], d[\"checked\"], d[\"why\"])' " + Q(out));
    EXPECT_EQ(read.out, c.printed) << c.args;
  }
}

// What a tool wrote, read strictly as UTF-8 (and, with `json`, as one JSON document).
std::string ReadStrictly(const std::string& command, bool json = false) {
  const std::string text = "sys.stdin.buffer.read().decode(\"utf-8\")";
  const std::string reader =
      "import json,sys; " + (json ? "json.loads(" + text + ")" : text) + "; print(\"ok\")";
  return Both(command + " | python3 -c '" + reader + "'").out;
}

// Host names that are not UTF-8 (folders named in another character set, a data path of code
// page bytes) are shown with those bytes as \xHH: every output of both tools is valid UTF-8.
TEST(ToolsCommandLine, EveryOutputIsUtf8WhateverTheHostNamesHold) {
  Company c;
  ScratchDir top;
  const fs::path company = top.path() / "co\xff";
  const fs::path data = company / "CAF\x90";
  fs::copy(c.vm.dir.path(), company, fs::copy_options::recursive);
  fs::rename(company / "DATA", data);
  WriteBytes((company / "VELM.SYS").string(), SystemFileBytes("CAF\x90\\"));
  const std::string dir = Q(company.string());
  const std::string check = Tool("velm-check") + " " + dir, export_to = Tool("velm-export") + " " + dir + " ";
  const fs::path out = top.path() / "out\xfe";

  // The export, its message and its list of what was exported from where.
  EXPECT_EQ(ReadStrictly(export_to + Q(out.string()) + " 2>&1"), "ok\n");
  EXPECT_EQ(ReadStrictly("cat " + Q((out / "velm-export.json").string()), true), "ok\n");
  const Ran again = Both(export_to + Q(out.string()));
  EXPECT_NE(again.out.find("out\\xfe already holds an export"), std::string::npos) << again.out;
  EXPECT_EQ(ReadStrictly(export_to + Q(out.string()) + " 2>&1"), "ok\n");
  // Two files that answer to one name: the refusal names the host folder.
  fs::copy_file(data / "JAN.TRN", data / "jan.trn");
  const Ran twins = Both(export_to + Q((top.path() / "other").string()));
  EXPECT_NE(twins.out.find("(in " + top.path().string() + "/co\\xff/CAF\\x90)"), std::string::npos)
      << twins.out;
  EXPECT_EQ(ReadStrictly(export_to + Q((top.path() / "other").string()) + " 2>&1"), "ok\n");

  // A data path that names no folder: the finding names the host path.
  fs::rename(data, company / "ELSEWHERE");
  const Ran text = Both(check);
  EXPECT_NE(text.out.find(top.path().string() + "/co\\xff/CAF\\x90:"), std::string::npos) << text.out;
  EXPECT_NE(text.out.find("velm-check " + top.path().string() + "/co\\xff: "), std::string::npos) << text.out;
  EXPECT_EQ(ReadStrictly(check), "ok\n");
  EXPECT_EQ(ReadStrictly(Tool("velm-check") + " --json " + dir, true), "ok\n");
}

// The three commands that run over a tree write a host name alike, in their text and in their
// JSON Lines: UTF-8 as it is, any other byte as \xHH (UPGVELM's batch used to write "?").
TEST(ToolsCommandLine, TheManyCompanyCommandsWriteAHostNameAlike) {
  Company c;
  ScratchDir top;
  fs::copy(c.vm.dir.path(), top.path() / "co\xff", fs::copy_options::recursive);
  const std::string shown = top.path().string() + "/co\\xff";
  const std::string first_path =
      "python3 -c 'import json,sys; print([json.loads(l) for l in "
      "sys.stdin.buffer.read().decode(\"utf-8\").splitlines()][0][\"path\"])'";
  for (const std::string& command :
       {Tool("velm-check") + " --recurse", Tool("upgvelm") + " --batch --recurse"}) {
    const std::string run = command + " " + Q(top.path().string());
    const Ran text = Both(run + " 2>&1");
    EXPECT_NE(text.out.find(shown), std::string::npos) << command << "\n" << text.out;
    EXPECT_EQ(ReadStrictly(run + " 2>&1"), "ok\n") << command;
    const Ran json = Both(command + " --json " + Q(top.path().string()) + " 2>/dev/null | " + first_path);
    EXPECT_EQ(json.out, shown + "\n") << command;
  }
}

TEST(ToolsCommandLine, VelmExportWritesOrRefusesWithTwo) {
  const std::string exporter = Tool("velm-export");
  ASSERT_TRUE(fs::exists(exporter)) << exporter;
  Company c;
  const std::string dir = c.vm.dir.path().string();
  ScratchDir out;

  Ran r = Both(exporter + " --format json " + Q(dir) + " " + Q(out.File("books")));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.find("is not there"), std::string::npos) << r.out;  // the sample has every file
  EXPECT_NE(r.out.find("12 files written into"), std::string::npos) << r.out;
  EXPECT_TRUE(FileThere(out.File("books/JAN.TRN.json")));

  r = Both(exporter + " " + Q(dir) + " " + Q(out.File("books")));
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("already holds an export"), std::string::npos) << r.out;
  r = Both(exporter + " --force --format=csv " + Q(dir) + " " + Q(out.File("books")));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(FileThere(out.File("books/JAN.TRN.csv")));
  EXPECT_FALSE(FileThere(out.File("books/JAN.TRN.json")));

  // From the company's folder, the one folder given is where the export goes.
  r = Both("cd " + Q(dir) + " && " + exporter + " " + Q(out.File("here")));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(FileThere(out.File("here/CUSTOMER.MAS.csv")));

  // Relative names are taken in a scratch folder: "a b c" is two companies exported into c, and
  // the listing of what could not be exported goes there, never into the folder the tests run in.
  const auto company = c.Snapshot();
  const auto ListFolder = [](const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) names.insert(e.path().string());
    return names;
  };
  const std::set<std::string> here_before = ListFolder(fs::current_path());
  ScratchDir relative;
  for (const std::string& bad : {exporter, exporter + " --format xml " + Q(dir) + " " + Q(out.File("x")),
                                 exporter + " " + Q(dir) + " " + Q(dir + "/DATA"), exporter + " a b c",
                                 exporter + " " + Q(dir + "/nowhere") + " " + Q(out.File("y"))}) {
    r = Both("cd " + Q(relative.path().string()) + " && " + bad);
    EXPECT_EQ(r.status, 2) << bad << "\n" << r.out;
    EXPECT_NE(r.out.find("velm-export: "), std::string::npos) << r.out;
  }
  EXPECT_EQ(c.Snapshot(), company);
  EXPECT_TRUE(FileThere(relative.File("c/velm-export.json")));
  EXPECT_EQ(ListFolder(fs::current_path()), here_before);
  r = Both(exporter + " --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: velm-export [--format csv|json] [--force] [--wait SECONDS] [DIR] OUTDIR"),
            std::string::npos);
  EXPECT_NE(r.out.find("--wait SECONDS how long to wait for a change in progress (60 by default"),
            std::string::npos);
  EXPECT_NE(r.out.find("two-digit years 80 to 99 are 1980 to 1999, 00 to 79 are 2000 to 2079"),
            std::string::npos);
}

// A link under a data file's name (to a file only root may read) is not followed by the tools:
// velm-export writes nothing of it and says what stands there; velm-check reports it.
TEST(ToolsCommandLine, ADataFileThatIsALinkIsNotFollowedByTheTools) {
  Company c;
  ScratchDir elsewhere;
  const std::string secret = elsewhere.File("root-only");
  WriteBytes(secret, ReadBytes(c.Data("CUSTOMER.MAS")));
  ::chmod(secret.c_str(), 0600);
  fs::remove(c.Data("CUSTOMER.MAS"));
  fs::create_symlink(secret, c.Data("CUSTOMER.MAS"));
  ScratchDir out;
  const std::string dir = c.vm.dir.path().string();
  const Ran exported = Both(Tool("velm-export") + " " + Q(dir) + " " + Q(out.File("books")));
  EXPECT_NE(exported.status, 0) << exported.out;
  EXPECT_NE(exported.out.find("symbolic link"), std::string::npos) << exported.out;
  EXPECT_FALSE(FileThere(out.File("books/CUSTOMER.MAS.csv")));
  const Ran checked = Both(Tool("velm-check") + " " + Q(dir));
  EXPECT_EQ(checked.status, 1) << checked.out;
  EXPECT_NE(checked.out.find("symbolic link"), std::string::npos) << checked.out;
}

// velm-sample makes a new company or fills an empty folder; over anything else (a company
// whose books have changed since, above all) it writes nothing.
TEST(ToolsCommandLine, VelmSampleNeverWritesOverAFolderThatHoldsSomething) {
  const std::string sample = Tool("velm-sample");
  ScratchDir top;
  EXPECT_EQ(Both(sample + " " + Q(top.File("new/co"))).status, 0);
  fs::create_directory(top.File("empty"));
  EXPECT_EQ(Both(sample + " --old " + Q(top.File("empty"))).status, 0);
  EXPECT_TRUE(FileThere(top.File("empty/DATA/JAN.TRN")));

  WriteBytes(top.File("new/co/DATA/CUSTOMER.MAS"), "the books as they are now");
  WriteBytes(top.File("a file"), "not a folder");
  for (const std::string& args : {Q(top.File("new/co")), "--customers 3 " + Q(top.File("new/co")),
                                  "--old " + Q(top.File("a file")), Q(top.File("new"))}) {
    const Ran r = Both(sample + " " + args);
    EXPECT_EQ(r.status, 2) << args << "\n" << r.out;
    EXPECT_NE(r.out.find("is there and not an empty folder; nothing was written"), std::string::npos)
        << r.out;
  }
  EXPECT_EQ(ReadBytes(top.File("new/co/DATA/CUSTOMER.MAS")), "the books as they are now");
  EXPECT_FALSE(FileThere(top.File("new/DATA/CUSTOMER.MAS")));
  EXPECT_EQ(ReadBytes(top.File("a file")), "not a folder");
}

// The tools beside a program that holds the books: an idle one holds up nothing, and the lock
// file is no finding; a change in progress is waited for until --wait runs out.
TEST(ToolsCommandLine, TheToolsWaitOnlyForAChangeInProgress) {
  Company c;
  const std::string dir = c.vm.dir.path().string();
  const std::string check = Tool("velm-check") + " ";
  const Ran alone = Both(check + Q(dir));
  BooksClaim run = BooksClaim::ForRun(dir + "/DATA", "UNPOST");
  ASSERT_EQ(run.State(), ClaimState::Held);
  const Ran beside = Both(check + Q(dir));
  EXPECT_EQ(beside.status, alone.status);
  EXPECT_EQ(beside.out, alone.out);

  ASSERT_TRUE(run.BeginChange());
  const std::string holder = "UNPOST (process " + std::to_string(::getpid()) + ")";
  const Ran given_up = Both(check + "--wait 0.3 " + Q(dir));
  EXPECT_EQ(given_up.status, 2);
  EXPECT_EQ(given_up.out, "velm-check: " + holder +
                              " was still changing the books after 0.3 seconds; nothing was read"
                              " (--wait SECONDS waits longer)\n");
  ScratchDir out;
  const Ran not_exported = Both(Tool("velm-export") + " --wait=0 " + Q(dir) + " " + Q(out.File("x")));
  EXPECT_EQ(not_exported.status, 2);
  EXPECT_NE(not_exported.out.find("velm-export: " + holder + " was still changing the books after 0 seconds"),
            std::string::npos)
      << not_exported.out;
  EXPECT_FALSE(FileThere(out.File("x")));
  run.EndChange();
  EXPECT_EQ(Both(check + "--wait 0 " + Q(dir)).out, alone.out);
}

// A work file beside the program whose run holds the books is that run's own, told as a note;
// the same file with no run, or beside another program, is the leftover of a stopped run.
TEST(ToolsCommandLine, TheWorkFileOfARunUnderWayIsNoLeftover) {
  Company c, other;
  const std::string dir = c.vm.dir.path().string();
  const std::string check = Tool("velm-check") + " ";
  WriteBytes(c.Data("CUSTOMER.ZZZ"), ReadBytes(c.Data("CUSTOMER.MAS")).substr(0, 302));
  const std::string leftover = "ACCTPURG's work file: a run was interrupted before its swap";
  const std::string own =
      "ACCTPURG's work file of its run under way (process " + std::to_string(::getpid()) + ")";
  struct Case {
    const char* holder;  // the program whose run holds the books, or none
    int status;
    bool run_told;
  };
  for (const Case& k : {Case{nullptr, 1, false}, Case{"UNPOST", 1, false}, Case{"ACCTPURG", 0, true}}) {
    BooksClaim run;
    if (k.holder) {
      run = BooksClaim::ForRun(dir + "/DATA", k.holder);
      ASSERT_EQ(run.State(), ClaimState::Held);
    }
    for (const std::string& args : {Q(dir), "-j 2 " + Q(dir) + " " + Q(other.vm.dir.path().string())}) {
      const Ran r = Both(check + args);
      EXPECT_EQ(r.status, k.status) << args << "\n" << r.out;
      EXPECT_EQ(r.out.find(own) != std::string::npos, k.run_told) << args << "\n" << r.out;
      EXPECT_EQ(r.out.find(leftover) != std::string::npos, !k.run_told) << args << "\n" << r.out;
    }
  }
}

// Of many companies, the one whose change does not end in time is not checked or exported;
// the others are, without waiting.
TEST(ToolsCommandLine, OfManyCompaniesOnlyTheOneInAChangeIsLeftOut) {
  Company held, free;
  const std::string held_dir = held.vm.dir.path().string();
  const std::string free_dir = free.vm.dir.path().string();
  BooksClaim run = BooksClaim::ForRun(held_dir + "/DATA", "UNPOST");
  ASSERT_TRUE(run.BeginChange());
  const std::string gave_up = "UNPOST (process " + std::to_string(::getpid()) +
                              ") was still changing the books after 0.2 seconds";
  const Ran checked = Both(Tool("velm-check") + " --wait 0.2 -j 1 " + Q(held_dir) + " " + Q(free_dir));
  EXPECT_EQ(checked.status, 2) << checked.out;
  const std::string held_line = "velm-check " + held_dir + ": could not be checked: " + gave_up;
  EXPECT_NE(checked.out.find(held_line), std::string::npos) << checked.out;
  EXPECT_NE(checked.out.find("velm-check " + free_dir + ": "), std::string::npos) << checked.out;
  EXPECT_EQ(checked.out.find("velm-check " + free_dir + ": could not"), std::string::npos) << checked.out;

  ScratchDir out;
  const Ran exported =
      Both(Tool("velm-export") + " --wait=0.2 " + Q(held_dir) + " " + Q(free_dir) + " " + Q(out.File("x")));
  EXPECT_EQ(exported.status, 2) << exported.out;
  EXPECT_NE(exported.out.find("velm-export: " + held_dir + ": not exported: " + gave_up), std::string::npos)
      << exported.out;
  EXPECT_NE(exported.out.find("velm-export: " + free_dir + ": "), std::string::npos) << exported.out;
  run.EndChange();
}

// A company given up for its change in progress is named as every other: its folder's bytes
// that are not UTF-8 as \xHH, never raw.
TEST(ToolsCommandLine, OfManyCompaniesTheOneGivenUpIsNamedVisibly) {
  Company c, free;
  ScratchDir top;
  fs::copy(c.vm.dir.path(), top.path() / "co\xff", fs::copy_options::recursive);
  BooksClaim run = BooksClaim::ForRun(top.path().string() + "/co\xff/DATA", "UNPOST");
  ASSERT_TRUE(run.BeginChange());
  ScratchDir out;
  const Ran exported = Both(Tool("velm-export") + " --wait=0.2 " + Q(top.path().string() + "/co\xff") + " " +
                            Q(free.vm.dir.path().string()) + " " + Q(out.File("x")));
  EXPECT_EQ(exported.status, 2) << exported.out;
  EXPECT_NE(exported.out.find("velm-export: " + top.path().string() + "/co\\xff: not exported: UNPOST"),
            std::string::npos)
      << exported.out;
  EXPECT_EQ(exported.out.find("co\xff"), std::string::npos) << exported.out;
  run.EndChange();
}

}  // namespace
}  // namespace velm::test
