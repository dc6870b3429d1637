// The host layer's own error paths, through a table of system calls that fail on demand: short
// writes, a disk that fills part-way, errors at flush and close, and file systems without hard
// links or without a rename that never replaces. Each ends in a failure result and a run-time
// error, or in a documented success; never in a partial file that looks whole.
#include "platform/host_calls.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

#include "platform/dos_files.h"
#include "platform/host_books_claims.h"
#include "platform/listing_cache.h"
#include "platform/durable_replace.h"
#include "support/case_names.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

const ByteString kOld = "the old master";
const std::size_t kRecord = 100;
const long kRecords = 6000;  // 600,000 bytes: more than two blocks of held writes

class HostCallsTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  RunTimeErrors errors;
  std::vector<RunTimeErrorKind> trapped;
  const HostCalls& real = RealHostCalls();
  HostCalls calls = real;  // the test replaces entries; the layer sees them at once
  HostDosFiles files{errors, dir.path().string(), {}, calls};

  void SetUp() override {
    errors.Install([this](const RunTimeError& e) { trapped.push_back(e.kind); });
  }

  // From now on the disk takes `bytes` more bytes, then reports ENOSPC; a write that does
  // not fit is written in part, as a filling disk does.
  void DiskFillsAfter(std::size_t bytes) {
    budget_ = bytes;
    calls.pwrite = [this](int fd, const void* buf, std::size_t count, off_t at) -> ssize_t {
      if (budget_ == 0) {
        errno = ENOSPC;
        return -1;
      }
      const ssize_t w = real.pwrite(fd, buf, std::min(count, budget_), at);
      if (w > 0) budget_ -= static_cast<std::size_t>(w);
      return w;
    };
  }
  // The nth call (counting from 1) of fsync, or of close, fails with EIO.
  void FsyncFails(int nth) { calls.fsync = FailingNth(real.fsync, nth); }
  void CloseFails(int nth) { calls.close = FailingNth(real.close, nth); }

  // The work file of a rewrite, written through the layer and left open.
  std::unique_ptr<DosFile> WriteWork() {
    auto work = files.Open("DATA.ZZZ", OpenMode::Random);
    EXPECT_TRUE(work);
    std::vector<unsigned char> rec(kRecord);
    for (long n = 1; n <= kRecords; ++n) {
      std::fill(rec.begin(), rec.end(), static_cast<unsigned char>('a' + n % 26));
      work->WriteRecord(n, rec);  // a failure shows again at the flush or in the length
    }
    return work;
  }
  static ReplacePlan Plan() {
    return ReplacePlan{"DATA.MAS", "DATA.ZZZ", "DATA.OLD", BackupRule::ReplaceOld,
                       static_cast<std::int64_t>(kRecord) * kRecords};
  }

 private:
  std::function<int(int)> FailingNth(std::function<int(int)> call, int nth) {
    seen_ = 0;
    return [this, call = std::move(call), nth](int fd) {
      if (++seen_ == nth) {
        call(fd);  // a close that fails still lets go of the descriptor
        errno = EIO;
        return -1;
      }
      return call(fd);
    };
  }
  std::size_t budget_ = 0;
  int seen_ = 0;
};

TEST_F(HostCallsTest, WritesThatComeBackShortAreFinished) {
  calls.pwrite = [this](int fd, const void* buf, std::size_t count, off_t at) {
    return real.pwrite(fd, buf, std::min<std::size_t>(count, 7), at);
  };
  auto work = WriteWork();
  EXPECT_TRUE(work->Flush());
  EXPECT_EQ(work->Length(), static_cast<std::int64_t>(kRecord) * kRecords);
  EXPECT_TRUE(work->Close());
  EXPECT_TRUE(trapped.empty());
  const ByteString bytes = ReadBytes(dir.File("DATA.ZZZ"));
  ASSERT_EQ(bytes.size(), kRecord * kRecords);
  EXPECT_EQ(bytes.substr(kRecord * (kRecords - 1)),
            ByteString(kRecord, static_cast<char>('a' + kRecords % 26)));
}

