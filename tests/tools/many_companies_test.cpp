// velm-check, velm-export and upgvelm --batch over a tree of companies, as the operator runs
// them: every company found once (not inside another's folder, not through a symbolic link),
// each company's report exactly what the tool says of it alone, never mixed with another's with
// -j 8, JSON Lines that Python's json module reads back, and the exit statuses. A folder that
// cannot be read (the tests run as root, who reads every folder) is made so by the search's
// host calls, in-process.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "companies/company_runs.h"
#include "companies/company_search.h"
#include "company_fixture.h"
#include "tool_commands.h"
#include "tools/books/many_companies.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

void Lay(const fs::path& dir, const sample::SampleCompany& company) {
  std::string error;
  ASSERT_TRUE(sample::WriteCompany(dir.string(), company, error)) << error;
}

// A tree of companies: 3.00 and old ones, a damaged one, one inside another's data folder
// (part of that company), a symbolic link to a folder of companies, folders without any.
struct Tree {
  Tree() {
    const fs::path t = dir.path();
    Lay(t / "2023" / "acme", sample::SmallCompany());
    Lay(t / "2023" / "beta", sample::OldCompany());
    Lay(t / "2024" / "acme", sample::SmallCompany());
    Lay(t / "2024" / "acme" / "DATA" / "inner", sample::SmallCompany());
    Lay(t / "2024" / "damaged", sample::SmallCompany());
    // Customers out of key order: an error.
    const std::string master = (t / "2024" / "damaged" / "DATA" / "CUSTOMER.MAS").string();
    ByteString b = ReadBytes(master);
    b.replace(2 * kCustomerRecordLength, 3, "ZZZ");
    WriteBytes(master, b);
    fs::create_directories(t / "empty" / "deeper");
    fs::create_symlink(t / "2023", t / "link");
  }
  std::string Path(const std::string& below) const { return (dir.path() / below).string(); }
  // The companies the search finds, in its order.
  std::vector<std::string> Companies() const {
    return {Path("2023/acme"), Path("2023/beta"), Path("2024/acme"), Path("2024/damaged")};
  }
  ScratchDir dir;
};

TEST(ManyCompanies, SearchFindsEveryCompanyOnceAndGoesOnPastAFolderItCannotRead) {
  Tree tree;
  fs::create_directories(tree.dir.path() / "locked" / "x");
  Lay(tree.dir.path() / "locked" / "x" / "c", sample::SmallCompany());
  HostCalls calls = RealHostCalls();
  const std::string locked = tree.Path("locked");
  calls.opendir = [locked](const char* path) -> DIR* {
    if (locked == path) {
      errno = EACCES;
      return nullptr;
    }
    return ::opendir(path);
  };
  // The tree given twice, and a folder inside it: each company still once.
  companies::CompanySearch search({tree.Path(""), tree.Path("2024"), tree.Path("")}, true, {}, calls);
  std::vector<std::string> found;
  while (auto f = search.Next()) {
    found.push_back((f->what == companies::Found::What::NotRead ? "not read: " : "") + f->path +
                    (f->what == companies::Found::What::NotRead ? " (" + f->why + ")" : ""));
  }
  std::vector<std::string> expected = tree.Companies();
  expected.insert(expected.begin() + 4, "not read: " + locked + " (Permission denied)");
  EXPECT_EQ(found, expected);

  // A folder given is itself a company when it holds VELM.SYS; its data folder is not searched.
  companies::CompanySearch one({tree.Path("2024/acme")}, true);
  auto f = one.Next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->path, tree.Path("2024/acme"));
  EXPECT_EQ(f->below, "");
  EXPECT_FALSE(one.Next());
  // Without --recurse, a folder given twice (spelt two ways) is one company; a folder is taken
  // as it is, company or not.
  companies::CompanySearch as_given(
      {tree.Path("2024/acme"), tree.Path("2024/../2024/acme"), tree.Path("2024")}, false);
  std::vector<std::string> given;
  while (auto g = as_given.Next()) given.push_back(g->path);
  EXPECT_EQ(given, (std::vector<std::string>{tree.Path("2024/acme"), tree.Path("2024")}));

  // The same through velm-check: the folder told on standard error and in the closing table,
  // exit status 2, every company checked all the same.
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  books::ManyOptions o;
  o.folders = {tree.Path("")};
  o.recurse = true;
  o.jobs = 4;
  o.out = out;
  o.err = err;
  o.calls = &calls;
  EXPECT_EQ(books::CheckManyCompanies(o), 2);
  const auto text = [](std::FILE* file) {
    std::fflush(file);
    std::rewind(file);
    std::string s;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) s.append(buf, n);
    std::fclose(file);
    return s;
  };
  const std::string report = text(out), told = text(err);
  EXPECT_EQ(told, "velm-check: the folder " + locked + " could not be read: Permission denied\n");
  EXPECT_NE(report.find("  checked                       4\n"), std::string::npos) << report;
  EXPECT_NE(report.find("  folders not read              1\n      " + locked + " (Permission denied)\n"),
            std::string::npos)
      << report;
}

