// velm-check over the audit trail the programs write: a whole trail checks clean, damage to it
// is found at its line, a data file changed by hand since the last recorded change is told, a
// change a stop left open is told with what its files show, and --history tells each change as
// a person reads it.
#include <gtest/gtest.h>

#include "company_fixture.h"
#include "tool_commands.h"
#include "acctpurg/acctpurg.h"
#include "acctpurg/undo.h"
#include "console/runner.h"
#include "datafiles/audit_trail.h"
#include "tools/books/check.h"
#include "tools/books/report_page.h"
#include "tools/books/text_out.h"
#include "unpost/unpost.h"

namespace velm::test {
namespace {

using books::Severity;

std::vector<const books::Finding*> OfCode(const books::Report& r, const std::string& code) {
  std::vector<const books::Finding*> found;
  for (const books::Finding* f : r.Ordered()) {
    if (f->code == code) found.push_back(f);
  }
  return found;
}

// UNPOST takes back the first transaction of JAN.TRN it can; its record number.
long UnpostOne(Company& c) {
  const long n = c.FirstTransaction("JAN.TRN", Unpostable);
  ScriptedKeys keys;
  keys.Type("jan\r" + std::to_string(n) + "\rY\r");
  keys.Add(key::kEsc);
  Machine machine{c.vm.errors, c.vm.screen, keys, c.vm.host_files, c.vm.host_claims};
  EXPECT_EQ(RunProgram(machine, RunUnpost), 0);
  EXPECT_EQ(keys.Remaining(), 0u);
  return n;
}

books::Report Check(Company& c) {
  return books::CheckCompany(c.vm.host_files, c.vm.host_claims, c.vm.errors);
}

TEST(TrailCheck, AnUnpostingIsRecordedWholeAndChecksClean) {
  Company c;
  const long n = UnpostOne(c);
  const TrailRead trail = ReadTrail(c.vm.host_files, "DATA\\AUDIT.LOG");
  ASSERT_EQ(trail.lines.size(), 2u);
  const TrailLine& begin = trail.lines[0];
  EXPECT_EQ(begin["change"].Str(), "unpost");
  EXPECT_EQ(begin["what"]["file"].Str(), "JAN.TRN");
  EXPECT_EQ(begin["what"]["record"].Int(), n);
  // The four records, each with its digests before and after, and their files whole.
  const TrailJson& files = begin["files"];
  ASSERT_EQ(files.Items().size(), 4u);
  EXPECT_EQ(files.Items()[0]["file"].Str(), "CUSTOMER.MAS");
  EXPECT_EQ(files.Items()[3]["file"].Str(), "JAN.TRN");
  EXPECT_EQ(files.Items()[3]["record"].Int(), n);
  const ByteString jan = ReadBytes(c.Data("JAN.TRN"));
  EXPECT_EQ(files.Items()[3]["record_length"].Int(), 117);
  EXPECT_TRUE(files.Items()[3]["after"].IsNull()) << "the file whole is not read for its digest";
  EXPECT_EQ(files.Items()[3]["record_after"].Str(),
            Sha256Hex(std::string_view(jan).substr(static_cast<std::size_t>(n - 1) * kTransactionRecordLength,
                                                   kTransactionRecordLength)));
  EXPECT_EQ(trail.lines[1]["outcome"].Str(), "done");
  EXPECT_EQ(trail.lines[1]["by"].Str(), "the change");

  const books::Report r = Check(c);
  EXPECT_EQ(r.Count(Severity::Error) + r.Count(Severity::Warning), 0) << r.Text("c");
  EXPECT_EQ(r.FilesChecked(), 12) << "the trail is checked with the books";

  std::string out, complaint;
  EXPECT_EQ(books::CompanyHistory(c.vm.host_files, false, out, complaint), 0);
  const TransactionRecord t = c.Transaction("JAN.TRN", n);
  EXPECT_NE(out.find(" UNPOST by "), std::string::npos) << out;
  EXPECT_NE(out.find(": JAN.TRN record " + std::to_string(n) + ", "), std::string::npos) << out;
  EXPECT_NE(out.find(", taken back\n"), std::string::npos) << out;
  EXPECT_NE(out.find(books::FieldText(t.CustomerId)), std::string::npos) << out;
  EXPECT_TRUE(complaint.empty());
  EXPECT_EQ(books::CompanyHistory(c.vm.host_files, true, out, complaint), 0);
  const std::optional<TrailJson> line = TrailJson::Parse(out.substr(0, out.size() - 1));
  ASSERT_TRUE(line) << out;
  EXPECT_EQ((*line)["outcome"].Str(), "done");
  EXPECT_EQ((*line)["change"].Str(), "unpost");
  EXPECT_EQ((*line)["line"].Int(), 1);

  // velm-report's page tells the same history.
  const books::CompanyBooks books = books::ReadCompanyBooks(c.vm.host_files, c.vm.errors, ".", "test", 0);
  ASSERT_EQ(books.history.size(), 1u);
  const std::string page = books::CompanyPage(books, {"c", "2027-01-04T18:00:00Z", "3.0.0"});
  EXPECT_NE(page.find("<section><h2>History</h2><ol><li>" + books::HtmlText(books.history[0]) + "</li></ol>"),
            std::string::npos);
  EXPECT_NE(books.history[0].find(", taken back"), std::string::npos);
}

TEST(TrailCheck, AFileChangedByHandSinceTheLastRecordedChangeIsTold) {
  Company c;
  UnpostOne(c);
  // The unposting's customer record, changed by hand.
  const TrailRead trail = ReadTrail(c.vm.host_files, "DATA\\AUDIT.LOG");
  const long customer = static_cast<long>(trail.lines[0]["files"].Items()[0]["record"].Int());
  c.EditCustomer(customer, [](CustomerRecord& r) { r.Charges += 1; });
  books::Report r = Check(c);
  auto found = OfCode(r, "changed-outside");
  ASSERT_EQ(found.size(), 1u) << r.Text("c");
  EXPECT_EQ(found[0]->file, "DATA\\CUSTOMER.MAS");
  EXPECT_EQ(found[0]->record, customer);
  EXPECT_NE(found[0]->what.find("changed since the last recorded change, outside these programs: record " +
                                std::to_string(customer) + " is not what line 2"),
            std::string::npos)
      << found[0]->what;
  EXPECT_EQ(r.ExitStatus(), 1);

  // A file recorded whole (the master after a purge), changed by hand anywhere.
  Company p;
  ScriptedKeys keys;
  keys.Type("Y\r");
  for (std::size_t n = 1; n * kCustomerRecordLength <= ReadBytes(p.Data("CUSTOMER.MAS")).size(); ++n)
    keys.Type("N\r");
  Machine machine{p.vm.errors, p.vm.screen, keys, p.vm.host_files, p.vm.host_claims};
  ASSERT_EQ(RunProgram(machine, RunAcctpurg), 0);
  EXPECT_TRUE(OfCode(Check(p), "changed-outside").empty());
  p.EditCustomer(2, [](CustomerRecord& rec) { rec.Name = "Someone Else"; });
  r = Check(p);
  found = OfCode(r, "changed-outside");
  ASSERT_EQ(found.size(), 1u) << r.Text("p");
  EXPECT_EQ(found[0]->record, 0);
  EXPECT_NE(found[0]->what.find("outside these programs: line 2 of the trail ("), std::string::npos)
      << found[0]->what;
}

TEST(TrailCheck, DamageToTheTrailIsFoundAtItsLine) {
  Company c;
  UnpostOne(c);
  UnpostOne(c);  // the next one it can: four lines
  const ByteString whole = ReadBytes(c.Data("AUDIT.LOG"));
  const std::size_t second = whole.find('\n') + 1;
  const std::size_t third = whole.find('\n', second) + 1;
  struct Case {
    const char* name;
    ByteString trail;
    long line;
  };
  const Case cases[] = {
      {"SecondLineRemoved", whole.substr(0, second) + whole.substr(third), 2},
      {"CutShort", whole.substr(0, whole.size() - 10), 4},
      {"ByteChanged", ByteString(whole).replace(second + 30, 1, "X"), 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WriteBytes(c.Data("AUDIT.LOG"), k.trail);
    const books::Report r = Check(c);
    const auto found = OfCode(r, "trail-broken");
    ASSERT_EQ(found.size(), 1u) << r.Text("c");
    EXPECT_EQ(found[0]->record, k.line);
    EXPECT_EQ(found[0]->severity, Severity::Error);
    std::string out, complaint;
    EXPECT_EQ(books::CompanyHistory(c.vm.host_files, false, out, complaint), 1);
    EXPECT_NE(complaint.find("line " + std::to_string(k.line)), std::string::npos) << complaint;
  }
}

TEST(TrailCheck, AChangeLeftOpenIsToldWithWhatItsFilesShow) {
  Company c;
  UnpostOne(c);
  // The unposting's end never written: a stop after the change, before its end.
  const ByteString whole = ReadBytes(c.Data("AUDIT.LOG"));
  WriteBytes(c.Data("AUDIT.LOG"), whole.substr(0, whole.find('\n') + 1));
  books::Report r = Check(c);
  auto found = OfCode(r, "trail-open");
  ASSERT_EQ(found.size(), 1u) << r.Text("c");
  EXPECT_NE(found[0]->means.find("as after it"), std::string::npos) << found[0]->means;
  EXPECT_TRUE(OfCode(r, "changed-outside").empty()) << r.Text("c");

  // Its customer's record changed since: neither, and that file named.
  const TrailRead trail = ReadTrail(c.vm.host_files, "DATA\\AUDIT.LOG");
  const long customer = static_cast<long>(trail.lines[0]["files"].Items()[0]["record"].Int());
  c.EditCustomer(customer, [](CustomerRecord& rec) { rec.Charges += 1; });
  r = Check(c);
  found = OfCode(r, "trail-open");
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NE(found[0]->means.find("neither as before nor as after it (CUSTOMER.MAS)"), std::string::npos)
      << found[0]->means;
}

// ACCTPURG over the company of `customers` customers, dropping the last; its exit code.
int PurgeTheLastCustomer(Company& c, long customers) {
  ScriptedKeys keys;
  keys.Type("Y\r");
  for (long n = 1; n < customers; ++n) keys.Type("N\r");
  keys.Type("Y\r");
  Machine machine{c.vm.errors, c.vm.screen, keys, c.vm.host_files, c.vm.host_claims};
  return RunProgram(machine, RunAcctpurg);
}

// ACCTPURG, then UNPOST, on one company: one trail, its chain whole, both changes in the
// history, the books checking clean, and the purge no longer undone over the unposting.
TEST(TrailCheck, TwoProgramsOneAfterTheOther) {
  Company c;
  const ByteString master = ReadBytes(c.Data("CUSTOMER.MAS"));
  const long customers = static_cast<long>(master.size() / kCustomerRecordLength);
  // The last customer goes (whose transactions none of the unpostings below touch).
  ASSERT_EQ(PurgeTheLastCustomer(c, customers), 0);
  UnpostOne(c);

  const TrailRead trail = ReadTrail(c.vm.host_files, "DATA\\AUDIT.LOG");
  ASSERT_EQ(trail.lines.size(), 4u);
  EXPECT_FALSE(VerifyChain(trail).broken);
  EXPECT_EQ(trail.lines[0]["program"].Str(), "ACCTPURG");
  EXPECT_EQ(trail.lines[2]["program"].Str(), "UNPOST");
  const books::Report r = Check(c);
  EXPECT_EQ(r.Count(Severity::Error) + r.Count(Severity::Warning), 0) << r.Text("c");
  std::string out, complaint;
  EXPECT_EQ(books::CompanyHistory(c.vm.host_files, false, out, complaint), 0);
  ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 2) << out;
  EXPECT_NE(out.find(" ACCTPURG by "), std::string::npos) << out;
  EXPECT_NE(out.find(": 1 customer removed (record " + std::to_string(customers) + " "), std::string::npos)
      << out;
  EXPECT_NE(out.find(customers - 1 == 1 ? "1 kept" : std::to_string(customers - 1) + " kept"),
            std::string::npos);

  std::vector<std::string> said;
  const UndoLines lines{[&](std::string_view l) { said.emplace_back(l); }, [] { return std::string(); }};
  EXPECT_EQ(UndoLastPurge(c.vm.host_files, c.vm.host_claims, c.vm.errors, true, lines), 1);
  ASSERT_FALSE(said.empty());
  EXPECT_NE(said.back().find("UNPOST Has Changed The Master Since The Purge Of "), std::string::npos)
      << said.back();
}

// velm-check --history and acctpurg --undo as an operator runs them.
TEST(TrailCheck, HistoryAndTheUndoOnTheCommandLine) {
  Company c;
  const ByteString master = ReadBytes(c.Data("CUSTOMER.MAS"));
  const long customers = static_cast<long>(master.size() / kCustomerRecordLength);
  ASSERT_EQ(PurgeTheLastCustomer(c, customers), 0);
  const std::string dir = Q(c.vm.dir.path().string());
  const std::string check = Tool("velm-check"), acctpurg = Tool("acctpurg");

  Ran r = Shell(check + " --history " + dir, true);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_NE(r.out.find(" ACCTPURG by "), std::string::npos) << r.out;
  r = Shell(check + " --history --json " + dir +
                " | python3 -c 'import json,sys; [print(d[\"change\"], d[\"outcome\"], d[\"uid\"]) "
                "for d in map(json.loads, sys.stdin)]'");
  EXPECT_EQ(r.out, "purge done " + std::to_string(getuid()) + "\n");
  EXPECT_EQ(Shell(check + " --history " + dir + " " + dir, true).status, 2);

  r = Shell("cd " + dir + " && echo n | " + acctpurg + " --undo", true);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Bring them back (Y or N): Nothing has been changed."), std::string::npos) << r.out;
  // At the end of the input (nothing typed) the question ends its line before the answer to it.
  r = Shell("cd " + dir + " && " + acctpurg + " --undo < /dev/null", true);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Bring them back (Y or N): \nNothing has been changed."), std::string::npos) << r.out;
  r = Shell("cd " + dir + " && " + acctpurg + " --undo --yes < /dev/null", true);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(ReadBytes(c.Data("CUSTOMER.MAS")), master);
  r = Shell(check + " --history " + dir, true);
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find(" undone: 1 customer brought back (record " + std::to_string(customers) + " "),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("), the undone master kept as CUSTOMER.UND\n"), std::string::npos) << r.out;
  r = Shell("cd " + dir + " && " + acctpurg + " --undo --yes < /dev/null", true);
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("Undone Already"), std::string::npos) << r.out;
  EXPECT_EQ(Shell("cd " + dir + " && " + acctpurg + " --undo --no", true).status, 2);

  // A trail whose second line is gone: the history is told with the line that breaks it.
  const ByteString trail = ReadBytes(c.Data("AUDIT.LOG"));
  const std::size_t second = trail.find('\n') + 1;
  WriteBytes(c.Data("AUDIT.LOG"), trail.substr(0, second) + trail.substr(trail.find('\n', second) + 1));
  r = Shell("(" + check + " --history " + dir + " 2>&1 >/dev/null)");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("velm-check: the trail's chain breaks: line 2 does not follow line 1"),
            std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace velm::test