// Whatever the disk took, the rewrite is refused and the master stays.
TEST_F(HostCallsTest, ADiskThatFillsPartWayNeverReplacesTheMaster) {
  for (const std::size_t room : {std::size_t{0}, std::size_t{1}, std::size_t{99999}, std::size_t{256 * 1024},
                                 std::size_t{kRecord * kRecords - 1}}) {
    SCOPED_TRACE(room);
    WriteBytes(dir.File("DATA.MAS"), kOld);
    trapped.clear();
    DiskFillsAfter(room);
    auto work = WriteWork();
    EXPECT_EQ(DurableReplace(files, std::move(work), Plan()), ReplaceResult::WorkNotWritten);
    EXPECT_EQ(ReadBytes(dir.File("DATA.MAS")), kOld);
    EXPECT_FALSE(FileThere(dir.File("DATA.ZZZ")));
    EXPECT_FALSE(FileThere(dir.File("DATA.OLD")));
    EXPECT_NE(std::find(trapped.begin(), trapped.end(), RunTimeErrorKind::FileWrite), trapped.end());
  }
}

struct SyncCase {
  const char* name;
  bool close;  // else fsync
  int nth;
  ReplaceResult result;
  RunTimeErrorKind kind;
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

class SyncFails : public HostCallsTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SyncFails, IsAFailureResult) {
  const SyncCase& c = GetParam();
  WriteBytes(dir.File("DATA.MAS"), kOld);
  auto work = WriteWork();
  if (c.close) {
    CloseFails(c.nth);
  } else {
    FsyncFails(c.nth);
  }
  EXPECT_EQ(DurableReplace(files, std::move(work), Plan()), c.result);
  EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>{c.kind});
  const bool replaced = c.result == ReplaceResult::NamesNotSaved;
  EXPECT_EQ(ReadBytes(dir.File("DATA.MAS")).size(), replaced ? kRecord * kRecords : kOld.size());
  EXPECT_EQ(FileThere(dir.File("DATA.OLD")), replaced);
  EXPECT_FALSE(FileThere(dir.File("DATA.ZZZ")));
}