std::string Contents(std::FILE* file) {
  std::fflush(file);
  std::rewind(file);
  std::string s;
  char buf[4096];
  std::size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) s.append(buf, n);
  return s;
}

TEST(ManyCompanies, RunGivesOutEachCompanyWholeInTheSearchsOrderWhateverFinishesFirst) {
  ScratchDir tree;
  for (int i = 0; i < 40; ++i) fs::create_directories(tree.path() / ("c" + std::to_string(10 + i)));
  std::vector<std::string> roots;
  for (int i = 0; i < 40; ++i) roots.push_back(tree.File("c" + std::to_string(10 + i)));
  companies::CompanySearch search(roots, false);
  std::atomic<int> running{0}, most{0};
  const std::function<std::string(const companies::Found&)> job = [&](const companies::Found& f) {
    const int now = ++running;
    for (int m = most; now > m && !most.compare_exchange_weak(m, now);) {
    }
    // The later companies finish first.
    std::this_thread::sleep_for(
        std::chrono::milliseconds(40 - std::stoi(f.path.substr(f.path.size() - 2)) + 10));
    --running;
    return f.path;
  };
  std::vector<std::string> given;
  const std::thread::id caller = std::this_thread::get_id();
  const std::function<void(const companies::Found&, std::string&)> deliver = [&](const companies::Found& f,
                                                                                 std::string& r) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(r, f.path);
    given.push_back(r);
  };
  companies::ProgressLine none(-1, false);
  const companies::RunEnd end = companies::RunOverCompanies(search, {8, -1}, job, deliver, none);
  EXPECT_EQ(end.companies, 40);
  EXPECT_EQ(end.signal, 0);
  EXPECT_EQ(given, roots);
  EXPECT_GT(most.load(), 1);
  EXPECT_LE(most.load(), 8);
}

TEST(ManyCompanies, AJobThatThrowsStopsTheRunAndTheOthersUnderWayAreGivenOut) {
  ScratchDir tree;
  std::vector<std::string> roots;
  for (int i = 0; i < 30; ++i) roots.push_back(tree.File("c" + std::to_string(10 + i)));
  for (const auto& r : roots) fs::create_directories(r);
  companies::CompanySearch search(roots, false);
  const std::function<std::string(const companies::Found&)> job = [&](const companies::Found& f) {
    if (f.path == roots[5]) throw std::runtime_error("no memory for the report");
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return f.path;
  };
  std::vector<std::string> given;
  const std::function<void(const companies::Found&, std::string&)> deliver =
      [&](const companies::Found&, std::string& r) { given.push_back(r); };
  companies::ProgressLine none(-1, false);
  const companies::RunEnd end =
      companies::RunOverCompaniesTellingFailures(search, {4, -1}, job, deliver, none);
  EXPECT_EQ(end.failure, "no memory for the report");
  ASSERT_GE(given.size(), 6u);
  EXPECT_LT(given.size(), 30u);
  EXPECT_EQ(std::vector<std::string>(given.begin(), given.begin() + 5),
            std::vector<std::string>(roots.begin(), roots.begin() + 5));
  EXPECT_EQ(given[5], "");  // the failed one, with nothing to say
  EXPECT_EQ(end.companies, static_cast<long>(given.size()));
}

TEST(ManyCompanies, ProgressLineOnlyWhereItIsShown) {
  std::FILE* f = std::tmpfile();
  companies::ProgressLine shown(10, true, f);
  shown.Done(4);
  shown.Clear();
  const std::string seen = Contents(f);
  EXPECT_EQ(seen.substr(0, 20), "\r  4 of 10 companies");
  EXPECT_NE(seen.find(" left\x1b[K"), std::string::npos) << seen;
  EXPECT_EQ(seen.substr(seen.size() - 4), "\r\x1b[K");
  std::fclose(f);
  f = std::tmpfile();
  companies::ProgressLine hidden(10, false, f);
  hidden.Done(4);
  hidden.Clear();
  EXPECT_EQ(Contents(f), "");
  std::fclose(f);
}

