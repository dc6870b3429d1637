// UNPOST on a disk that lets it down, and stopped between its writes: the books end wholly as
// before or wholly unposted, the operator is told which, and an interrupted unposting is
// completed by the next start. Also the journal's own bytes: torn or altered, it is never taken.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <set>

#include "datafiles/audit_trail.h"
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
  Start(VirtualMachine& vm, DosFiles& files)
      : screen(vm.errors), keys(screen), machine{vm.errors, screen, keys, files} {}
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
  Start next(vm, files);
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
        FaultCase{"TransactionReadFails",
                  {{FileOp::ReadRecord, 2, "JAN.TRN"}},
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
  Machine machine{vm.errors, screen, keys, vm.host_files};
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
// journal's and the audit trail's own writes not counted), then stops it dead at the next one, or at the removal of
// the journal after the last; with `torn`, that next record is first written half new, half old,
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
  LayOutCompany(vm, Company());
  StoppingFiles stopping(vm.host_files, 2, false);
  Start run(vm, stopping);
  UnpostRecord3(run.keys);
  EXPECT_THROW(run.Run(), Killed);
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
  ExpectNextStart(vm, {kCompletedNotice});
  EXPECT_EQ(CompanyNow(vm), CompanyWithRecord3Unposted());
}

// A journal that never took its name, or one that is torn or not a journal: the change never
// began, and the next start removes it and says so in one line.
TEST(Journal, TornOrUnfinishedJournalsAreDiscardedAndTold) {
  Journal j;
  j.entries.push_back({"DATA\\CUSTOMER.MAS", 302, 3, RecordBytes(302, 'o'), RecordBytes(302, 'n')});
  const ByteString whole = Text(EncodeJournal(j));
  const NoticeLines torn{"Torn Journal DATA\\UNPOST.JNL Removed: It Never Took Effect."};
  const NoticeLines unfinished{"Unfinished Journal DATA\\UNPOST.JNW Removed: No Change Had Begun."};
  const struct {
    const char* name;
    ByteString bytes;
    NoticeLines notice;
  } leftovers[] = {{"UNPOST.JNW", whole, unfinished},
                   {"UNPOST.JNL", whole.substr(0, whole.size() / 2), torn},
                   {"UNPOST.JNL", "garbage", torn},
                   {"UNPOST.JNL", "", torn}};
  for (const auto& l : leftovers) {
    SCOPED_TRACE(l.name + std::string(" of ") + std::to_string(l.bytes.size()) + " bytes");
    VirtualMachine vm;
    LayOutCompany(vm, Company());
    WriteBytes(vm.File(std::string("DATA/") + l.name), l.bytes);
    ExpectNextStart(vm, {l.notice});
    EXPECT_EQ(CompanyNow(vm), CompanyOf(Company()));
  }
  // Both at once: a line each.
  VirtualMachine vm;
  LayOutCompany(vm, Company());
  WriteBytes(vm.File("DATA/UNPOST.JNW"), whole);
  WriteBytes(vm.File("DATA/UNPOST.JNL"), "garbage");
  ExpectNextStart(vm, {unfinished, torn});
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
  LayOutCompany(vm, Company());
  StoppingFiles stopping(vm.host_files, writes, torn);
  Start run(vm, stopping);
  UnpostRecord3(run.keys);
  EXPECT_THROW(run.Run(), Killed);
  EXPECT_TRUE(JournalThere(vm));
  return CompanyNow(vm);
}

bool ChooserShown(const WatchedKeys& keys) {
  for (const TextScreen& s : keys.seen) {
    if (TextAt(s, 7, 5, 20) == "Name of Transaction ") return true;
  }
  return false;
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

}  // namespace
}  // namespace velm::test