INSTANTIATE_TEST_SUITE_P(
    FlushAndClose, SyncFails,
    ::testing::Values(
        SyncCase{"work_file_fsync", false, 1, ReplaceResult::WorkNotWritten, RunTimeErrorKind::FileWrite},
        SyncCase{"work_file_close", true, 1, ReplaceResult::WorkNotWritten, RunTimeErrorKind::FileClose},
        SyncCase{"directory_fsync", false, 2, ReplaceResult::NamesNotSaved, RunTimeErrorKind::FileWrite}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(HostCallsTest, AReadErrorIsAFailureNotAShortRecord) {
  WriteBytes(dir.File("DATA.MAS"), kOld);
  calls.pread = [](int, void*, std::size_t, off_t) -> ssize_t {
    errno = EIO;
    return -1;
  };
  auto f = files.Open("DATA.MAS", OpenMode::Input);
  unsigned char rec[4] = {};
  EXPECT_EQ(f->ReadRecord(1, rec), 0u);
  EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>{RunTimeErrorKind::FileRead});
}

// A file system without hard links answers link() with one of these; the second name is then
// a durable copy.
TEST_F(HostCallsTest, LinkBecomesADurableCopyWhereThereAreNoLinks) {
  const ByteString master = ByteString(300000, 'm') + "end";
  int synced = 0;
  calls.fsync = [&](int fd) { return ++synced, real.fsync(fd); };
  for (const int error : {EPERM, EXDEV, ENOTSUP, EMLINK}) {
    SCOPED_TRACE(std::strerror(error));
    WriteBytes(dir.File("DATA.MAS"), master);
    std::filesystem::remove(dir.File("DATA.OLD"));
    calls.link = [error](const char*, const char*) {
      errno = error;
      return -1;
    };
    synced = 0;
    EXPECT_TRUE(files.Link("DATA.MAS", "DATA.OLD"));
    EXPECT_EQ(ReadBytes(dir.File("DATA.OLD")), master);
    EXPECT_EQ(synced, 1) << "the copy is on disk when Link returns";
    EXPECT_FALSE(files.Link("DATA.MAS", "DATA.OLD")) << "never a copy over an existing name";
    EXPECT_EQ(ReadBytes(dir.File("DATA.OLD")), master);
  }
  EXPECT_EQ(trapped.size(), 4u);
  calls.link = [](const char*, const char*) {
    errno = EACCES;
    return -1;
  };
  std::filesystem::remove(dir.File("DATA.OLD"));
  EXPECT_FALSE(files.Link("DATA.MAS", "DATA.OLD")) << "any other refusal is a failure, not a copy";
  EXPECT_FALSE(FileThere(dir.File("DATA.OLD")));
}

TEST_F(HostCallsTest, ACopyThatFailsLeavesNothingBehind) {
  const ByteString master = ByteString(600000, 'm') + "end";
  WriteBytes(dir.File("DATA.MAS"), master);
  calls.link = [](const char*, const char*) {
    errno = EPERM;
    return -1;
  };
  const std::vector<std::pair<const char*, std::function<void()>>> faults = {
      {"read error",
       [&] { calls.pread = [](int, void*, std::size_t, off_t) -> ssize_t { return errno = EIO, -1; }; }},
      {"disk full at once", [&] { DiskFillsAfter(0); }},
      {"disk fills part-way", [&] { DiskFillsAfter(300001); }},
      {"write takes nothing",
       [&] { calls.pwrite = [](int, const void*, std::size_t, off_t) -> ssize_t { return 0; }; }},
      {"fsync fails", [&] { FsyncFails(1); }},
      {"close fails", [&] { CloseFails(1); }},
  };
  for (const auto& [name, fault] : faults) {
    SCOPED_TRACE(name);
    calls.pread = real.pread;
    calls.pwrite = real.pwrite;
    calls.fsync = real.fsync;
    calls.close = real.close;
    trapped.clear();
    fault();
    EXPECT_FALSE(files.Link("DATA.MAS", "DATA.OLD"));
    EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>{RunTimeErrorKind::FileRename});
    EXPECT_FALSE(FileThere(dir.File("DATA.OLD")));
    EXPECT_EQ(ReadBytes(dir.File("DATA.MAS")), master);
  }
}

struct RenameCase {
  const char* name;
  int renameat2_error;  // 0: the real one
  int link_error;       // 0: the real one
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name; }

class RenameFallback : public HostCallsTest, public ::testing::WithParamInterface<RenameCase> {};

// Whichever way the rename is made, it never replaces, and a failure leaves both names as they were.
TEST_P(RenameFallback, NeverReplacesAndNeverLeavesTwoNames) {
  const RenameCase& c = GetParam();
  if (c.renameat2_error != 0) {
    calls.renameat2 = [&c](int, const char*, int, const char*, unsigned) {
      return errno = c.renameat2_error, -1;
    };
  }
  if (c.link_error != 0) calls.link = [&c](const char*, const char*) { return errno = c.link_error, -1; };
  WriteBytes(dir.File("A"), "a");
  WriteBytes(dir.File("B"), "b");
  EXPECT_FALSE(files.Rename("A", "B"));
  EXPECT_EQ(ReadBytes(dir.File("A")), "a");
  EXPECT_EQ(ReadBytes(dir.File("B")), "b");
  EXPECT_TRUE(files.Rename("A", "C"));
  EXPECT_FALSE(FileThere(dir.File("A")));
  EXPECT_EQ(ReadBytes(dir.File("C")), "a");
  EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>{RunTimeErrorKind::FileRename});

  // The last step fails: the old name stays, the new one does not appear.
  calls.unlink = [this](const char* path) {
    if (std::string_view(path).ends_with("/C")) return errno = EIO, -1;
    return real.unlink(path);
  };
  calls.rename = [](const char*, const char*) { return errno = EIO, -1; };
  if (c.renameat2_error == 0)
    calls.renameat2 = [](int, const char*, int, const char*, unsigned) { return errno = EIO, -1; };
  EXPECT_FALSE(files.Rename("C", "D"));
  EXPECT_EQ(ReadBytes(dir.File("C")), "a");
  EXPECT_FALSE(FileThere(dir.File("D")));
  EXPECT_EQ(trapped.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Hosts, RenameFallback,
                         ::testing::Values(RenameCase{"no_replace_rename", 0, 0},
                                           RenameCase{"rename_enosys_so_link_and_unlink", ENOSYS, 0},
                                           RenameCase{"rename_einval_so_link_and_unlink", EINVAL, 0},
                                           RenameCase{"neither_so_a_claimed_name", EINVAL, EPERM}),
                         [](const auto& p) { return std::string(p.param.name); });

