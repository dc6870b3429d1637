// UNPOST on a disk that lets it down, and stopped between its writes: the books end wholly as
// before or wholly unposted, the operator is told which, and an interrupted unposting is
// completed by the next start. Also the journal's own bytes: torn or altered, it is never taken.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>

#include "datafiles/audit_trail.h"
#include "support/faulty_files.h"
#include "unpost/journal.h"
#include "unpost/recovery.h"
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
  Start(VirtualMachine& vm, DosFiles& files) : Start(vm, files, vm.host_claims) {}
  Start(VirtualMachine& vm, DosFiles& files, BooksClaims& claims)
      : screen(vm.errors), keys(screen), machine{vm.errors, screen, keys, files, claims} {}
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

// The lines of a notice from row 7, each from the column that centres the first, and "Key to
// CONTINUE ..." under them; nothing else on the screen.
using NoticeLines = std::vector<std::string>;
::testing::AssertionResult NoticeIs(const TextScreen& s, const NoticeLines& lines) {
  const int col = std::max(1, Kit::CentreColumn(static_cast<int>(lines.front().size())));
  NoticeLines all = lines;
  all.push_back("Key to CONTINUE ...");
  for (int row = 1; row <= 25; ++row) {
    const int i = row - 7;
    const std::string want =
        i >= 0 && i < static_cast<int>(all.size()) ? all[static_cast<std::size_t>(i)] : "";
    if (want.empty()) {
      if (s.RowText(row) != std::string(80, ' '))
        return ::testing::AssertionFailure() << "row " << row << "\n" << Dump(s);
    } else if (auto r = CellsAre(s, row, col, want, 14, 1); !r) {
      return r << "\n" << Dump(s);
    }
  }
  return ::testing::AssertionSuccess();
}
::testing::AssertionResult NoticeIs(const TextScreen& s, std::string_view first, std::string_view second) {
  return NoticeIs(s, NoticeLines{std::string(first), std::string(second)});
}

const NoticeLines kCompletedNotice{kStopped, kCompleted};
const NoticeLines kAlreadyCompleteNotice{"The Unposting Of Record 3 Of DATA\\JAN.TRN Was Already Complete.",
                                         "Its Journal, Left Behind, Has Now Been Removed."};

// A fresh start on the same files: it tells each notice in turn (a key each), goes on to the
// chooser, where ESC ends it, and leaves no journal behind; over `files`, the machine's own or a
// host that fails on demand.
void ExpectNextStart(VirtualMachine& vm, const std::vector<NoticeLines>& notices, HostDosFiles& files) {
  HostBooksClaims claims(files);
  Start next(vm, files, claims);
  for (std::size_t i = 0; i < notices.size(); ++i) next.keys.script.Add('x');
  next.keys.script.Add(key::kEsc);
  EXPECT_EQ(next.Run(), 0);
  ASSERT_EQ(next.keys.seen.size(), notices.size() + 1);
  for (std::size_t i = 0; i < notices.size(); ++i) EXPECT_TRUE(NoticeIs(next.keys.seen[i], notices[i]));
  EXPECT_EQ(TextAt(next.keys.seen.back(), 7, 5, 20), "Name of Transaction ");
  EXPECT_FALSE(JournalThere(vm));
  EXPECT_FALSE(WorkJournalThere(vm));
}

void ExpectNextStart(VirtualMachine& vm, const std::vector<NoticeLines>& notices) {
  ExpectNextStart(vm, notices, vm.host_files);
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
  // After "The Unposting Is Done, But ..." the next start finds the change complete already.
  std::vector<NoticeLines> next;
  if (c.after == After::HalfWithJournal) next = {kCompletedNotice};
  if (c.after == After::UnpostedWithJournal) next = {kAlreadyCompleteNotice};
  ExpectNextStart(fm.vm, next);
  EXPECT_EQ(CompanyNow(fm.vm), c.after == After::Unchanged ? CompanyOf(files) : CompanyWithRecord3Unposted());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UnpostFaultTest,
    ::testing::Values(
        // Each of the four writes: the ones before it are undone.
        FaultCase{"CustomerWriteFails",
                  {{FileOp::WriteRecord, 1, "CUSTOMER.MAS"}},
                  "The Unposting Could Not Be Written!!!"},
        FaultCase{"CategoryWriteFails",
                  {{FileOp::WriteRecord, 1, "TRANS.CAT"}},
                  "The Unposting Could Not Be Written!!!"},
        FaultCase{"SummaryWriteFails",
                  {{FileOp::WriteRecord, 1, "SUMMARY.CAT"}},
                  "The Unposting Could Not Be Written!!!"},
        FaultCase{"TransactionWriteFails",
                  {{FileOp::WriteRecord, 1, "JAN.TRN"}},
                  "The Unposting Could Not Be Written!!!"},
        FaultCase{"SummaryFlushFails",
                  {{FileOp::Flush, 1, "SUMMARY.CAT"}},
                  "The Unposting Could Not Be Written!!!"},
        // Count, shown, read again, checked writable, written (the chooser's existence test
        // opens it on its own).
        FaultCase{"TransactionCloseFails",
                  {{FileOp::Close, 5, "JAN.TRN"}},
                  "The Unposting Could Not Be Written!!!"},
        // The undo fails too: the journal stays, and the next start completes the change.
        FaultCase{"UndoFailsToo",
                  {{FileOp::WriteRecord, 1, "SUMMARY.CAT"}, {FileOp::WriteRecord, 2, "CUSTOMER.MAS"}},
                  "The Unposting Could Not Be Finished!!!",
                  "It Will Be Completed When UNPOST Starts Again.",
                  After::HalfWithJournal},
        // An undo that fails on its way leaves the first records changed and the later ones as
        // they were, as a stop between the writes leaves them: the next start completes it.
        FaultCase{"UndoFailsOnItsWay",
                  {{FileOp::WriteRecord, 1, "SUMMARY.CAT"}, {FileOp::WriteRecord, 2, "TRANS.CAT"}},
                  "The Unposting Could Not Be Finished!!!",
                  "It Will Be Completed When UNPOST Starts Again.",
                  After::HalfWithJournal},
        // Done, but the journal stays: the next start finds every record changed and only removes it.
        FaultCase{"JournalNotRemoved",
                  {{FileOp::Delete, 1, "UNPOST.JNL"}},
                  "The Unposting Is Done, But Its Journal Could Not Be Removed!!!",
                  "UNPOST Will Remove It When It Starts Again.",
                  After::UnpostedWithJournal},
        FaultCase{"JournalCannotBeOpened",
                  {{FileOp::Open, 1, "UNPOST.JNW"}},
                  "The Unposting Could Not Be Recorded!!!"},
        FaultCase{"JournalCannotBeWritten",
                  {{FileOp::WriteRecord, 1, "UNPOST.JNW"}},
                  "The Unposting Could Not Be Recorded!!!"},
        FaultCase{"JournalCannotBeFlushed",
                  {{FileOp::Flush, 1, "UNPOST.JNW"}},
                  "The Unposting Could Not Be Recorded!!!"},
        FaultCase{"JournalNameNotSaved",
                  {{FileOp::SyncDirectory, 1, "UNPOST.JNL"}},
                  "The Unposting Could Not Be Recorded!!!"},
        // Counted, read, then opened to be written (the existence test opens it on its own);
        // named with its data path.
        FaultCase{"CategoryFileNotWritable",
                  {{FileOp::Open, 3, "TRANS.CAT"}},
                  "DATA\\TRANS.CAT Cannot Be Written To!!!"},
        FaultCase{"CustomerReadFails",
                  {{FileOp::ReadRecord, 2, "CUSTOMER.MAS"}},
                  "The Customer File Could Not Be Read!!!"},
        FaultCase{"CategoryReadFails",
                  {{FileOp::ReadRecord, 1, "TRANS.CAT"}},
                  "The Transaction Category File Could Not Be Read!!!"},
        // The 23 records read at start-up, then the whole file at once.
        FaultCase{"SummaryReadFails",
                  {{FileOp::ReadRecord, 24, "SUMMARY.CAT"}},
                  "The Summary File Could Not Be Read!!!"},
        // The 12 records read in each layout by the start's look at it, then the record shown,
        // then the record read again.
        FaultCase{"TransactionReadFails",
                  {{FileOp::ReadRecord, 26, "JAN.TRN"}},
                  "The Transaction File Could Not Be Read!!!"},
        FaultCase{"SummaryFileShort",
                  {},
                  "The Summary File Holds Fewer Than 23 Categories!!!",
                  kNothingChanged,
                  After::Unchanged,
                  true}),
    [](const auto& p) { return std::string(p.param.name); });

