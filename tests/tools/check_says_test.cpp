// What velm-check says a program does, set beside what that program does with the same files:
// for each finding whose sentence tells a program's decision, the check on a company and the
// program run in-process on that very company.
#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "company_fixture.h"
#include "console/runner.h"
#include "tools/books/check.h"
#include "unpost/unpost.h"
#include "upgvelm/upgvelm.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

// The sentence of the one finding of `code` about `file`; empty (and a failure) when there is none.
std::string MeansOf(Company& c, const std::string& code, const std::string& file) {
  const books::Report r = books::CheckCompany(c.vm.host_files, c.vm.host_claims, c.vm.errors);
  for (const books::Finding* f : r.Ordered()) {
    if (f->code == code && f->file == file) return f->means;
  }
  ADD_FAILURE() << "no " << code << " finding about " << file << "\n" << r.Text("c");
  return {};
}

// Scripted keys that note row 2 (the message line) at every wait.
struct NotingMessages : KeySource {
  ScriptedKeys keys;
  const TextScreen& screen;
  std::vector<std::string> messages{};
  explicit NotingMessages(const TextScreen& s) : screen(s) {}
  Key WaitForKey() override {
    messages.push_back(screen.RowText(2));
    return keys.WaitForKey();
  }
};

int RunOn(Company& c, KeySource& keys, MainLine program) {
  Machine machine{c.vm.errors, c.vm.screen, keys, c.vm.host_files, c.vm.host_claims};
  return RunProgram(machine, program);
}

// Cuts the last 30 bytes off a file of 117-byte records: its last record is then held in part.
void CutLastRecord(Company& c, const std::string& file) {
  c.Edit(c.Data(file), [](ByteString& b) { b.resize(b.size() - 30); });
}

TEST(VelmCheckSays, UnpostRefusesAPartialTransactionRecord) {
  Company c;
  CutLastRecord(c, "JAN.TRN");
  const std::string means = MeansOf(c, "partial-record", "DATA\\JAN.TRN");
  EXPECT_NE(means.find("UNPOST refuses it as a record that cannot be read"), std::string::npos) << means;
  EXPECT_EQ(means.find("blank"), std::string::npos) << means;

  // UNPOST on that record (the one it offers first): refused, nothing written.
  const auto before = c.Snapshot();
  NotingMessages keys(c.vm.screen);
  keys.keys.Type("jan\r");
  keys.keys.Add(key::kEnter);  // the last record, offered
  keys.keys.Add('x');          // the message
  keys.keys.Add(key::kEsc);
  EXPECT_EQ(RunOn(c, keys, RunUnpost), 0);
  bool refused = false;
  for (const auto& m : keys.messages)
    refused |= m.find("CANNOT UNPOST A RECORD THAT CANNOT BE READ") != std::string::npos;
  EXPECT_TRUE(refused);
  EXPECT_EQ(c.Snapshot(), before);
}

// The flags of a record UNPOST refuses as partial are not what the programs take it for; those
// past the end of the file are not findings at all (the partial record is).
TEST(VelmCheckSays, APartialRecordsFlagsAreNotTakenForAnything) {
  struct Case {
    const char* name;
    std::size_t cut;  // bytes cut off the last record
    std::vector<std::string> flagged;
  };
  const Case cases[] = {{"all three flags gone", 30, {}}, {"Deleted gone, Billed odd", 1, {"Billed"}}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Company c;
    const long last = static_cast<long>(ReadBytes(c.Data("JAN.TRN")).size() / kTransactionRecordLength);
    c.EditTransaction("JAN.TRN", last, [](TransactionRecord& t) { t.Billed = "N"; });
    c.Edit(c.Data("JAN.TRN"), [&](ByteString& b) { b.resize(b.size() - k.cut); });
    const books::Report r = books::CheckCompany(c.vm.host_files, c.vm.host_claims, c.vm.errors);
    std::vector<std::string> flagged;
    for (const books::Finding* f : r.Ordered()) {
      if (f->code != std::string("flag")) continue;
      EXPECT_EQ(f->record, last);
      flagged.push_back(f->field);
      EXPECT_EQ(f->means,
                "UNPOST refuses this record as one that cannot be read (the file holds only part of it)");
    }
    EXPECT_EQ(flagged, k.flagged) << r.Text("c");
  }
}