// A disk with neither (a FAT or SMB disk): the durable replace still works, by a copy for the
// backup and a claimed name for a file that did not exist.
TEST_F(HostCallsTest, DurableReplaceWorksWithoutLinksOrTheNoReplaceRename) {
  calls.renameat2 = [](int, const char*, int, const char*, unsigned) { return errno = EINVAL, -1; };
  calls.link = [](const char*, const char*) { return errno = EPERM, -1; };
  WriteBytes(dir.File("DATA.MAS"), kOld);
  WriteBytes(dir.File("DATA.OLD"), "an earlier backup");
  EXPECT_EQ(DurableReplace(files, WriteWork(), Plan()), ReplaceResult::Done);
  EXPECT_EQ(ReadBytes(dir.File("DATA.OLD")), kOld);
  EXPECT_EQ(ReadBytes(dir.File("DATA.MAS")).size(), kRecord * kRecords);

  ReplacePlan fresh = Plan();
  fresh.file = "NEW.MAS";
  fresh.rule = BackupRule::NoBackup;
  fresh.backup.clear();
  EXPECT_EQ(DurableReplace(files, WriteWork(), fresh), ReplaceResult::Done);
  EXPECT_EQ(ReadBytes(dir.File("NEW.MAS")).size(), kRecord * kRecords);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"DATA.MAS", "DATA.OLD", "NEW.MAS"}));
  EXPECT_TRUE(trapped.empty());
}

// Reads by number read the record and no more; passes in order read ahead in blocks, also when
// each record is written back before the next is read.
// A folder whose listing fails (opendir, or readdir part way) is not an empty folder: a name
// in it is neither found nor missing but could not be read, with the host's reason; nothing is
// made in it under a name that might stand beside one in another case; it is never claimed as
// a folder without books. A folder that is not there holds nothing.
struct ListingFault {
  const char* name;
  bool at_open;  // opendir fails; else readdir, after the first entry
  int error;
};
VELM_CASES_PRINT_THEIR_NAMES(ListingFault)

class ListingFails : public HostCallsTest, public ::testing::WithParamInterface<ListingFault> {
 protected:
  void SetUp() override {
    HostCallsTest::SetUp();
    std::filesystem::create_directories(dir.path() / "DATA");
    WriteBytes(dir.File("DATA/customer.mas"), "master");
    WriteBytes(dir.File("DATA/jan.trn"), "");
    WriteBytes(dir.File("DATA/unpost.jnl"), "journal");
    const ListingFault fault = GetParam();
    calls.opendir = [this, fault](const char* path) -> DIR* {
      const bool data = std::string_view(path).ends_with("/DATA");
      if (data && fault.at_open) {
        errno = fault.error;
        return nullptr;
      }
      DIR* d = real.opendir(path);
      if (data) failing_ = d;
      return d;
    };
    calls.readdir = [this, fault](DIR* d) -> dirent* {
      if (d == failing_ && given_++ > 0) {
        errno = fault.error;
        return nullptr;
      }
      return real.readdir(d);
    };
  }
  DIR* failing_ = nullptr;
  int given_ = 0;
};