TEST(ManyCompanies, VelmCheckGivesEachCompanyItsOwnReportInOrder) {
  Tree tree;
  const std::string check = Tool("velm-check");
  std::string blocks, lines_expected;
  for (const auto& c : tree.Companies()) {
    const Ran alone = Shell(check + " " + Q(c));
    blocks += alone.out + "\n";
  }
  for (const char* jobs : {"-j 1", "-j 8"}) {
    SCOPED_TRACE(jobs);
    const Ran r = Shell(check + " --recurse " + jobs + " " + Q(tree.Path("")));
    EXPECT_EQ(r.status, 1);  // the damaged company's error, the old one's warning
    ASSERT_GE(r.out.size(), blocks.size());
    EXPECT_EQ(r.out.substr(0, blocks.size()), blocks);
    EXPECT_EQ(r.out.substr(blocks.size()),
              "velm-check: 4 companies\n"
              "  checked                       4\n"
              "    with errors                 1\n"
              "    with warnings only          1\n"
              "    clean                       2\n"
              "  could not be checked          0\n"
              "  folders not read              0\n");
  }

  // Several folders without --recurse: each is one company; one that is not there is one that
  // could not be checked, and the status is 2.
  Ran r = Shell(check + " " + Q(tree.Path("2023/acme")) + " " + Q(tree.Path("2024/acme")));
  EXPECT_EQ(r.status, 0) << r.out;
  r = Shell(check + " " + Q(tree.Path("2023/acme")) + " " + Q(tree.Path("nowhere")));
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("velm-check " + tree.Path("nowhere") + ": could not be checked"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("  could not be checked          1\n"), std::string::npos) << r.out;
}

TEST(ManyCompanies, VelmCheckJsonLinesReadBackAsEachCompanysDocument) {
  Tree tree;
  // Enough companies for eight workers to overlap.
  for (int i = 0; i < 24; ++i)
    Lay(tree.dir.path() / "many" / ("c" + std::to_string(100 + i)), sample::SmallCompany());
  const std::string check = Tool("velm-check");
  ScratchDir singles;
  std::string paths;
  int n = 0;
  companies::CompanySearch search({tree.Path("")}, true);
  while (auto f = search.Next()) {
    const std::string file = singles.File(std::to_string(n++) + ".json");
    WriteBytes(file, Shell(check + " --json " + Q(f->path)).out);
    paths += " " + Q(f->path) + " " + Q(file);
  }
  ASSERT_EQ(n, 28);
  const std::string lines = singles.File("lines.jsonl");
  const Ran r = Shell(check + " --json --recurse -j 8 " + Q(tree.Path("")) + " > " + Q(lines));
  EXPECT_EQ(r.status, 1);
  // Each line one company's whole document with its path in front, in the search's order; then
  // the summary.
  const Ran py = Shell(
      "python3 -c 'import json,sys\n"
      "a = sys.argv[2:]\n"
      "docs = [json.loads(l) for l in open(sys.argv[1], encoding=\"utf-8\")]\n"
      "for i in range(0, len(a), 2):\n"
      "  d = docs[i // 2]\n"
      "  assert d.pop(\"path\") == a[i], a[i]\n"
      "  assert d == json.load(open(a[i + 1], encoding=\"utf-8\")), a[i]\n"
      "print(docs[-1])\n"
      "print(len(docs))' " +
          Q(lines) + paths,
      true);
  EXPECT_EQ(py.out,
            "{'summary': {'companies': 28, 'checked': 28, 'with_errors': 1, 'with_warnings': 1, 'clean': 26, "
            "'not_checked': 0, 'folders_not_read': 0, 'folders': []}}\n29\n");
}