// A transaction changed on disk between its showing and the answer is not taken out: the amounts
// shown and the record written would be of two different transactions.
TEST(Unposting, ATransactionChangedSinceItWasShownIsLeftAlone) {
  class ChangingKeys : public WatchedKeys {
   public:
    ChangingKeys(const TextScreen& screen, VirtualMachine& vm)
        : WatchedKeys(screen), screen_(screen), vm_(vm) {}
    Key WaitForKey() override {
      if (!changed_ && TextAt(screen_, 17, 19, 34) == "Unpost This Transaction (Y or N): ") {
        changed_ = true;
        ByteString jan = ReadBytes(vm_.File("DATA/JAN.TRN"));
        jan[2 * kTransactionRecordLength + 82 + 6] ^= 0x01;  // record 3's Amount, by another hand
        WriteBytes(vm_.File("DATA/JAN.TRN"), jan);
      }
      return WatchedKeys::WaitForKey();
    }

   private:
    const TextScreen& screen_;
    VirtualMachine& vm_;
    bool changed_ = false;
  };
  VirtualMachine vm;
  LayOutCompany(vm, Company());
  TextScreen screen(vm.errors);
  ChangingKeys keys(screen, vm);
  Machine machine{vm.errors, screen, keys, vm.host_files, vm.host_claims};
  UnpostRecord3(keys);
  keys.script.Add('x');
  EXPECT_EQ(RunUnpostOn(machine), 1);
  EXPECT_TRUE(
      NoticeIs(keys.seen.back(), "The Transaction Has Changed Since It Was Shown!!!", kNothingChanged));
  auto expected = CompanyOf(Company());
  (*expected[3])[2 * kTransactionRecordLength + 82 + 6] ^= 0x01;
  EXPECT_EQ(CompanyNow(vm), expected);
  EXPECT_FALSE(JournalThere(vm));
}

// --- Stopped between the writes ---

struct Killed {};