TEST_P(ListingFails, NothingIsDecidedFromIt) {
  const std::string reason = std::strerror(GetParam().error);
  for (const char* name : {"DATA\\CUSTOMER.MAS", "DATA\\UNPOST.JNL", "DATA\\CUSTOMER.NEW"}) {
    const Existence found = files.Exists(name);
    EXPECT_TRUE(found.Unreadable()) << name;
    EXPECT_NE(found.reason.find(reason), std::string::npos) << found.reason;
  }
  EXPECT_EQ(files.CheckName("DATA\\"), std::nullopt) << "the name maps; its folder could not be read";
  EXPECT_EQ(files.Open("DATA\\CUSTOMER.NEW", OpenMode::Random), nullptr);
  WriteBytes(dir.File("NEW.MAS"), "new");
  EXPECT_FALSE(files.Rename("NEW.MAS", "DATA\\CUSTOMER.MAS"));
  EXPECT_TRUE(files.List("DATA\\", ".TRN").empty());
  EXPECT_EQ(Names(dir.path() / "DATA"), (std::vector<std::string>{"customer.mas", "jan.trn", "unpost.jnl"}));
  EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>(3, RunTimeErrorKind::FolderUnreadable));
  // A data folder below it cannot be told from another spelling: no claim is made.
  const BooksClaim claim = HostBooksClaims(files).ClaimBooks("DATA\\BOOKS\\", "UPGVELM", {});
  EXPECT_EQ(claim.State(), ClaimState::NotMade);
  EXPECT_EQ(claim.Error(), GetParam().error);
  // A folder that is not there is no listing that failed: its names are missing.
  EXPECT_TRUE(files.Exists("NONE\\CUSTOMER.MAS").Missing());
}

INSTANTIATE_TEST_SUITE_P(Hosts, ListingFails,
                         ::testing::Values(ListingFault{"OpendirIo", true, EIO},
                                           ListingFault{"OpendirDenied", true, EACCES},
                                           ListingFault{"ReaddirIo", false, EIO},
                                           ListingFault{"ReaddirGone", false, ENOENT}),
                         CaseName{});

// A listing that fails is never kept as an empty one: the next look lists the folder again.
TEST_F(HostCallsTest, AListingThatFailedIsNeverKept) {
  std::filesystem::create_directories(dir.path() / "DATA");
  WriteBytes(dir.File("DATA/customer.mas"), "master");
  ListingCache listed(files);
  listed.KeepListings(true);
  FailListings(calls, "/DATA", EIO, false, 1);
  EXPECT_TRUE(listed.Exists("DATA\\CUSTOMER.MAS").Unreadable());
  EXPECT_TRUE(listed.Exists("DATA\\CUSTOMER.MAS").There());
  EXPECT_EQ(listed.List("DATA\\", ".MAS"), std::vector<std::string>{"customer.mas"});
}