TEST(ManyCompanies, VelmExportWritesEachCompanyAsAnExportOfItAlone) {
  Tree tree;
  const std::string exporter = Tool("velm-export");
  ScratchDir out;
  Ran r = Shell(exporter + " --recurse -j 8 " + Q(tree.Path("")) + " " + Q(out.File("all")));
  EXPECT_EQ(r.status, 0) << r.out;
  for (const std::string below : {"2023/acme", "2023/beta", "2024/acme", "2024/damaged"}) {
    SCOPED_TRACE(below);
    const std::string alone = out.File("alone-" + std::string(below).replace(4, 1, "-"));
    ASSERT_EQ(Shell(exporter + " " + Q(tree.Path(below)) + " " + Q(alone)).status, 0);
    const fs::path many = fs::path(out.File("all")) / below;
    EXPECT_EQ(Names(many), Names(alone));
    for (const auto& name : Names(alone)) {
      EXPECT_EQ(ReadBytes((many / name).string()), ReadBytes((fs::path(alone) / name).string())) << name;
    }
  }
  r = Shell(
      "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
      "print([(c[\"folder\"], c[\"path\"] == sys.argv[2] + \"/\" + c[\"folder\"], c[\"exported\"]) "
      "for c in d[\"companies\"]])' " +
          Q(out.File("all/velm-export.json")) + " " + Q(tree.dir.path().string()),
      true);
  EXPECT_EQ(r.out,
            "[('2023/acme', True, True), ('2023/beta', True, True), ('2024/acme', True, True), "
            "('2024/damaged', True, True)]\n");

  // Several folders: each company's folder has the name of the folder given in front (a
  // folder given that is a company, that name alone).
  r = Shell(exporter + " --recurse --format json " + Q(tree.Path("2023")) + " " + Q(tree.Path("2024/acme")) +
            " " + Q(out.File("two")));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_TRUE(FileThere(out.File("two/2023/acme/CUSTOMER.MAS.json")));
  EXPECT_TRUE(FileThere(out.File("two/2023/beta/CUSTOMER.MAS.json")));
  EXPECT_TRUE(FileThere(out.File("two/acme/CUSTOMER.MAS.json")));
  // Without --recurse each folder given is one company: 2023 holds no VELM.SYS.
  r = Shell(
      exporter + " " + Q(tree.Path("2023")) + " " + Q(tree.Path("2024/acme")) + " " + Q(out.File("three")),
      true);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find(tree.Path("2023") + ": not exported: no VELM.SYS"), std::string::npos) << r.out;
  EXPECT_TRUE(FileThere(out.File("three/acme/CUSTOMER.MAS.csv")));

  // Never into a company, and never over an earlier export without --force.
  const std::map<std::string, ByteString> before = [&] {
    std::map<std::string, ByteString> all;
    for (const auto& e : fs::recursive_directory_iterator(tree.dir.path())) {
      if (e.is_regular_file() && !IsRunRecord(e.path()))
        all[e.path().string()] = ReadBytes(e.path().string());
    }
    return all;
  }();
  r = Shell(exporter + " --recurse " + Q(tree.Path("")) + " " + Q(tree.Path("2024/acme/exports")), true);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("is inside the company"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(tree.Path("2024/acme/exports")));
  r = Shell(exporter + " --recurse " + Q(tree.Path("")) + " " + Q(out.File("all")), true);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.out.find("give --force"), std::string::npos) << r.out;
  EXPECT_EQ(Shell(exporter + " --force --recurse " + Q(tree.Path("")) + " " + Q(out.File("all"))).status, 0);
  for (const auto& [path, bytes] : before) EXPECT_EQ(ReadBytes(path), bytes) << path;
}

// The list of the companies exported takes its name only once it is whole: a list that could not
// be written (a full disk: here its part file leads to /dev/full) leaves the earlier export's
// list as it was, and the run says so.
TEST(ManyCompanies, VelmExportKeepsTheEarlierListWhenTheNewOneCannotBeWritten) {
  ScratchDir tree;
  Lay(tree.path() / "acme", sample::SmallCompany());
  const std::string command =
      Tool("velm-export") + " --force --recurse " + Q(tree.path().string()) + " " + Q(tree.File("out"));
  ASSERT_EQ(Shell(command).status, 0);
  const std::string list = tree.File("out/velm-export.json");
  const ByteString earlier = ReadBytes(list);
  // A link where the new list is written: refused with its name, never followed (to /dev/full
  // here), and left as it is; the earlier list stays.
  fs::create_symlink("/dev/full", list + ".part");
  const Ran r = Shell(command, true);
  EXPECT_EQ(r.status, 2) << r.out;
  EXPECT_NE(r.out.find("velm-export.json.part is a symbolic link"), std::string::npos) << r.out;
  ASSERT_FALSE(fs::is_symlink(list));  // read, it would never end
  EXPECT_EQ(ReadBytes(list), earlier);
  EXPECT_TRUE(fs::is_symlink(list + ".part"));
}