// Passes every call on until the program has written `writes` records of the data files (the
// journal's and the audit trail's own writes not counted), then stops it dead at the next one, or at the
// removal of the journal after the last; with `torn`, that next record is first written half new, half old,
// as a write cut short by a power loss leaves it.
class StoppingFiles : public RecordingFiles {
 public:
  StoppingFiles(DosFiles& inner, int stop_after, bool torn)
      : RecordingFiles(inner), inner_(inner), writes_(stop_after), torn_(torn) {}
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
      if (name_.find("UNPOST.JN") == std::string::npos && name_.find("AUDIT.LOG") == std::string::npos &&
          files_.done_++ == files_.writes_) {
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

// Unposts record 3 of the company laid out in `vm` and kills the run after `writes` records (the
// next one torn).
void KillTheUnposting(VirtualMachine& vm, int writes, bool torn = false) {
  LayOutCompany(vm, Company());
  StoppingFiles stopping(vm.host_files, writes, torn);
  Start run(vm, stopping);
  UnpostRecord3(run.keys);
  EXPECT_THROW(run.Run(), Killed);
}

class KilledTest : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledTest, TheNextStartCompletesTheUnposting) {
  const KillCase& c = GetParam();
  VirtualMachine vm;
  KillTheUnposting(vm, c.writes, c.torn);
  ASSERT_TRUE(JournalThere(vm)) << "the journal stands before the first write";
  if (c.writes == 0 && !c.torn) {
    EXPECT_EQ(CompanyNow(vm), CompanyOf(Company()));
  }
  // Stopped once every record was written, the change was complete already.
  ExpectNextStart(vm, {c.writes == 4 ? kAlreadyCompleteNotice : kCompletedNotice});
  EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
  // The unposting's opening entry, written before the journal, is closed by the start that
  // completed it, saying so.
  const TrailRead trail = ReadTrail(vm.host_files, "DATA\\AUDIT.LOG");
  ASSERT_EQ(trail.lines.size(), 2u);
  EXPECT_FALSE(VerifyChain(trail).broken);
  EXPECT_EQ(trail.lines[1]["begun"].Str(), trail.lines[0].digest);
  EXPECT_EQ(trail.lines[1]["outcome"].Str(), "done");
  EXPECT_EQ(trail.lines[1]["by"].Str(), "journal");
}

INSTANTIATE_TEST_SUITE_P(
    Kills, KilledTest,
    ::testing::Values(KillCase{"BeforeTheFirstWrite", 0, false}, KillCase{"AfterTheCustomer", 1, false},
                      KillCase{"AfterTheCategory", 2, false}, KillCase{"AfterTheSummary", 3, false},
                      KillCase{"AfterAllFourBeforeTheJournalWent", 4, false},
                      KillCase{"TornCustomer", 0, true}, KillCase{"TornCategory", 1, true},
                      KillCase{"TornSummary", 2, true}, KillCase{"TornTransaction", 3, true}),
    [](const auto& p) { return std::string(p.param.name); });

// A journal whose records hold neither their old nor their new bytes was overtaken by a change
// from elsewhere: no file is touched, the operator is told which record to look at, and the
// journal is set aside for reading.
TEST(Journal, FilesChangedSinceAreLeftAlone) {
  VirtualMachine vm;
  KillTheUnposting(vm, 2);
  const ByteString journal = ReadBytes(vm.File("DATA/UNPOST.JNL"));
  ByteString master = ReadBytes(vm.File("DATA/CUSTOMER.MAS"));
  master[2 * kCustomerRecordLength + 12] = 'Z';  // customer 3's name, changed by another program
  WriteBytes(vm.File("DATA/CUSTOMER.MAS"), master);
  const auto before = CompanyNow(vm);

  ExpectNextStart(vm, {{kStopped, "The Files Have Changed Since: Check That Record.",
                        "Nothing Was Written; Its Journal Is Kept As DATA\\SETASIDE.J01."}});
  EXPECT_EQ(CompanyNow(vm), before);
  EXPECT_EQ(ReadBytes(vm.File("DATA/SETASIDE.J01")), journal);
}

// A completion that cannot be written keeps the journal and ends the program: the books must
// not be worked on half changed. The start after that completes it.
TEST(Journal, ACompletionThatFailsIsTriedAgain) {
  VirtualMachine vm;
  KillTheUnposting(vm, 1);
  {
    FaultyFiles faulty(vm.host_files, vm.errors);
    faulty.Inject({FileOp::WriteRecord, 1, "SUMMARY.CAT"});
    Start run(vm, faulty);
    run.keys.script.Add('x');
    EXPECT_EQ(run.Run(), 1);
    EXPECT_TRUE(NoticeIs(run.keys.seen.at(0), kStopped, "It Could Not Be Completed: UNPOST Will Try Again."));
    EXPECT_TRUE(JournalThere(vm));
  }
  ExpectNextStart(vm, {kCompletedNotice});
  EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
}

// A journal that never took its name: the change never began, and the next start removes it
// and says so in one line. A journal whose bytes name no record at all (garbage, nothing) may
// stand for an unposting under way: it is set aside, never removed, and said so.
TEST(Journal, AnUnfinishedWorkFileIsRemovedAndAJournalThatNamesNothingIsSetAside) {
  Journal j;
  j.entries.push_back({"DATA\\CUSTOMER.MAS", 302, 3, RecordBytes(302, 'o'), RecordBytes(302, 'n')});
  const ByteString whole = Text(EncodeJournal(j));
  const NoticeLines unfinished{"Unfinished Journal DATA\\UNPOST.JNW Removed: No Change Had Begun."};
  const NoticeLines names_nothing{"UNPOST's Journal DATA\\UNPOST.JNL Is Damaged And Names No Record!!!",
                                  "An Unposting May Be Half Done: Check What Was Last Unposted.",
                                  "Nothing Was Written; Its Journal Is Kept As DATA\\SETASIDE.J01."};
  const struct {
    const char* name;
    ByteString bytes;
    NoticeLines notice;
  } leftovers[] = {{"UNPOST.JNW", whole, unfinished},
                   {"UNPOST.JNL", "garbage", names_nothing},
                   {"UNPOST.JNL", whole.substr(0, 30), names_nothing},
                   {"UNPOST.JNL", "", names_nothing}};
  for (const auto& l : leftovers) {
    SCOPED_TRACE(l.name + std::string(" of ") + std::to_string(l.bytes.size()) + " bytes");
    VirtualMachine vm;
    LayOutCompany(vm, Company());
    WriteBytes(vm.File(std::string("DATA/") + l.name), l.bytes);
    ExpectNextStart(vm, {l.notice});
    EXPECT_EQ(CompanyNow(vm), CompanyOf(Company()));
    if (std::string_view(l.name) == "UNPOST.JNL") {
      EXPECT_EQ(ReadBytes(vm.File("DATA/SETASIDE.J01")), l.bytes);
    }
  }
  // Both at once: a notice each.
  VirtualMachine vm;
  LayOutCompany(vm, Company());
  WriteBytes(vm.File("DATA/UNPOST.JNW"), whole);
  WriteBytes(vm.File("DATA/UNPOST.JNL"), "garbage");
  ExpectNextStart(vm, {unfinished, names_nothing});
}

// Something under the work file's name that cannot be looked at is not said to be an unfinished
// journal that could not be removed: it is told for what it is and left.
TEST(Journal, AWorkFileNameThatCannotBeReadIsToldAsSuch) {
  VirtualMachine vm;
  LayOutCompany(vm, Company());
  fs::create_directory(vm.File("DATA/UNPOST.JNW"));
  Start next(vm, vm.host_files);
  next.keys.script.Add('x');
  next.keys.script.Add(key::kEsc);
  EXPECT_EQ(next.Run(), 0);
  ASSERT_EQ(next.keys.seen.size(), 2u);
  EXPECT_TRUE(NoticeIs(next.keys.seen[0], "DATA\\UNPOST.JNW Could Not Be Read: Is a directory.",
                       "It Is Left As It Is."));
  EXPECT_TRUE(fs::is_directory(vm.File("DATA/UNPOST.JNW")));
  EXPECT_EQ(CompanyNow(vm), CompanyOf(Company()));
}

// A journal is outside input at a start: one that would have the start write anywhere but the
// records an unposting of this data directory writes is set aside, said in one line, and that
// file is not touched.
TEST(Journal, AJournalNamingAnythingButTheBooksIsSetAside) {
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
    SCOPED_TRACE(c.name);
    VirtualMachine vm;
    LayOutCompany(vm, Company());
    const ByteString outside(117, 'o');
    WriteBytes(vm.File("OUTSIDE.TRN"), outside);
    WriteBytes(vm.File("DATA/OUTSIDE.TXT"), outside);
    const ByteString master = ReadBytes(vm.File("DATA/CUSTOMER.MAS"));
    const ByteString summary = ReadBytes(vm.File("DATA/SUMMARY.CAT"));
    Journal j;
    const ByteString customer = record(master, 1, 302).substr(0, c.customer_length);
    j.entries.push_back({"DATA\\CUSTOMER.MAS", c.customer_length, 1, Bytes(customer), Bytes(customer)});
    j.entries.push_back(
        {"DATA\\SUMMARY.CAT", 667, 1, Bytes(summary.substr(0, 667)), Bytes(summary.substr(0, 667))});
    const ByteString target_now =
        c.target == "DATA\\JAN.TRN" ? record(ReadBytes(vm.File("DATA/JAN.TRN")), 1, 117) : outside;
    j.entries.push_back({c.target, 117, 1, Bytes(target_now), RecordBytes(117, 'X')});
    WriteBytes(vm.File("DATA/UNPOST.JNL"), Text(EncodeJournal(j)));
    const auto before = CompanyNow(vm);
    ExpectNextStart(vm,
                    {{"DATA\\UNPOST.JNL Names Files Outside The Books: Set Aside As DATA\\SETASIDE.J01."}});
    EXPECT_EQ(CompanyNow(vm), before);
    EXPECT_EQ(ReadBytes(vm.File("OUTSIDE.TRN")), outside);
    EXPECT_EQ(ReadBytes(vm.File("DATA/OUTSIDE.TXT")), outside);
    EXPECT_EQ(ReadBytes(vm.File("DATA/SETASIDE.J01")), Text(EncodeJournal(j)));
  }
}