TEST_F(HostCallsTest, ARecordReadByNumberIsReadAlone) {
  constexpr long kCount = 32767;
  constexpr std::size_t kLength = 128;
  const auto key_of = [](std::span<const unsigned char> rec) { return rec[0] << 8 | rec[1]; };
  {
    auto f = files.Open("CUSTOMER.MAS", OpenMode::Random);
    std::vector<unsigned char> rec(kLength, ' ');
    for (long n = 1; n <= kCount; ++n) {
      rec[0] = static_cast<unsigned char>(n >> 8);
      rec[1] = static_cast<unsigned char>(n & 0xff);
      ASSERT_TRUE(f->WriteRecord(n, rec));
    }
    ASSERT_TRUE(f->Close());
  }
  std::size_t bytes = 0;
  int reads = 0;
  calls.pread = [&](int fd, void* buf, std::size_t count, off_t at) {
    const ssize_t r = real.pread(fd, buf, count, at);
    bytes += r > 0 ? static_cast<std::size_t>(r) : 0;
    ++reads;
    return r;
  };
  const std::size_t whole = kLength * kCount;
  auto f = files.Open("CUSTOMER.MAS", OpenMode::Random);
  std::vector<unsigned char> rec(kLength);
  for (const int wanted : {1, 2, 12345, 32766, 32767}) {
    bytes = 0;
    long lo = 1, hi = kCount, probes = 0;
    while (lo <= hi) {
      const long mid = lo + (hi - lo) / 2;
      ASSERT_EQ(f->ReadRecord(mid, rec), kLength);
      ++probes;
      if (key_of(rec) == wanted) break;
      if (key_of(rec) < wanted) {
        lo = mid + 1;
      } else {
        hi = mid - 1;
      }
    }
    EXPECT_EQ(key_of(rec), wanted);
    EXPECT_LE(bytes, static_cast<std::size_t>(probes) * 2 * kLength) << "a binary search for " << wanted;
  }
  // The last probes of a search often fall on neighbours: two reads in a row are no pass yet.
  bytes = 0;
  ASSERT_EQ(f->ReadRecord(20000, rec), kLength);
  ASSERT_EQ(f->ReadRecord(20001, rec), kLength);
  EXPECT_EQ(bytes, 2 * kLength) << "two neighbouring records";

  bytes = 0;
  reads = 0;
  for (long n = 1; n <= kCount; ++n) ASSERT_EQ(f->ReadRecord(n, rec), kLength);
  EXPECT_LE(bytes, whole) << "a pass reads the file once";
  EXPECT_LE(reads, 40) << "in blocks";

  bytes = 0;
  reads = 0;
  for (long n = 1; n <= kCount; ++n) {
    ASSERT_EQ(f->ReadRecord(n, rec), kLength);
    EXPECT_EQ(key_of(rec), n);
    rec[2] = 'M';
    ASSERT_TRUE(f->WriteRecord(n, rec));
  }
  EXPECT_LE(bytes, whole) << "a pass that writes each record back reads the file once too";
  EXPECT_LE(reads, 40);
  ASSERT_TRUE(f->Close());
  const ByteString after = ReadBytes(dir.File("CUSTOMER.MAS"));
  ASSERT_EQ(after.size(), whole);
  for (long n = 1; n <= kCount; ++n)
    ASSERT_EQ(after[static_cast<std::size_t>(n - 1) * kLength + 2], 'M') << n;
  EXPECT_TRUE(trapped.empty());
}

// Records copied from one host file to another: by the kernel where whole pages move, through
// the layer's memory where they do not and where the host refuses the kernel's copy; the bytes
// are the same either way, and a copy that fails is a failure, never a quiet change of way.
class CopyRecordsTest : public HostCallsTest {
 protected:
  static constexpr std::size_t kLength = 100;
  static constexpr long kSourceRecords = 6000;
  // 1,024 records of 100 bytes make 25 pages: records that far apart share their place in a page.
  static constexpr long kPageStep = 1024;
  int kernel_calls = 0;
  int reads = 0;

