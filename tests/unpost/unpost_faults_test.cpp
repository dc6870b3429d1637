// UNPOST on a disk that lets it down, and stopped between its writes: the books end wholly as
// before or wholly unposted, the operator is told which, and an interrupted unposting is
// completed by the next start. Also the journal's own bytes: torn or altered, it is never taken.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/faulty_files.h"
#include "unpost/journal.h"
#include "unpost_fixture.h"

namespace velm::test {
namespace {

namespace fs = std::filesystem;

constexpr char kNothingChanged[] = "Nothing Has Been Changed.";
// The transaction file is named with its data path, as every message names a data file.
constexpr char kStopped[] = "UNPOST Was Stopped While Unposting Record 3 Of DATA\\JAN.TRN!!!";
constexpr char kCompleted[] = "That Unposting Has Now Been Completed.";

// The company with a charge in category 10 as record 3 of JAN.TRN: the unposting writes all
// four files.
CompanyFiles Company() { return CompanyFiles{}; }

// One start of UNPOST on a machine's files, with a screen and keys of its own.
struct Start {
  Start(VirtualMachine& vm, DosFiles& files) : screen(vm.errors), keys(screen), machine{vm.errors, screen, keys, files} {}
  TextScreen screen;
  WatchedKeys keys;
  Machine machine;
  std::optional<int> Run() { return RunUnpostOn(machine); }
};

// Chooses JAN.TRN and answers Y on record 3.
void UnpostRecord3(WatchedKeys& keys) {
  keys.script.Type("jan");
  for (Key k : {key::kEnter, Key('3'), key::kEnter, Key('Y'), key::kEnter}) keys.script.Add(k);
}

bool JournalThere(const VirtualMachine& vm) { return FileThere(vm.File("DATA/UNPOST.JNL")); }
bool WorkJournalThere(const VirtualMachine& vm) { return FileThere(vm.File("DATA/UNPOST.JNW")); }

::testing::AssertionResult NoticeIs(const TextScreen& s, std::string_view first, std::string_view second) {
  const int col = Kit::CentreColumn(static_cast<int>(first.size()));
  for (auto [row, text] : {std::pair{7, first}, std::pair{8, second}, std::pair{9, std::string_view("Key to CONTINUE ...")}}) {
    if (auto r = CellsAre(s, row, col, text, 14, 1); !r) return r << "\n" << Dump(s);
  }
  return ::testing::AssertionSuccess();
}

// A fresh start on the same files: it completes what a journal left behind says, tells so, and
// goes on to the chooser, where ESC ends it.
void ExpectNextStart(VirtualMachine& vm, bool completes) {
  Start next(vm, vm.host_files);
  if (completes) next.keys.script.Add('x');
  next.keys.script.Add(key::kEsc);
  EXPECT_EQ(next.Run(), 0);
  if (completes) {
    EXPECT_TRUE(NoticeIs(next.keys.seen.at(0), kStopped, kCompleted));
  }
  EXPECT_EQ(TextAt(next.keys.seen.back(), 7, 5, 20), "Name of Transaction ");
  EXPECT_FALSE(JournalThere(vm));
  EXPECT_FALSE(WorkJournalThere(vm));
}

// --- A step that fails ---

enum class After { Unchanged, HalfWithJournal, UnpostedWithJournal };

struct FaultCase {
  const char* name;
  std::vector<Fault> faults;
  const char* first;
  const char* second = kNothingChanged;
  After after = After::Unchanged;
  bool short_summary = false;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class UnpostFaultTest : public ::testing::TestWithParam<FaultCase> {};

TEST_P(UnpostFaultTest, WhollyBeforeOrWhollyUnpostedAndTold) {
  const FaultCase& c = GetParam();
  FaultyMachine fm;
  CompanyFiles files = Company();
  if (c.short_summary) files.summary->resize(22 * kSummaryCategoryRecordLength);
  LayOutCompany(fm.vm, files);
  for (const Fault& f : c.faults) fm.files.Inject(f);
  Start run(fm.vm, fm.files);
  UnpostRecord3(run.keys);
  run.keys.script.Add('x');
  EXPECT_EQ(run.Run(), 1);
  EXPECT_TRUE(fm.files.AllFired());
  EXPECT_TRUE(NoticeIs(run.keys.seen.back(), c.first, c.second));
  EXPECT_EQ(run.screen.RowText(7), std::string(80, ' ')) << "the screen is cleared at the end";

  EXPECT_EQ(JournalThere(fm.vm), c.after != After::Unchanged);
  EXPECT_FALSE(WorkJournalThere(fm.vm));
  if (c.after == After::Unchanged) {
    EXPECT_EQ(CompanyNow(fm.vm), CompanyOf(files));
  }
  if (c.after == After::UnpostedWithJournal) {
    EXPECT_EQ(CompanyNow(fm.vm), CompanyWithRecord3Unposted());
  }
  ExpectNextStart(fm.vm, c.after != After::Unchanged);
  EXPECT_EQ(CompanyNow(fm.vm), c.after == After::Unchanged ? CompanyOf(files) : CompanyWithRecord3Unposted());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnpostFaultTest,
    ::testing::Values(
        // Each of the four writes: the ones before it are undone.
        FaultCase{"CustomerWriteFails", {{FileOp::WriteRecord, 1, "CUSTOMER.MAS"}}, "The Unposting Could Not Be Written!!!"},
        FaultCase{"CategoryWriteFails", {{FileOp::WriteRecord, 1, "TRANS.CAT"}}, "The Unposting Could Not Be Written!!!"},
        FaultCase{"SummaryWriteFails", {{FileOp::WriteRecord, 1, "SUMMARY.CAT"}}, "The Unposting Could Not Be Written!!!"},
        FaultCase{"TransactionWriteFails", {{FileOp::WriteRecord, 1, "JAN.TRN"}}, "The Unposting Could Not Be Written!!!"},
        FaultCase{"SummaryFlushFails", {{FileOp::Flush, 1, "SUMMARY.CAT"}}, "The Unposting Could Not Be Written!!!"},
        // Count, shown, read again, checked writable, written (the chooser's test opens it on its own).
        FaultCase{"TransactionCloseFails", {{FileOp::Close, 5, "JAN.TRN"}}, "The Unposting Could Not Be Written!!!"},
        // The undo fails too: the journal stays, and the next start completes the change.
        FaultCase{"UndoFailsToo",
                  {{FileOp::WriteRecord, 1, "SUMMARY.CAT"}, {FileOp::WriteRecord, 2, "CUSTOMER.MAS"}},
                  "The Unposting Could Not Be Finished!!!",
                  "It Will Be Completed When UNPOST Starts Again.",
                  After::HalfWithJournal},
        // Done, but the journal stays: the next start finds every record changed and removes it.
        FaultCase{"JournalNotRemoved",
                  {{FileOp::Delete, 1, "UNPOST.JNL"}},
                  "The Unposting Is Done, But Its Journal Could Not Be Removed!!!",
                  "UNPOST Will Remove It When It Starts Again.",
                  After::UnpostedWithJournal},
        FaultCase{"JournalCannotBeOpened", {{FileOp::Open, 1, "UNPOST.JNW"}}, "The Unposting Could Not Be Recorded!!!"},
        FaultCase{"JournalCannotBeWritten", {{FileOp::WriteRecord, 1, "UNPOST.JNW"}}, "The Unposting Could Not Be Recorded!!!"},
        FaultCase{"JournalCannotBeFlushed", {{FileOp::Flush, 1, "UNPOST.JNW"}}, "The Unposting Could Not Be Recorded!!!"},
        FaultCase{"JournalNameNotSaved", {{FileOp::SyncDirectory, 1, "UNPOST.JNL"}}, "The Unposting Could Not Be Recorded!!!"},
        // Counted, read, then opened to be written (the existence test opens it on its own).
        FaultCase{"CategoryFileNotWritable", {{FileOp::Open, 3, "TRANS.CAT"}}, "DATA\\TRANS.CAT Cannot Be Written To!!!"},
        FaultCase{"CustomerReadFails", {{FileOp::ReadRecord, 2, "CUSTOMER.MAS"}}, "The Customer File Could Not Be Read!!!"},
        FaultCase{"CategoryReadFails", {{FileOp::ReadRecord, 1, "TRANS.CAT"}}, "The Transaction Category File Could Not Be Read!!!"},
        // The 23 records read at start-up, then the whole file at once.
        FaultCase{"SummaryReadFails", {{FileOp::ReadRecord, 24, "SUMMARY.CAT"}}, "The Summary File Could Not Be Read!!!"},
        FaultCase{"TransactionReadFails", {{FileOp::ReadRecord, 2, "JAN.TRN"}}, "The Transaction File Could Not Be Read!!!"},
        FaultCase{"SummaryFileShort", {}, "The Summary File Holds Fewer Than 23 Categories!!!", kNothingChanged,
                  After::Unchanged, true}),
    [](const auto& p) { return std::string(p.param.name); });

// --- Stopped between the writes ---

struct Killed {};

// Passes every call on until the program has written `writes` records of the data files (the
// journal's own writes not counted), then stops it dead at the next one, or at the removal of
// the journal after the last; with `torn`, that next record is first written half new, half old,
// as a write cut short by a power loss leaves it.
class StoppingFiles : public RecordingFiles {
 public:
  StoppingFiles(DosFiles& inner, int stop_after, bool torn) : RecordingFiles(inner), inner_(inner), writes_(stop_after), torn_(torn) {}
  std::unique_ptr<DosFile> Open(std::string_view name, OpenMode mode) override {
    auto f = inner_.Open(name, mode);
    return f ? std::make_unique<File>(*this, std::move(f), std::string(name)) : nullptr;
  }
  bool Delete(std::string_view name) override {
    if (name.find("UNPOST.JNL") != std::string_view::npos) throw Killed{};
    return inner_.Delete(name);
  }