// --- What a start finds: only what is known is decided ---

// Leaves the unposting of record 3 stopped after `writes` records; the company as it then stands.
std::vector<std::optional<ByteString>> LeaveHalfDone(VirtualMachine& vm, int writes, bool torn = false) {
  KillTheUnposting(vm, writes, torn);
  EXPECT_TRUE(JournalThere(vm));
  return CompanyNow(vm);
}

bool ChooserShown(const WatchedKeys& keys) {
  for (const TextScreen& s : keys.seen) {
    if (TextAt(s, 7, 5, 20) == "Name of Transaction ") return true;
  }
  return false;
}

// A journal whose removal was made but whose folder could not be flushed is gone: neither the
// unposting nor the start that completes one says it could not be removed.
TEST(Journal, ARemovalWhoseFolderCouldNotBeFlushedIsARemoval) {
  {
    FaultyMachine fm;
    LayOutCompany(fm.vm, Company());
    fm.files.Inject({FileOp::SyncDirectory, 2, "UNPOST.JNL"});  // the first gives it its name
    Start run(fm.vm, fm.files);
    UnpostRecord3(run.keys);
    EXPECT_EQ(run.Run(), std::nullopt) << "back at the record number, nothing to tell";
    EXPECT_TRUE(fm.files.AllFired());
    EXPECT_EQ(TextAt(run.keys.seen.back(), 17, 19, 11), "ESC to EXIT");
    EXPECT_FALSE(JournalThere(fm.vm));
    EXPECT_EQ(CompanyNow(fm.vm), CompanyWithRecord3Unposted());
  }
  VirtualMachine vm;
  KillTheUnposting(vm, 1);
  FaultyFiles faulty(vm.host_files, vm.errors);
  faulty.Inject({FileOp::SyncDirectory, 1, "UNPOST.JNL"});
  Start next(vm, faulty);
  next.keys.script.Add('x');
  EXPECT_EQ(next.Run(), std::nullopt);
  EXPECT_TRUE(faulty.AllFired());
  EXPECT_TRUE(NoticeIs(next.keys.seen.at(0), kCompletedNotice));
  EXPECT_TRUE(ChooserShown(next.keys));
  EXPECT_FALSE(JournalThere(vm));
  EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
}