// A tree of one company: its closing table counts one company, not "1 companies". The conversion
// runs first, so that the check and the export find a 3.00 company.
TEST(ManyCompanies, TheClosingTableOfOneCompanySaysCompany) {
  ScratchDir tree;
  Lay(tree.path() / "only", sample::OldCompany());
  const std::string dir = Q(tree.path().string());
  const struct {
    std::string command, head;
  } runs[] = {
      {Tool("upgvelm") + " --batch --recurse " + dir, "upgvelm: 1 company\n"},
      {Tool("velm-check") + " --recurse " + dir, "velm-check: 1 company\n"},
      {Tool("velm-export") + " --recurse " + dir + " " + Q(tree.File("out")), "velm-export: 1 company\n"},
  };
  for (const auto& run : runs) {
    const Ran r = Shell(run.command, true);
    EXPECT_EQ(r.status, 0) << run.command << "\n" << r.out;
    EXPECT_NE(r.out.find(run.head), std::string::npos) << run.command << "\n" << r.out;
    EXPECT_EQ(r.out.find("1 companies"), std::string::npos) << run.command << "\n" << r.out;
  }
}

TEST(ManyCompanies, UpgvelmBatchConvertsEveryOldCompanyAndSaysAlreadyOnTheSecondRun) {
  ScratchDir tree;
  std::string expected;
  for (int i = 0; i < 12; ++i) {
    const std::string name = "old" + std::to_string(10 + i);
    Lay(tree.path() / name, sample::OldCompany());
    expected += tree.File(name) + ": converted (9 files)\n";
  }
  Lay(tree.path() / "zz-current", sample::SmallCompany());
  const std::string upgvelm = Tool("upgvelm");
  const std::string dir = tree.path().string();
  Ran r = Shell(upgvelm + " --batch --recurse -j 8 " + Q(dir));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, expected + tree.File("zz-current") + ": already 3.00\n" +
                       "upgvelm: 13 companies\n"
                       "  converted                    12\n"
                       "  already 3.00                  1\n"
                       "  partly converted              0\n"
                       "  refused                       0\n"
                       "  folders not read              0\n");
  for (int i = 0; i < 12; ++i) {
    const fs::path c = tree.path() / ("old" + std::to_string(10 + i));
    for (const auto& f : sample::OldCompanyConverted())
      EXPECT_EQ(ReadBytes((c / f.path).string()), f.bytes) << f.path;
  }

  // One company's master has a backup in the way: it is partly converted, the others already.
  Lay(tree.path() / "partly", sample::OldCompany());
  WriteBytes(tree.File("partly/DATA/CUSTOMER.OLD"), "in the way");
  r = Shell(upgvelm + " --batch --json --recurse -j 8 " + Q(dir));
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string lines = tree.File("lines.jsonl");
  WriteBytes(lines, r.out);
  r = Shell(
      "python3 -c 'import json,sys\n"
      "for l in open(sys.argv[1]):\n"
      "  d = json.loads(l)\n"
      "  print(d[\"summary\"] if \"summary\" in d else (d[\"path\"].split(\"/\")[-1], d[\"outcome\"], "
      "len(d[\"converted\"]), [x[\"file\"] for x in d[\"left\"]]))' " +
          Q(lines),
      true);
  std::string want;
  for (int i = 0; i < 12; ++i) want += "('old" + std::to_string(10 + i) + "', 'already 3.00', 0, [])\n";
  want += "('partly', 'partly converted', 8, ['DATA\\\\CUSTOMER.MAS'])\n";
  want += "('zz-current', 'already 3.00', 0, [])\n";
  want +=
      "{'companies': 14, 'converted': 0, 'already_current': 13, 'partly_converted': 1, 'refused': 0, "
      "'folders_not_read': 0, 'folders': []}\n";
  EXPECT_EQ(r.out, want);

  // A company whose books another program holds (a second process with the lock of its data
  // folder) is refused with the notice, and the others are converted; each company's claim
  // taken on its own worker. Nothing of the progress line reaches a standard error that is a
  // file. The holder is waited for once killed: its lock goes only when it is gone.
  for (const char* name : {"held", "free1", "free2"})
    Lay(tree.path() / "second" / name, sample::OldCompany());
  const std::string lock = tree.File("second/held/DATA/VELM.LCK"), held = tree.File("held.txt");
  const std::string errors = tree.File("errors.txt");
  r = Shell(
      "python3 -c 'import fcntl,os,struct,sys,time\n"
      "fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o644)\n"
      "fcntl.fcntl(fd, 37, struct.pack(\"hhqqi\", fcntl.F_WRLCK, 0, 0, 1, 0))\n"
      "print(\"held\", flush=True)\n"
      "time.sleep(30)' " +
      Q(lock) + " > " + Q(held) + " & P=$!; while ! grep -q held " + Q(held) + "; do sleep 0.05; done; " +
      upgvelm + " --batch --recurse -j 8 " + Q(tree.File("second")) + " 2> " + Q(errors) +
      "; S=$?; kill $P; wait $P; exit $S");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.out.substr(0, r.out.find("upgvelm: ")),
            tree.File("second/free1") + ": converted (9 files)\n" + tree.File("second/free2") +
                ": converted (9 files)\n" + tree.File("second/held") +
                ": refused: The Books Are In Use By Another Program. Nothing Has Been Changed.\n");
  EXPECT_EQ(ReadBytes(tree.File("second/held/VELM.SYS")).size(), 168u);
  EXPECT_EQ(ReadBytes(errors), "");
  r = Shell(upgvelm + " --batch " + Q(tree.File("second/held")));
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), tree.File("second/held") + ": converted (9 files)");

  // A usage error is 2; without --batch, UPGVELM is the program with its menu.
  EXPECT_EQ(Shell(upgvelm + " --batch --frobnicate " + Q(dir)).status, 2);
  EXPECT_EQ(Shell(upgvelm + " --batch -j 0 " + Q(dir)).status, 2);
  r = Shell(upgvelm + " --batch --help");
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("usage: upgvelm --batch [--json] [--recurse] [-j N] DIR..."), std::string::npos);
  r = Shell(upgvelm + " " + Q(dir) + " < /dev/null", true);
  EXPECT_EQ(r.status, 2) << r.out;
}