TEST(VelmCheckSays, UpgvelmReadsThePartOfAnOldRecordThatIsMissingAsBlanks) {
  Company c(Company::BeforeThree);
  CutLastRecord(c, "JAN.TRN");
  const std::string means = MeansOf(c, "partial-record", "DATA\\JAN.TRN");
  EXPECT_NE(means.find("UPGVELM reads its missing bytes as blanks"), std::string::npos) << means;
  EXPECT_EQ(means.find("UNPOST"), std::string::npos) << means;

  // UPGVELM converts it, the last record made whole from the blank old record.
  const ByteString old = ReadBytes(c.Data("JAN.TRN"));
  const std::size_t count = old.size() / kOldTransactionRecordLength + 1;
  ByteString last = old.substr((count - 1) * kOldTransactionRecordLength);
  last += AsString(BlankOldTransactionBytes()).substr(last.size());
  ScriptedKeys keys;
  keys.Type("5\rjan\r");
  keys.Add(key::kEsc);
  keys.Type("0\r");
  EXPECT_EQ(RunOn(c, keys, RunUpgvelm), 0);
  const ByteString converted = ReadBytes(c.Data("JAN.TRN"));
  ASSERT_EQ(converted.size(), count * kTransactionRecordLength);
  EXPECT_EQ(converted.substr((count - 1) * kTransactionRecordLength),
            AsString(ConvertOldTransaction(AsBytes(last))));
}

// A backup that holds the file's very bytes (a conversion stopped before its swap) is given up
// and the file converted; any other stops the step.
TEST(VelmCheckSays, UpgvelmGivesUpABackupThatIsTheFilesCopyAndStopsAtAnyOther) {
  for (const bool copy : {true, false}) {
    SCOPED_TRACE(copy ? "a copy" : "another backup");
    Company c(Company::BeforeThree);
    const ByteString master = ReadBytes(c.Data("CUSTOMER.MAS"));
    WriteBytes(c.Data("CUSTOMER.OLD"), copy ? master : ByteString("an older master"));
    const std::string code = copy ? "backup" : "backup-in-the-way";
    const std::string means = MeansOf(c, code, "DATA\\CUSTOMER.OLD");
    EXPECT_NE(means.find(copy ? "UPGVELM gives it up and converts CUSTOMER.MAS"
                              : "UPGVELM does not convert CUSTOMER.MAS"),
              std::string::npos)
        << means;

    ScriptedKeys keys;
    keys.Type("2\r");
    if (!copy) keys.Add('x');  // the notice that the backup is in the way
    keys.Type("0\r");
    EXPECT_EQ(RunOn(c, keys, RunUpgvelm), 0);
    EXPECT_EQ(keys.Remaining(), 0u);
    const ByteString now = ReadBytes(c.Data("CUSTOMER.MAS"));
    if (copy) {
      EXPECT_EQ(now.size(), master.size() / kOldCustomerRecordLength * kCustomerRecordLength) << "converted";
      EXPECT_EQ(ReadBytes(c.Data("CUSTOMER.OLD")), master);
    } else {
      EXPECT_EQ(now, master) << "left as it was";
    }
  }
}

// A transaction whose categories the tables cannot take, or whose amount is no number: the
// check's finding and UNPOST's refusal of that very record come from the one rule UNPOST
// decides by.
TEST(VelmCheckSays, UnpostCannotTakeBackWhatItsCategoryTablesCannotTake) {
  const struct {
    const char* code;
    const char* field;
    float summary, category;
    const char* says;
    const char* refusal;
    double amount = 100;
  } cases[] = {
      {"summary-category", "SummaryCategory", 24.0f, 1.0f, "UNPOST cannot take the transaction back",
       "CANNOT UNPOST: SUMMARY CATEGORY NOT 1 TO 23"},
      {"trans-category", "TransCategory", 10.0f, 99.0f,
       "UNPOST cannot take the transaction out of its category",
       "CANNOT UNPOST: TRANSACTION CATEGORY NOT ON FILE"},
      {"not-finite", "Amount", 10.0f, 1.0f, "UNPOST refuses to take this transaction back",
       "CANNOT UNPOST: AN AMOUNT IS NOT A NUMBER", std::numeric_limits<double>::quiet_NaN()},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.code);
    Company c;
    const long n = c.FirstTransaction("JAN.TRN", Unpostable);
    c.EditTransaction("JAN.TRN", n, [&](TransactionRecord& t) {
      t.SummaryCategory = k.summary;
      t.TransCategory = k.category;
      t.Amount = k.amount;
    });
    const books::Report r = books::CheckCompany(c.vm.host_files, c.vm.host_claims, c.vm.errors);
    std::string means;
    for (const books::Finding* f : r.Ordered()) {
      if (f->code == k.code && f->record == n && f->field == k.field) means = f->means;
    }
    EXPECT_NE(means.find(k.says), std::string::npos) << r.Text("c");

    const auto before = c.Snapshot();
    NotingMessages keys(c.vm.screen);
    keys.keys.Type("jan\r" + std::to_string(n) + "\r");
    keys.keys.Add('x');  // the message
    keys.keys.Add(key::kEsc);
    EXPECT_EQ(RunOn(c, keys, RunUnpost), 0);
    bool refused = false;
    for (const auto& m : keys.messages) refused |= m.find(k.refusal) != std::string::npos;
    EXPECT_TRUE(refused);
    EXPECT_EQ(c.Snapshot(), before);
  }
}

}  // namespace
}  // namespace velm::test