// A journal damaged after a stop (cut short, a bit flipped, a sector of zeros), over the books
// as the unposting left them at every point: the start removes it only where no record had been
// written, completes the change wherever what is left of the journal shows it, and otherwise sets
// it aside over books it leaves as they were; the record is never unposted twice.
TEST(Recovery, ADamagedJournalIsNeverRemovedOverChangedBooks) {
  // Where a damage falls: bytes [from, to) of the journal, `to` past the end for a cut.
  struct Damage {
    const char* name;
    std::function<std::pair<std::size_t, std::size_t>(std::size_t head, std::size_t size)> where;
    enum { Cut, Flip, Zeros } how;
  };
  const std::size_t kLengths[] = {kCustomerRecordLength, kTransCategoryRecordLength, kSummaryFileLength,
                                  kTransactionRecordLength};
  // Where entry k's old bytes start, after the fixed part.
  const auto old_at = [&](std::size_t head, std::size_t k) {
    std::size_t at = head;
    for (std::size_t i = 0; i < k; ++i) at += 2 * kLengths[i];
    return at;
  };
  const auto at = [](std::size_t n) { return std::make_pair(n, n + 1); };
  const Damage damages[] = {
      {"cut after the fixed part",
       [](std::size_t h, std::size_t) { return std::make_pair(h + 100, h + 100); }, Damage::Cut},
      {"cut in the summary's bytes", [&](std::size_t h, std::size_t) { return at(old_at(h, 2) + 90); },
       Damage::Cut},
      {"cut before the copy of the fixed part", [&](std::size_t h, std::size_t n) { return at(n - h - 8); },
       Damage::Cut},
      {"cut by its last byte", [&](std::size_t, std::size_t n) { return at(n - 1); }, Damage::Cut},
      {"a bit of the fixed part", [&](std::size_t, std::size_t) { return at(20); }, Damage::Flip},
      {"a bit of the customer before", [&](std::size_t h, std::size_t) { return at(old_at(h, 0) + 10); },
       Damage::Flip},
      {"a bit of the category after", [&](std::size_t h, std::size_t) { return at(old_at(h, 1) + 201 + 9); },
       Damage::Flip},
      {"a bit of the summary before", [&](std::size_t h, std::size_t) { return at(old_at(h, 2) + 100); },
       Damage::Flip},
      {"a bit of the summary after", [&](std::size_t h, std::size_t) { return at(old_at(h, 2) + 667 + 100); },
       Damage::Flip},
      {"a bit of the transaction before", [&](std::size_t h, std::size_t) { return at(old_at(h, 3) + 5); },
       Damage::Flip},
      {"a bit of the transaction after",
       [&](std::size_t h, std::size_t) { return at(old_at(h, 3) + 117 + 5); }, Damage::Flip},
      {"a bit of the copy of the fixed part",
       [&](std::size_t h, std::size_t n) { return at(n - h - 8 + 30); }, Damage::Flip},
      {"a bit of the checksum", [&](std::size_t, std::size_t n) { return at(n - 2); }, Damage::Flip},
      {"the first sector zeroed", [](std::size_t, std::size_t) { return std::make_pair(0, 512); },
       Damage::Zeros},
      {"the third sector zeroed", [](std::size_t, std::size_t) { return std::make_pair(1024, 1536); },
       Damage::Zeros},
  };
  for (int writes = 0; writes <= 4; ++writes) {
    for (const bool torn : {false, true}) {
      if (torn && writes == 4) continue;
      for (const Damage& d : damages) {
        SCOPED_TRACE(std::string(d.name) + " after " + std::to_string(writes) + " writes" +
                     (torn ? ", torn" : ""));
        VirtualMachine vm;
        const auto half = LeaveHalfDone(vm, writes, torn);
        ByteString journal = ReadBytes(vm.File("DATA/UNPOST.JNL"));
        const std::size_t head = DecodeJournalHead(Bytes(journal))->length;
        const auto [from, to] = d.where(head, journal.size());
        if (d.how == Damage::Cut) journal.resize(from);
        if (d.how == Damage::Flip) journal[from] = static_cast<char>(journal[from] ^ 0x04);
        if (d.how == Damage::Zeros)
          std::fill(journal.begin() + static_cast<long>(from), journal.begin() + static_cast<long>(to), '\0');
        const std::size_t spoilt_to = d.how == Damage::Cut ? std::numeric_limits<std::size_t>::max() : to;
        WriteBytes(vm.File("DATA/UNPOST.JNL"), journal);
        ASSERT_FALSE(DecodeJournal(Bytes(journal)));
        // The torn record can only be completed from the journal's own bytes of it.
        const std::size_t torn_old = old_at(head, static_cast<std::size_t>(writes));
        // Whether the record being written was left between its bytes before and after (half of a
        // customer's new bytes may be its old ones).
        const std::size_t kFileOf[] = {0, 2, 1, 3};  // the entries' files in CompanyNow's order
        const auto before = CompanyOf(Company()), after = CompanyWithRecord3Unposted();
        const std::size_t file = writes < 4 ? kFileOf[writes] : 0;
        const bool between = torn && half[file] != before[file] && half[file] != after[file];
        const bool torn_spoilt = between && from < torn_old + 2 * kLengths[writes] && spoilt_to > torn_old;

        const Recovery r = RecoverJournal(vm.host_files, vm.errors, "DATA\\");
        EXPECT_TRUE(r.damaged);
        const bool set_aside = FileThere(vm.File("DATA/SETASIDE.J01"));
        EXPECT_FALSE(JournalThere(vm));
        if (half == before) {
          EXPECT_EQ(r.found, JournalFound::NeverBegan);
          EXPECT_TRUE(CompanyNow(vm) == before);
        } else if (torn_spoilt) {
          EXPECT_EQ(r.found, JournalFound::Damaged);
          EXPECT_TRUE(set_aside);
          EXPECT_TRUE(CompanyNow(vm) == half) << "set aside, the books as they were";
          // The record its fixed part names is not unposted again while it is there (after the
          // audit trail's notice of the change it found stopped part way).
          Start again(vm, vm.host_files);
          again.keys.script.Add('x');
          UnpostRecord3(again.keys);
          EXPECT_EQ(again.Run(), std::nullopt);
          constexpr std::string_view kRefusal =
              "CANNOT UNPOST: A JOURNAL SET ASIDE NAMES THIS RECORD ... Key to CONTINUE";
          const int col = Kit::CentreColumn(static_cast<int>(kRefusal.size()));
          const bool refused =
              std::any_of(again.keys.seen.begin(), again.keys.seen.end(),
                          [&](const TextScreen& sc) { return CellsAre(sc, 2, col, kRefusal, 15, 1); });
          EXPECT_TRUE(refused);
          EXPECT_TRUE(CompanyNow(vm) == half);
          continue;
        } else {
          EXPECT_EQ(r.found, half == after ? JournalFound::AlreadyComplete : JournalFound::Completed);
          EXPECT_FALSE(set_aside);
          EXPECT_TRUE(CompanyNow(vm) == after);
        }
        // Record 3 asked for again: unposted once, whichever way the journal went.
        Start again(vm, vm.host_files);
        UnpostRecord3(again.keys);
        EXPECT_EQ(again.Run(), std::nullopt);
        EXPECT_TRUE(CompanyNow(vm) == after);
      }
    }
  }
}

// What the start says of a damaged journal, on its screens: a change that never began, one it
// completed, and one it could not.
TEST(Recovery, ADamagedJournalIsToldForWhatItWas) {
  const auto flip = [](VirtualMachine& vm, std::size_t at) {
    ByteString journal = ReadBytes(vm.File("DATA/UNPOST.JNL"));
    journal[at] = static_cast<char>(journal[at] ^ 0x01);
    WriteBytes(vm.File("DATA/UNPOST.JNL"), journal);
  };
  {
    VirtualMachine vm;
    LeaveHalfDone(vm, 0);
    flip(vm, 0);
    ExpectNextStart(vm, {{"UNPOST's Journal DATA\\UNPOST.JNL Was Damaged.",
                          "The Unposting Of Record 3 Of DATA\\JAN.TRN Had Not Begun.",
                          "The Journal Has Been Removed."}});
    EXPECT_EQ(CompanyNow(vm), CompanyOf(Company()));
  }
  {
    VirtualMachine vm;
    LeaveHalfDone(vm, 2);
    flip(vm, 500);
    ExpectNextStart(vm, {{kStopped, "Its Journal Was Damaged, But That Unposting Has Now Been Completed."}});
    EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
  }
  {
    // The summary torn, and the journal cut before its bytes of the summary.
    VirtualMachine vm;
    const auto half = LeaveHalfDone(vm, 2, true);
    const ByteString journal = ReadBytes(vm.File("DATA/UNPOST.JNL"));
    WriteBytes(vm.File("DATA/UNPOST.JNL"), journal.substr(0, 1000));
    // The audit trail then tells of the change it found stopped part way, in a notice of its own.
    Start next(vm, vm.host_files);
    for (Key k : {Key('x'), Key('x'), key::kEsc}) next.keys.script.Add(k);
    EXPECT_EQ(next.Run(), 0);
    ASSERT_EQ(next.keys.seen.size(), 3u);
    EXPECT_TRUE(NoticeIs(next.keys.seen[0],
                         {kStopped, "Its Journal Is Damaged And Cannot Complete It: Check That Record.",
                          "Nothing Was Written; Its Journal Is Kept As DATA\\SETASIDE.J01."}));
    EXPECT_NE(next.keys.seen[1].RowText(7).find("Was Stopped Part Way."), std::string::npos);
    EXPECT_TRUE(ChooserShown(next.keys));
    EXPECT_FALSE(JournalThere(vm));
    EXPECT_EQ(CompanyNow(vm), half);
    EXPECT_EQ(ReadBytes(vm.File("DATA/SETASIDE.J01")), journal.substr(0, 1000));
  }
}

// A host whose calls about one file fail the way disks and file systems fail: `open` with an
// error, or the reads, or the measuring of the open file.
struct FailingHost {
  explicit FailingHost(VirtualMachine& vm) : files(vm.errors, vm.dir.path().string(), {}, calls) {}
  enum class Call { None, Open, Read, Fstat, Stat } call = Call::None;
  std::string path_end;  // the host path's end ("UNPOST.JNL")
  int error = EIO;
  int times = 1 << 30;  // how many calls fail
  HostCalls calls = RealHostCalls();
  HostDosFiles files;
  std::set<int> fds;  // the file's open descriptors