  void SetUp() override {
    HostCallsTest::SetUp();
    WriteBytes(dir.File("DATA.MAS"), Source());
    calls.copy_file_range = [this](int in, off_t* in_at, int out, off_t* out_at, std::size_t n,
                                   unsigned flags) {
      ++kernel_calls;
      return real.copy_file_range(in, in_at, out, out_at, n, flags);
    };
    calls.pread = [this](int fd, void* buf, std::size_t n, off_t at) {
      ++reads;
      return real.pread(fd, buf, n, at);
    };
  }
  // Record n holds bytes that tell it and its place apart.
  static ByteString Source() {
    ByteString s;
    for (long n = 1; n <= kSourceRecords; ++n) {
      for (std::size_t i = 0; i < kLength; ++i) {
        s.push_back(static_cast<char>((n * 7 + static_cast<long>(i)) % 251));
      }
    }
    return s;
  }
  static ByteString Records(long from, long count) {
    const auto at = static_cast<std::size_t>(from - 1) * kLength;
    return Source().substr(at, static_cast<std::size_t>(count) * kLength);
  }
  // Copies into a fresh DATA.ZZZ, closes it and says whether every step succeeded; the
  // counters count the copy alone.
  bool Copy(long from, long to, long count) {
    std::filesystem::remove(dir.File("DATA.ZZZ"));
    auto master = files.Open("DATA.MAS", OpenMode::RandomReadOnly);
    auto work = files.Open("DATA.ZZZ", OpenMode::Random);
    kernel_calls = 0;
    reads = 0;
    const bool copied = work->CopyRecords(*master, from, to, count, kLength);
    const int kernel = kernel_calls, read = reads;
    const bool closed = work->Close() && master->Close();
    kernel_calls = kernel;
    reads = read;
    return copied && closed;
  }
  ByteString Work() const { return ReadBytes(dir.File("DATA.ZZZ")); }
  // The work file holds `expected`; else where it first differs.
  ::testing::AssertionResult WorkHolds(const ByteString& expected) const {
    const ByteString work = Work();
    if (work == expected) return ::testing::AssertionSuccess();
    const auto at =
        std::mismatch(work.begin(), work.end(), expected.begin(), expected.end()).first - work.begin();
    return ::testing::AssertionFailure() << work.size() << " bytes instead of " << expected.size()
                                         << ", the first difference at byte " << at;
  }
  // From now on the kernel's copy answers with `error`, after `room` bytes have been copied.
  void KernelCopyFails(int error, std::size_t room = 0) {
    calls.copy_file_range = [this, error, room](int in, off_t* in_at, int out, off_t* out_at, std::size_t n,
                                                 unsigned flags) mutable -> ssize_t {
      ++kernel_calls;
      if (room == 0) return errno = error, -1;
      const ssize_t c = real.copy_file_range(in, in_at, out, out_at, std::min(n, room), flags);
      if (c > 0) room -= static_cast<std::size_t>(c);
      return c;
    };
  }
};

TEST_F(CopyRecordsTest, TheKernelCopiesRecordsThatShareTheirPlaceInAPage) {
  ASSERT_TRUE(Copy(1, 1, kSourceRecords));
  EXPECT_TRUE(WorkHolds(Source()));
  EXPECT_GE(kernel_calls, 1);
  EXPECT_EQ(reads, 0) << "nothing passes through memory";

  // Records written before the copy are in the file before it.
  std::filesystem::remove(dir.File("DATA.ZZZ"));
  auto master = files.Open("DATA.MAS", OpenMode::RandomReadOnly);
  auto work = files.Open("DATA.ZZZ", OpenMode::Random);
  const std::vector<unsigned char> mine(kLength, 'w');
  for (long n = 1; n <= 10; ++n) ASSERT_TRUE(work->WriteRecord(n, mine));
  kernel_calls = 0;
  ASSERT_TRUE(work->CopyRecords(*master, 10 + kPageStep + 1, 11, 3000, kLength));
  EXPECT_GE(kernel_calls, 1);
  ASSERT_TRUE(work->Close());
  EXPECT_TRUE(WorkHolds(ByteString(10 * kLength, 'w') + Records(10 + kPageStep + 1, 3000)));
  EXPECT_TRUE(trapped.empty());
}

TEST_F(CopyRecordsTest, RecordsAtAnotherPlaceInAPageAreCopiedThroughMemory) {
  ASSERT_TRUE(Copy(2, 1, kSourceRecords - 1));  // as after one customer was dropped
  EXPECT_TRUE(WorkHolds(Records(2, kSourceRecords - 1)));
  EXPECT_EQ(kernel_calls, 0);
  EXPECT_GE(reads, 1);
  EXPECT_TRUE(trapped.empty());
}

class KernelCopyRefused : public CopyRecordsTest, public ::testing::WithParamInterface<int> {};