TEST(ManyCompanies, AReaderThatGoesAwayDoesNotCutAConversionShort) {
  ScratchDir tree;
  for (int i = 0; i < 16; ++i) Lay(tree.path() / ("c" + std::to_string(10 + i)), sample::OldCompany());
  const Ran r = Shell("bash -c " + Q(Tool("upgvelm") + " --batch --recurse -j 2 " + tree.path().string() +
                                     " | head -c 1 > /dev/null; echo ${PIPESTATUS[0]}"));
  EXPECT_TRUE(r.out == "2\n" || r.out == "0\n") << r.out;  // 2 once a write of the report failed
  for (int i = 0; i < 16; ++i) {
    const fs::path c = tree.path() / ("c" + std::to_string(10 + i));
    for (const auto& f : sample::OldCompanyConverted())
      EXPECT_EQ(ReadBytes((c / f.path).string()), f.bytes) << f.path;
  }
}

TEST(ManyCompanies, ATerminationSignalLetsTheCompaniesUnderWayFinish) {
  ScratchDir tree;
  for (int i = 0; i < 60; ++i) Lay(tree.path() / ("c" + std::to_string(10 + i)), sample::OldCompany());
  const std::string out = tree.File("out.txt");
  const Ran r =
      Shell(Tool("upgvelm") + " --batch --recurse -j 2 " + Q(tree.path().string()) + " > " + Q(out) +
            " & P=$!; while [ ! -s " + Q(out) + " ]; do sleep 0.01; done; kill -TERM $P; wait $P; echo $?");
  EXPECT_EQ(r.out, "143\n");  // ended by the signal, once the table was out
  const std::string report = ReadBytes(out);
  EXPECT_NE(report.find("stopped early by a signal"), std::string::npos) << report;
  // Every company is either converted whole, and said so, or not touched at all.
  int converted = 0;
  for (int i = 0; i < 60; ++i) {
    const std::string name = "c" + std::to_string(10 + i);
    const fs::path c = tree.path() / name;
    const bool said = report.find(c.string() + ": converted (9 files)\n") != std::string::npos;
    const auto& expected = said ? sample::OldCompanyConverted() : sample::OldCompany();
    for (const auto& f : expected)
      EXPECT_EQ(ReadBytes((c / f.path).string()), f.bytes) << name << " " << f.path;
    converted += said ? 1 : 0;
  }
  EXPECT_GT(converted, 0);
  EXPECT_LT(converted, 60);
}

}  // namespace
}  // namespace velm::test