  bool Hits(std::string_view path) {
    return path.size() >= path_end.size() && path.substr(path.size() - path_end.size()) == path_end;
  }
  bool Strike() { return times-- > 0 ? (errno = error, true) : false; }
  void Arm() {
    const HostCalls& real = RealHostCalls();
    calls.open = [this, &real](const char* path, int flags, mode_t mode) {
      if (Hits(path) && call == Call::Open && Strike()) return -1;
      const int fd = real.open(path, flags, mode);
      if (fd >= 0 && Hits(path)) fds.insert(fd);
      return fd;
    };
    calls.close = [this, &real](int fd) {
      fds.erase(fd);
      return real.close(fd);
    };
    calls.pread = [this, &real](int fd, void* buf, std::size_t n, off_t at) -> ssize_t {
      if (fds.count(fd) && call == Call::Read && Strike()) return -1;
      return real.pread(fd, buf, n, at);
    };
    calls.fstat = [this, &real](int fd, struct stat* st) {
      if (fds.count(fd) && call == Call::Fstat && Strike()) return -1;
      return real.fstat(fd, st);
    };
    calls.stat = [this, &real](const char* path, struct stat* st) {
      if (Hits(path) && call == Call::Stat && Strike()) return -1;
      return real.stat(path, st);
    };
  }
};