 private:
  class File : public DosFile {
   public:
    File(StoppingFiles& files, std::unique_ptr<DosFile> inner, std::string name)
        : files_(files), inner_(std::move(inner)), name_(std::move(name)) {}
    std::int64_t Length() override { return inner_->Length(); }
    std::size_t ReadRecord(long n, std::span<unsigned char> r) override { return inner_->ReadRecord(n, r); }
    bool WriteRecord(long n, std::span<const unsigned char> r) override {
      if (name_.find("UNPOST.JN") == std::string::npos && files_.done_++ == files_.writes_) {
        if (files_.torn_) {
          std::vector<unsigned char> mixed(r.size());
          inner_->ReadRecord(n, mixed);
          std::copy(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(r.size() / 2), mixed.begin());
          inner_->WriteRecord(n, mixed);
          inner_->Flush();
        }
        throw Killed{};
      }
      return inner_->WriteRecord(n, r);
    }
    bool Flush() override { return inner_->Flush(); }
    bool Close() override { return inner_->Close(); }

   private:
    StoppingFiles& files_;
    std::unique_ptr<DosFile> inner_;
    std::string name_;
  };
  DosFiles& inner_;
  int writes_;
  bool torn_;
  int done_ = 0;
};

struct KillCase {
  const char* name;
  int writes;  // the records written before the stop
  bool torn;
};
void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

class KilledTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledTest, TheNextStartCompletesTheUnposting) {
  const KillCase& c = GetParam();
  VirtualMachine vm;
  LayOutCompany(vm, Company());
  StoppingFiles stopping(vm.host_files, c.writes, c.torn);
  Start run(vm, stopping);
  UnpostRecord3(run.keys);
  EXPECT_THROW(run.Run(), Killed);
  ASSERT_TRUE(JournalThere(vm)) << "the journal stands before the first write";
  if (c.writes == 0 && !c.torn) {
    EXPECT_EQ(CompanyNow(vm), CompanyOf(Company()));
  }
  ExpectNextStart(vm, true);
  EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
}

INSTANTIATE_TEST_SUITE_P(Kills, KilledTest,
                         ::testing::Values(KillCase{"BeforeTheFirstWrite", 0, false}, KillCase{"AfterTheCustomer", 1, false},
                                           KillCase{"AfterTheCategory", 2, false}, KillCase{"AfterTheSummary", 3, false},
                                           KillCase{"AfterAllFourBeforeTheJournalWent", 4, false},
                                           KillCase{"TornCustomer", 0, true}, KillCase{"TornCategory", 1, true},
                                           KillCase{"TornSummary", 2, true}, KillCase{"TornTransaction", 3, true}),
                         [](const auto& p) { return std::string(p.param.name); });

// A journal whose records hold neither their old nor their new bytes was overtaken by a change
// from elsewhere: no file is touched, the operator is told which record to look at.
TEST(Journal, FilesChangedSinceAreLeftAlone) {
  VirtualMachine vm;
  LayOutCompany(vm, Company());
  StoppingFiles stopping(vm.host_files, 2, false);
  Start run(vm, stopping);
  UnpostRecord3(run.keys);
  EXPECT_THROW(run.Run(), Killed);
  ByteString master = ReadBytes(vm.File("DATA/CUSTOMER.MAS"));
  master[2 * kCustomerRecordLength + 12] = 'Z';  // customer 3's name, changed by another program
  WriteBytes(vm.File("DATA/CUSTOMER.MAS"), master);
  const auto before = CompanyNow(vm);

  Start next(vm, vm.host_files);
  next.keys.script.Add('x');
  next.keys.script.Add(key::kEsc);
  EXPECT_EQ(next.Run(), 0);
  EXPECT_TRUE(NoticeIs(next.keys.seen.at(0), kStopped, "The Files Have Changed Since: Check That Record."));
  EXPECT_EQ(CompanyNow(vm), before);
  EXPECT_FALSE(JournalThere(vm));
}

// A completion that cannot be written keeps the journal and ends the program: the books must
// not be worked on half changed. The start after that completes it.
TEST(Journal, ACompletionThatFailsIsTriedAgain) {
  VirtualMachine vm;
  LayOutCompany(vm, Company());
  {
    StoppingFiles stopping(vm.host_files, 1, false);
    Start run(vm, stopping);
    UnpostRecord3(run.keys);
    EXPECT_THROW(run.Run(), Killed);
  }
  {
    FaultyFiles faulty(vm.host_files, vm.errors);
    faulty.Inject({FileOp::WriteRecord, 1, "SUMMARY.CAT"});
    Start run(vm, faulty);
    run.keys.script.Add('x');
    EXPECT_EQ(run.Run(), 1);
    EXPECT_TRUE(NoticeIs(run.keys.seen.at(0), kStopped, "It Could Not Be Completed: UNPOST Will Try Again."));
    EXPECT_TRUE(JournalThere(vm));
  }
  ExpectNextStart(vm, true);
  EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
}

// A journal that never took its name, or one that is torn or not a journal: the change never
// began, and the next start removes it without a word.
TEST(Journal, TornOrUnfinishedJournalsAreDiscarded) {
  Journal j;
  j.entries.push_back({"DATA\\CUSTOMER.MAS", 302, 3, std::string(302, 'o'), std::string(302, 'n')});
  const ByteString whole = EncodeJournal(j);
  const std::pair<const char*, ByteString> leftovers[] = {
      {"UNPOST.JNW", whole}, {"UNPOST.JNL", whole.substr(0, whole.size() / 2)}, {"UNPOST.JNL", "garbage"}, {"UNPOST.JNL", ""}};
  for (const auto& [name, bytes] : leftovers) {
    VirtualMachine vm;
    LayOutCompany(vm, Company());
    WriteBytes(vm.File(std::string("DATA/") + name), bytes);
    ExpectNextStart(vm, false);
    EXPECT_EQ(CompanyNow(vm), CompanyOf(Company())) << name;
  }
}

// A journal is outside input at a start: one that would have the start write anywhere but the
// records an unposting of this data directory writes is discarded, and that file is not touched.
TEST(Journal, AJournalNamingAnythingButTheBooksIsDiscarded) {
  const auto record = [](const ByteString& file, std::size_t n, std::size_t length) {
    return file.substr((n - 1) * length, length);
  };
  struct Case {
    const char* name;
    std::string target;  // the last entry's DOS name
    std::uint32_t customer_length = 302;
  };
  const Case cases[] = {{"a file beside VELM.SYS", "OUTSIDE.TRN"},
                        {"a path out of the data folder", "DATA\\..\\OUTSIDE.TRN"},
                        {"a file of another extension", "DATA\\OUTSIDE.TXT"},
                        {"the books with a record of the wrong length", "DATA\\JAN.TRN", 301}};
  for (const Case& c : cases) {
    VirtualMachine vm;
    LayOutCompany(vm, Company());
    const ByteString outside(117, 'o');
    WriteBytes(vm.File("OUTSIDE.TRN"), outside);
    WriteBytes(vm.File("DATA/OUTSIDE.TXT"), outside);
    const ByteString master = ReadBytes(vm.File("DATA/CUSTOMER.MAS"));
    const ByteString summary = ReadBytes(vm.File("DATA/SUMMARY.CAT"));
    Journal j;
    const ByteString customer = record(master, 1, 302).substr(0, c.customer_length);
    j.entries.push_back({"DATA\\CUSTOMER.MAS", c.customer_length, 1, customer, customer});
    j.entries.push_back({"DATA\\SUMMARY.CAT", 667, 1, summary.substr(0, 667), summary.substr(0, 667)});
    const ByteString target_now = c.target == "DATA\\JAN.TRN" ? record(ReadBytes(vm.File("DATA/JAN.TRN")), 1, 117) : outside;
    j.entries.push_back({c.target, 117, 1, target_now, ByteString(117, 'X')});
    WriteBytes(vm.File("DATA/UNPOST.JNL"), EncodeJournal(j));
    const auto before = CompanyNow(vm);
    ExpectNextStart(vm, false);
    EXPECT_EQ(CompanyNow(vm), before) << c.name;
    EXPECT_EQ(ReadBytes(vm.File("OUTSIDE.TRN")), outside) << c.name;
    EXPECT_EQ(ReadBytes(vm.File("DATA/OUTSIDE.TXT")), outside) << c.name;
  }
}

TEST(Journal, OnlyAWholeUnalteredJournalIsTaken) {
  Journal j;
  j.entries.push_back({"DATA\\CUSTOMER.MAS", 4, 3, "oldc", "newc"});
  j.entries.push_back({"DATA\\JAN.TRN", 2, 12, "o1", "n1"});
  const ByteString bytes = EncodeJournal(j);
  const auto decoded = DecodeJournal(bytes);
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->entries.size(), 2u);
  EXPECT_EQ(decoded->entries[1].file, "DATA\\JAN.TRN");
  EXPECT_EQ(decoded->entries[1].record_number, 12u);
  EXPECT_EQ(decoded->entries[0].new_bytes, "newc");
  for (std::size_t n = 0; n < bytes.size(); ++n) EXPECT_FALSE(DecodeJournal(bytes.substr(0, n))) << "cut to " << n;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ByteString altered = bytes;
    altered[i] = static_cast<char>(altered[i] ^ 0x10);
    EXPECT_FALSE(DecodeJournal(altered)) << "byte " << i;
  }
  EXPECT_FALSE(DecodeJournal(bytes + "x"));
}

}  // namespace
}  // namespace velm::test