TEST_P(KernelCopyRefused, CopiesThroughMemoryFromThenOn) {
  KernelCopyFails(GetParam());
  ASSERT_TRUE(Copy(1, 1, kSourceRecords));
  EXPECT_TRUE(WorkHolds(Source()));
  EXPECT_EQ(kernel_calls, 1);
  EXPECT_GE(reads, 1);

  // Refused after a part of the run: the rest goes through memory.
  KernelCopyFails(GetParam(), 12345);
  ASSERT_TRUE(Copy(kPageStep + 1, 1, 4000));
  EXPECT_TRUE(WorkHolds(Records(kPageStep + 1, 4000)));
  EXPECT_EQ(kernel_calls, 2);

  // A file that was refused once is not asked again.
  KernelCopyFails(GetParam());
  auto master = files.Open("DATA.MAS", OpenMode::RandomReadOnly);
  auto work = files.Open("DATA.ZZZ", OpenMode::Random);
  ASSERT_TRUE(work->CopyRecords(*master, 1, 1, 100, kLength));
  kernel_calls = 0;
  ASSERT_TRUE(work->CopyRecords(*master, 101, 101, 100, kLength));
  EXPECT_EQ(kernel_calls, 0);
  EXPECT_TRUE(trapped.empty());
}

INSTANTIATE_TEST_SUITE_P(NoCopyInTheKernel, KernelCopyRefused,
                         ::testing::Values(ENOSYS, EXDEV, EINVAL, EOPNOTSUPP), [](const auto& p) {
                           switch (p.param) {
                             case ENOSYS:
                               return std::string("ENOSYS");
                             case EXDEV:
                               return std::string("EXDEV");
                             case EINVAL:
                               return std::string("EINVAL");
                             default:
                               return std::string("EOPNOTSUPP");
                           }
                         });

TEST_F(CopyRecordsTest, ACopyThatComesBackShortGoesOnWithTheRest) {
  calls.copy_file_range = [this](int in, off_t* in_at, int out, off_t* out_at, std::size_t n,
                                 unsigned flags) {
    ++kernel_calls;
    return real.copy_file_range(in, in_at, out, out_at, std::min<std::size_t>(n, 4097), flags);
  };
  ASSERT_TRUE(Copy(1, 1, kSourceRecords));
  EXPECT_TRUE(WorkHolds(Source()));
  EXPECT_GT(kernel_calls, 100);
  EXPECT_EQ(reads, 0);
  EXPECT_TRUE(trapped.empty());
}

// An error of the disk at the start of the copy or part-way is a failure: no copy through
// memory hides it.
TEST_F(CopyRecordsTest, AnIoErrorIsAFailureNotAnotherWay) {
  for (const std::size_t room : {std::size_t{0}, std::size_t{40960}}) {
    SCOPED_TRACE(room);
    trapped.clear();
    KernelCopyFails(EIO, room);
    EXPECT_FALSE(Copy(1, 1, kSourceRecords));
    EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>{RunTimeErrorKind::FileWrite});
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(Work().size(), room);
  }
  trapped.clear();
  KernelCopyFails(ENOSPC, 4096);
  EXPECT_FALSE(Copy(1, 1, kSourceRecords));
  EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>{RunTimeErrorKind::FileWrite});
}

TEST_F(CopyRecordsTest, ADiskThatFillsDuringACopyThroughMemoryIsAFailure) {
  DiskFillsAfter(300000);
  EXPECT_FALSE(Copy(2, 1, kSourceRecords - 1));
  EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>{RunTimeErrorKind::FileWrite});
}

// Records the source does not hold (it is shorter than it was) are a failure to read it, by
// either way of copying.
TEST_F(CopyRecordsTest, ASourceThatEndsBeforeTheRecordsIsAReadFailure) {
  for (const long from : {1L, 2L}) {
    SCOPED_TRACE(from);
    trapped.clear();
    EXPECT_FALSE(Copy(from, 1, kSourceRecords - from + 2));
    EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>{RunTimeErrorKind::FileRead});
    EXPECT_EQ(kernel_calls, from == 1 ? 2 : 0) << "the kernel's copy ends at the end of the source";
  }
}

}  // namespace
}  // namespace velm::test