// A journal that cannot be read is no torn journal: it stays, the operator is told which file
// could not be read and why, and the program ends before the chooser, for nothing may be
// unposted over a change that may be half done. Once it can be read, the start completes it.
TEST(Recovery, AJournalThatCannotBeReadIsKeptAndTold) {
  struct Case {
    const char* name;
    FailingHost::Call call;
    int error;
    const char* reason;
    const char* stands = nullptr;  // what stands under the journal's name instead of it
  };
  const Case cases[] = {
      {"an open that fails", FailingHost::Call::Open, EIO, "Input/output error"},
      {"no permission", FailingHost::Call::Open, EACCES, "Permission denied"},
      {"a loop of links", FailingHost::Call::Open, ELOOP, "Too many levels of symbolic links"},
      {"a read that fails", FailingHost::Call::Read, EIO, "Input/output error"},
      {"the open file cannot be measured", FailingHost::Call::Fstat, EIO, "Input/output error"},
      {"a folder under its name", FailingHost::Call::None, 0, "Is a directory", "folder"},
      {"a pipe under its name", FailingHost::Call::None, 0, "It is not a regular file", "pipe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualMachine vm;
    const auto half = LeaveHalfDone(vm, 1);
    const std::string journal_path = vm.File("DATA/UNPOST.JNL");
    const ByteString journal = ReadBytes(journal_path);
    if (c.stands) {
      fs::rename(journal_path, vm.File("DATA/KEPT.JNL"));
      if (std::string_view(c.stands) == "folder") {
        fs::create_directory(journal_path);
      } else {
        ASSERT_EQ(mkfifo(journal_path.c_str(), 0666), 0);
      }
    }
    FailingHost host(vm);
    host.call = c.call;
    host.error = c.error;
    host.path_end = "UNPOST.JNL";
    host.Arm();
    Start run(vm, host.files);
    run.keys.script.Add('x');
    EXPECT_EQ(run.Run(), 1);
    ASSERT_EQ(run.keys.seen.size(), 1u);
    EXPECT_TRUE(NoticeIs(run.keys.seen[0],
                         {"UNPOST's Journal DATA\\UNPOST.JNL Could Not Be Read:", std::string(c.reason) + ".",
                          "It Is Kept, And Nothing Can Be Unposted Until It Can Be Read."}));
    EXPECT_FALSE(ChooserShown(run.keys));
    EXPECT_EQ(CompanyNow(vm), half);
    EXPECT_TRUE(fs::exists(fs::symlink_status(journal_path)));
    if (c.stands) {
      fs::remove(journal_path);
      fs::rename(vm.File("DATA/KEPT.JNL"), journal_path);
    } else {
      EXPECT_EQ(ReadBytes(journal_path), journal);
    }
    ExpectNextStart(vm, {kCompletedNotice});
    EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
  }
}

// A stat that fails, on the journal or on one of the files, decides nothing: the journal is read
// and its change completed all the same.
TEST(Recovery, AStatThatFailsDoesNotHideTheJournal) {
  for (const char* name : {"UNPOST.JNL", "CUSTOMER.MAS"}) {
    SCOPED_TRACE(name);
    VirtualMachine vm;
    LeaveHalfDone(vm, 1);
    FailingHost host(vm);
    host.call = FailingHost::Call::Stat;
    host.path_end = name;
    host.Arm();
    ExpectNextStart(vm, {kCompletedNotice}, host.files);
    EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
  }
}

// A file that cannot be read when the start looks at it is told by its name, the journal stays
// and nothing is written; only records read and found different are "changed".
TEST(Recovery, AFileThatCannotBeReadKeepsTheJournal) {
  struct Case {
    const char* name;
    const char* file;
    FailingHost::Call call;
    int error;
    const char* reason;
  };
  const Case cases[] = {
      {"a passing read error on the master", "CUSTOMER.MAS", FailingHost::Call::Read, EIO,
       "Input/output error"},
      {"the summary file cannot be opened", "SUMMARY.CAT", FailingHost::Call::Open, EACCES,
       "Permission denied"},
      {"the transaction file cannot be measured", "JAN.TRN", FailingHost::Call::Fstat, EIO,
       "Input/output error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualMachine vm;
    const auto half = LeaveHalfDone(vm, 2);
    FailingHost host(vm);
    host.call = c.call;
    host.error = c.error;
    host.times = 1;
    host.path_end = c.file;
    host.Arm();
    Start run(vm, host.files);
    run.keys.script.Add('x');
    EXPECT_EQ(run.Run(), 1);
    EXPECT_TRUE(NoticeIs(run.keys.seen.at(0),
                         {kStopped, std::string("DATA\\") + c.file + " Could Not Be Read: " + c.reason + ".",
                          "Nothing Was Written: UNPOST Will Try Again When It Starts Again."}));
    EXPECT_FALSE(ChooserShown(run.keys));
    EXPECT_EQ(CompanyNow(vm), half);
    EXPECT_TRUE(JournalThere(vm));
    ExpectNextStart(vm, {kCompletedNotice});
    EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
  }
}

// One of the files gone at the start: nothing is decided from it, the journal stays until the
// file is back.
TEST(Recovery, AFileThatIsNotThereKeepsTheJournal) {
  VirtualMachine vm;
  const auto half = LeaveHalfDone(vm, 1);
  fs::rename(vm.File("DATA/SUMMARY.CAT"), vm.File("SUMMARY.CAT"));
  Start run(vm, vm.host_files);
  run.keys.script.Add('x');
  EXPECT_EQ(run.Run(), 1);
  EXPECT_TRUE(
      NoticeIs(run.keys.seen.at(0), {kStopped, "DATA\\SUMMARY.CAT Is Not There.",
                                     "Nothing Was Written: UNPOST Will Try Again When It Starts Again."}));
  EXPECT_TRUE(JournalThere(vm));
  fs::rename(vm.File("SUMMARY.CAT"), vm.File("DATA/SUMMARY.CAT"));
  EXPECT_EQ(CompanyNow(vm), half);
  ExpectNextStart(vm, {kCompletedNotice});
  EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
}

// The journal names the books as the data path spelt them then; the same folder spelt another
// way now is the same books.
TEST(Recovery, TheSameBooksSpeltAnotherWayAreCompleted) {
  for (const char* data_path : {"data\\", "Data/", ".\\DATA\\", "DATA\\..\\DATA\\"}) {
    SCOPED_TRACE(data_path);
    VirtualMachine vm;
    LeaveHalfDone(vm, 1);
    WriteBytes(vm.File("VELM.SYS"), SystemFileBytes(data_path));
    ExpectNextStart(vm, {kCompletedNotice});
    EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
  }
  // A journal that names its files in small letters names the same books, the transaction's
  // file too (it is no file outside them).
  VirtualMachine vm;
  LeaveHalfDone(vm, 1);
  std::optional<Journal> j = DecodeJournal(Bytes(ReadBytes(vm.File("DATA/UNPOST.JNL"))));
  ASSERT_TRUE(j);
  for (JournalEntry& e : j->entries) {
    for (char& c : e.file) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  WriteBytes(vm.File("DATA/UNPOST.JNL"), Text(EncodeJournal(*j)));
  ExpectNextStart(vm, {{"UNPOST Was Stopped While Unposting Record 3 Of data\\jan.trn!!!", kCompleted}});
  EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
}

// Only a state the unposting could itself have left is completed: the records it wrote wholly
// new, those it had not reached wholly old, at most the one it was writing torn between them;
// and only a journal that holds exactly what the unposting of its transaction writes. Anything
// else is told, nothing is written, and the journal is set aside under a name of its own.
TEST(Recovery, OnlyAStateTheUnpostingCouldLeaveIsCompleted) {
  // One byte of the float64 at `at` taken from `other`: a number mixed of two values, neither.
  const auto mix = [](ByteString& file, std::size_t at, const ByteString& other) {
    ASSERT_NE(file[at + 5], other[at + 5]);
    file[at + 5] = other[at + 5];
    ASSERT_NE(file.substr(at, 8), other.substr(at, 8));
  };
  const auto records_changed = NoticeLines{kStopped, "The Files Have Changed Since: Check That Record.",
                                           "Nothing Was Written; Its Journal Is Kept As DATA\\SETASIDE.J01."};
  const auto journal_wrong =
      NoticeLines{kStopped, "Its Journal Is Not What That Unposting Writes: Check That Record.",
                  "Nothing Was Written; Its Journal Is Kept As DATA\\SETASIDE.J01."};
  const ByteString original_master = *CompanyOf(Company())[0];
  const ByteString original_summary = *CompanyOf(Company())[1];
  const ByteString unposted_master = *CompanyWithRecord3Unposted()[0];
  const ByteString unposted_summary = *CompanyWithRecord3Unposted()[1];
  const std::size_t charges_3 = 2 * kCustomerRecordLength + 161;       // customer 3's Charges
  const std::size_t total_10 = 9 * kSummaryCategoryRecordLength + 20;  // summary category 10's total
  struct Case {
    const char* name;
    int writes;
    std::function<void(VirtualMachine&)> change;
    NoticeLines notice;
  };
  const Case cases[] = {
      {"the customer torn, though the category after it is written", 2,
       [&](VirtualMachine& vm) {
         ByteString m = ReadBytes(vm.File("DATA/CUSTOMER.MAS"));
         mix(m, charges_3, original_master);
         WriteBytes(vm.File("DATA/CUSTOMER.MAS"), m);
       },
       records_changed},
      {"two records torn", 1,
       [&](VirtualMachine& vm) {
         ByteString m = ReadBytes(vm.File("DATA/CUSTOMER.MAS"));
         mix(m, charges_3, original_master);
         WriteBytes(vm.File("DATA/CUSTOMER.MAS"), m);
         ByteString sum = ReadBytes(vm.File("DATA/SUMMARY.CAT"));
         mix(sum, total_10, unposted_summary);
         WriteBytes(vm.File("DATA/SUMMARY.CAT"), sum);
       },
       records_changed},
      {"the summary written before the customer", 0,
       [&](VirtualMachine& vm) { WriteBytes(vm.File("DATA/SUMMARY.CAT"), unposted_summary); },
       records_changed},
      {"a journal without the category a category-10 charge writes", 0,
       [&](VirtualMachine& vm) {
         Journal j = *DecodeJournal(Bytes(ReadBytes(vm.File("DATA/UNPOST.JNL"))));
         j.entries.erase(j.entries.begin() + 1);
         WriteBytes(vm.File("DATA/UNPOST.JNL"), Text(EncodeJournal(j)));
       },
       journal_wrong},
      {"a journal giving a summary total no unposting gives", 1,
       [&](VirtualMachine& vm) {
         Journal j = *DecodeJournal(Bytes(ReadBytes(vm.File("DATA/UNPOST.JNL"))));
         j.entries[2].new_bytes[total_10 + 7] ^= 0x01;
         WriteBytes(vm.File("DATA/UNPOST.JNL"), Text(EncodeJournal(j)));
       },
       journal_wrong},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualMachine vm;
    LeaveHalfDone(vm, c.writes);
    c.change(vm);
    const ByteString journal = ReadBytes(vm.File("DATA/UNPOST.JNL"));
    const auto before = CompanyNow(vm);
    ExpectNextStart(vm, {c.notice});
    EXPECT_EQ(CompanyNow(vm), before);
    EXPECT_EQ(ReadBytes(vm.File("DATA/SETASIDE.J01")), journal);
  }
  (void)unposted_master;
  // A name already taken is kept: the next one is used.
  VirtualMachine vm;
  LeaveHalfDone(vm, 0);
  WriteBytes(vm.File("DATA/SUMMARY.CAT"), unposted_summary);
  WriteBytes(vm.File("DATA/SETASIDE.J01"), "an earlier one");
  const ByteString journal = ReadBytes(vm.File("DATA/UNPOST.JNL"));
  ExpectNextStart(vm, {{kStopped, "The Files Have Changed Since: Check That Record.",
                        "Nothing Was Written; Its Journal Is Kept As DATA\\SETASIDE.J02."}});
  EXPECT_EQ(ReadBytes(vm.File("DATA/SETASIDE.J01")), "an earlier one");
  EXPECT_EQ(ReadBytes(vm.File("DATA/SETASIDE.J02")), journal);
}

// "That Unposting Has Now Been Completed" only once the journal is gone: a completion whose
// journal stays says that the change is complete and its journal not removed, and ends; the
// start after that finds the change complete already.
TEST(Recovery, CompletedIsSaidOnlyOnceTheJournalIsGone) {
  VirtualMachine vm;
  LeaveHalfDone(vm, 1);
  {
    FaultyFiles faulty(vm.host_files, vm.errors);
    faulty.Inject({FileOp::Delete, 1, "UNPOST.JNL"});
    Start run(vm, faulty);
    run.keys.script.Add('x');
    EXPECT_EQ(run.Run(), 1);
    EXPECT_TRUE(faulty.AllFired());
    EXPECT_TRUE(NoticeIs(run.keys.seen.at(0),
                         {"Record 3 Of DATA\\JAN.TRN Is Unposted, But Its Journal Could Not Be Removed!!!",
                          "UNPOST Will Remove It When It Starts Again."}));
    EXPECT_FALSE(ChooserShown(run.keys));
    EXPECT_TRUE(JournalThere(vm));
  }
  EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
  ExpectNextStart(vm, {kAlreadyCompleteNotice});
  EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
}

// A long data path makes a line longer than the screen: the sentence is broken between its
// phrases, and the names in it stay whole.
TEST(Journal, ALongDataPathBreaksTheLineNotTheNames) {
  VirtualMachine vm;
  CompanyFiles files = Company();
  files.system = SystemFileBytes("ACCOUNTS\\NORTHWIND\\");
  LayOutCompany(vm.dir.path(), files, "ACCOUNTS/NORTHWIND");
  Journal j;
  j.entries.push_back({"OUTSIDE.TRN", 117, 1, RecordBytes(117, 'o'), RecordBytes(117, 'n')});
  WriteBytes(vm.File("ACCOUNTS/NORTHWIND/UNPOST.JNL"), Text(EncodeJournal(j)));
  Start run(vm, vm.host_files);
  run.keys.script.Add('x');
  run.keys.script.Add(key::kEsc);
  EXPECT_EQ(run.Run(), 0);
  EXPECT_TRUE(NoticeIs(run.keys.seen.at(0), {"ACCOUNTS\\NORTHWIND\\UNPOST.JNL Names Files Outside The Books:",
                                             "Set Aside As ACCOUNTS\\NORTHWIND\\SETASIDE.J01."}));
  EXPECT_TRUE(FileThere(vm.File("ACCOUNTS/NORTHWIND/SETASIDE.J01")));
}

TEST(Journal, OnlyAWholeUnalteredJournalIsTaken) {
  Journal j;
  j.entries.push_back({"DATA\\CUSTOMER.MAS", 4, 3, Bytes("oldc"), Bytes("newc")});
  j.entries.push_back({"DATA\\JAN.TRN", 2, 12, Bytes("o1"), Bytes("n1")});
  const ByteString bytes = Text(EncodeJournal(j));
  const auto decoded = DecodeJournal(Bytes(bytes));
  ASSERT_TRUE(decoded);
  ASSERT_EQ(decoded->entries.size(), 2u);
  EXPECT_EQ(decoded->entries[1].file, "DATA\\JAN.TRN");
  EXPECT_EQ(decoded->entries[1].record_number, 12u);
  EXPECT_EQ(Text(decoded->entries[0].new_bytes), "newc");
  for (std::size_t n = 0; n < bytes.size(); ++n)
    EXPECT_FALSE(DecodeJournal(Bytes(bytes.substr(0, n)))) << "cut to " << n;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ByteString altered = bytes;
    altered[i] = static_cast<char>(altered[i] ^ 0x10);
    EXPECT_FALSE(DecodeJournal(Bytes(altered))) << "byte " << i;
  }
  EXPECT_FALSE(DecodeJournal(Bytes(bytes + "x")));
}

// What a damaged journal still shows: its fixed part when it is cut anywhere after it, or when
// its start is spoilt (from the copy before the end); and each record's bytes that their digests
// still vouch for.
TEST(Journal, ADamagedJournalStillNamesItsRecords) {
  Journal j;
  j.entries.push_back({"DATA\\CUSTOMER.MAS", 4, 3, Bytes("oldc"), Bytes("newc")});
  j.entries.push_back({"DATA\\JAN.TRN", 2, 12, Bytes("o1"), Bytes("n1")});
  const ByteString bytes = Text(EncodeJournal(j));
  const std::size_t head = EncodeJournalHead(j).size();
  ASSERT_EQ(bytes.substr(0, head), Text(EncodeJournalHead(j))) << "the fixed part comes first";
  const auto names = [](const std::optional<JournalHead>& h) {
    std::vector<std::string> out;
    if (h) {
      for (const JournalEntryHead& e : h->entries)
        out.push_back(e.file + ":" + std::to_string(e.record_number));
    }
    return out;
  };
  const std::vector<std::string> both = {"DATA\\CUSTOMER.MAS:3", "DATA\\JAN.TRN:12"};
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_EQ(names(DecodeJournalHead(Bytes(bytes.substr(0, n)))),
              n >= head ? both : std::vector<std::string>{})
        << "cut to " << n;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    ByteString altered = bytes;
    altered[i] = static_cast<char>(altered[i] ^ 0x10);
    EXPECT_EQ(names(DecodeJournalHead(Bytes(altered))), both) << "byte " << i;
  }
  ByteString altered = bytes;
  altered[head + 5] ^= 0x01;  // the customer's new bytes
  const std::vector<SalvagedEntry> salvaged =
      SalvageJournal(*DecodeJournalHead(Bytes(altered)), Bytes(altered));
  ASSERT_EQ(salvaged.size(), 2u);
  EXPECT_EQ(salvaged[0].old_bytes, std::optional<RecordBytes>(Bytes("oldc")));
  EXPECT_FALSE(salvaged[0].new_bytes);
  EXPECT_EQ(salvaged[1].old_bytes, std::optional<RecordBytes>(Bytes("o1")));
  EXPECT_EQ(salvaged[1].new_bytes, std::optional<RecordBytes>(Bytes("n1")));
}

}  // namespace
}  // namespace velm::test
