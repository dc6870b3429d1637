// The DOS file layer: names to host paths, record access, and renames that never replace.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/dos_files.h"
#include "platform/host_books_claims.h"
#include "platform/listing_cache.h"
#include "support/faulty_files.h"
#include "support/virtual_machine.h"

namespace velm::test {
namespace {

class DosFilesTest : public ::testing::Test {
 protected:
  ScratchDir dir;
  RunTimeErrors errors;
  std::vector<RunTimeErrorKind> trapped;
  HostDosFiles files{errors, dir.path().string(), {{'c', (dir.path() / "cdrive").string()}}};

  void SetUp() override {
    errors.Install([this](const RunTimeError& e) { trapped.push_back(e.kind); });
  }
};

TEST_F(DosFilesTest, NamesMatchExistingFilesCaseInsensitively) {
  std::filesystem::create_directories(dir.path() / "ar" / "data");
  WriteBytes(dir.File("ar/data/customer.mas"), "x");
  const std::string root = dir.path().string();
  EXPECT_EQ(files.HostPath("AR\\DATA\\CUSTOMER.MAS"), root + "/ar/data/customer.mas");
  EXPECT_EQ(files.HostPath("ar\\Data\\Customer.Mas"), root + "/ar/data/customer.mas");
  // A file to be created keeps the package's spelling inside the existing directories.
  EXPECT_EQ(files.HostPath("AR\\DATA\\CUSTOMER.ZZZ"), root + "/ar/data/CUSTOMER.ZZZ");
  EXPECT_EQ(files.HostPath("VELM.SYS"), root + "/VELM.SYS");
  EXPECT_EQ(files.HostPath(".\\AR\\\\DATA\\X"), root + "/ar/data/X");
}

TEST_F(DosFilesTest, DriveLettersGoThroughTheMap) {
  std::filesystem::create_directories(dir.path() / "cdrive" / "AR");
  const std::string root = dir.path().string();
  EXPECT_EQ(files.HostPath("C:\\AR\\CUSTOMER.MAS"), root + "/cdrive/AR/CUSTOMER.MAS");
  EXPECT_EQ(files.HostPath("c:AR\\X"), root + "/cdrive/AR/X");
  EXPECT_EQ(files.CheckName("C:\\AR\\"), std::nullopt);
}

// Two names are the same file when the layer resolves them to one: the spelling of the folder
// and of the name does not count, a drive's folder is that folder, and a name still to be made
// is the same name in the same folder.
TEST_F(DosFilesTest, SameFileComparesNamesAsTheyResolve) {
  std::filesystem::create_directories(dir.path() / "cdrive" / "AR");
  std::filesystem::create_directories(dir.path() / "data");
  WriteBytes(dir.File("data/customer.mas"), "x");
  const struct {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"DATA\\CUSTOMER.MAS", "data\\customer.mas", true},
      {"DATA\\CUSTOMER.MAS", "Data/Customer.Mas", true},
      {"DATA\\CUSTOMER.MAS", ".\\DATA\\..\\DATA\\CUSTOMER.MAS", true},
      {"DATA\\UNPOST.JNL", "data\\unpost.jnl", true},  // neither is there
      {"C:\\AR\\JAN.TRN", "CDRIVE\\AR\\JAN.TRN", true},
      {"DATA\\CUSTOMER.MAS", "DATA\\CUSTOMER.OLD", false},
      {"DATA\\CUSTOMER.MAS", "CUSTOMER.MAS", false},
      {"DATA\\CUSTOMER.MAS", "D:\\DATA\\CUSTOMER.MAS", false},  // a drive without a mapping
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files.SameFile(c.a, c.b), c.same) << c.a << " and " << c.b;
    EXPECT_EQ(files.SameFile(c.b, c.a), c.same) << c.b << " and " << c.a;
  }
  EXPECT_TRUE(trapped.empty()) << "it raises nothing";
}

// The parts of a DOS name and its case, as every layer takes them.
TEST(DosNames, PartsSeparatorsAndCase) {
  const struct {
    const char* name;
    const char* folder;
    const char* part;
  } cases[] = {{"C:\\AR\\JAN.TRN", "C:\\AR\\", "JAN.TRN"},
               {"C:JAN.TRN", "C:", "JAN.TRN"},
               {"data/jan.trn", "data/", "jan.trn"},
               {"JAN.TRN", "", "JAN.TRN"},
               {"DATA\\", "DATA\\", ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(FolderPart(c.name), c.folder) << c.name;
    EXPECT_EQ(NamePart(c.name), c.part) << c.name;
  }
  EXPECT_TRUE(SameDosName("data\\jan.trn", "DATA/JAN.TRN"));
  EXPECT_FALSE(SameDosName("caf\x82.dat", "CAF\x90.DAT")) << "only a to z fold";
  EXPECT_TRUE(EndsInDosName("jan.trn", ".TRN"));
  EXPECT_EQ(FoldDosCase("jan-87.trn"), "JAN-87.TRN");
}

// A drive no mapping names is not the host's root: every operation on it fails, and says which
// drive and which variable.
TEST_F(DosFilesTest, ADriveWithoutAMappingIsAnError) {
  const auto error = files.CheckName("D:\\AR\\");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, RunTimeErrorKind::DriveUnmapped);
  EXPECT_EQ(error->what, "The data path names drive D:, which no VELM_DRIVE_D variable maps to a folder.");
  EXPECT_EQ(files.HostPath("d:\\AR\\X"), std::nullopt);
  EXPECT_EQ(files.Open("D:\\ETC\\HOSTNAME", OpenMode::Input), nullptr);
  EXPECT_EQ(files.Open("D:\\TMP\\X", OpenMode::Random), nullptr);
  EXPECT_TRUE(files.Exists("D:\\ETC\\HOSTNAME").Unreadable());  // not missing: the name does not map
  EXPECT_FALSE(files.Delete("D:X"));
  EXPECT_TRUE(files.List("D:\\ETC\\", "").empty());
  EXPECT_FALSE(FileThere("/TMP/X"));
  EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>(4, RunTimeErrorKind::DriveUnmapped));
  EXPECT_EQ(errors.Last().what, error->what);
}

// ".." never takes a name above the folder a drive maps to or above the root: a data path of
// VELM.SYS such as C:\..\ would otherwise reach any file of the host beside the drive's folder.
// A relative name climbs from the current folder as DOS's did from its current directory, so a
// data path ..\DATA\ keeps working. A byte 0 would cut the host's name short and so name
// another file. (Both found by fuzzing the name mapper.)
TEST_F(DosFilesTest, ANameThatClimbsOutOfItsDriveOrHoldsAByteZeroIsAnError) {
  std::filesystem::create_directories(dir.path() / "cdrive" / "AR");
  std::filesystem::create_directories(dir.path() / "DATA");
  const std::string root = dir.path().string();
  EXPECT_EQ(files.HostPath("DATA\\..\\VELM.SYS"), root + "/DATA/../VELM.SYS");
  EXPECT_EQ(files.HostPath("C:\\AR\\..\\X"), root + "/cdrive/AR/../X");
  EXPECT_EQ(files.HostPath("..\\OUTSIDE.TRN"), root + "/../OUTSIDE.TRN");
  // (a name no folder of the host beside the scratch folder holds)
  EXPECT_EQ(files.HostPath("DATA\\..\\..\\NOSUCH.VLM"), root + "/DATA/../../NOSUCH.VLM");
  const std::string with_zero("DATA\\\0..\\X", 10);
  for (const std::string& name : {std::string("C:\\..\\etc\\passwd"), std::string("c:AR\\..\\..\\X"),
                                  std::string("C:\\AR\\..\\..\\X"), with_zero}) {
    const auto error = files.CheckName(name);
    ASSERT_TRUE(error) << name;
    EXPECT_EQ(error->kind, RunTimeErrorKind::NameOutside) << name;
    EXPECT_EQ(files.HostPath(name), std::nullopt) << name;
    EXPECT_EQ(files.Open(name, OpenMode::Random), nullptr) << name;
  }
  EXPECT_EQ(files.CheckName("C:\\..\\X")->what,
            "The name C:\\..\\X climbs out of the folder its drive maps to with \"..\".");
  EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>(4, RunTimeErrorKind::NameOutside));
  EXPECT_FALSE(FileThere(root + "/X"));
}

// Two host files whose names differ only in case both answer to one DOS name: which one is
// meant cannot be told, so neither is used.
TEST_F(DosFilesTest, ANameTwoHostFilesAnswerToIsAnError) {
  std::filesystem::create_directories(dir.path() / "ar");
  std::filesystem::create_directories(dir.path() / "Ar");
  std::filesystem::create_directories(dir.path() / "DATA");
  WriteBytes(dir.File("DATA/customer.mas"), "lower");
  WriteBytes(dir.File("DATA/Customer.Mas"), "mixed");
  WriteBytes(dir.File("DATA/CUSTOMER.ZZZ"), "work");
  WriteBytes(dir.File("DATA/summary.cat"), "s");
  WriteBytes(dir.File("DATA/SUMMARY.CAT"), "S");  // as spelled, and one more
  const auto error = files.CheckName("data\\CUSTOMER.MAS");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, RunTimeErrorKind::NameAmbiguous);
  EXPECT_EQ(error->what, "Two files answer to the name CUSTOMER.MAS: Customer.Mas and customer.mas (in " +
                             (dir.path() / "DATA").string() + ").");
  EXPECT_EQ(files.CheckName("AR\\")->kind, RunTimeErrorKind::NameAmbiguous);
  EXPECT_EQ(files.CheckName("DATA\\SUMMARY.CAT")->kind, RunTimeErrorKind::NameAmbiguous);
  EXPECT_EQ(files.CheckName("DATA\\CUSTOMER.ZZZ"), std::nullopt);
  EXPECT_EQ(files.CheckName("DATA\\TRANS.CAT"), std::nullopt) << "a missing file maps: it can be made";
  FaultyFiles faulty(files, errors);
  EXPECT_EQ(faulty.CheckName("data\\CUSTOMER.MAS")->what, error->what);

  EXPECT_EQ(files.Open("DATA\\CUSTOMER.MAS", OpenMode::Input), nullptr);
  EXPECT_EQ(files.Open("DATA\\CUSTOMER.MAS", OpenMode::Random), nullptr);
  EXPECT_EQ(files.Open("AR\\NEW.DAT", OpenMode::Random), nullptr);
  EXPECT_TRUE(files.Exists("DATA\\CUSTOMER.MAS").Unreadable());
  EXPECT_FALSE(files.Delete("DATA\\CUSTOMER.MAS"));
  EXPECT_FALSE(files.Replace("DATA\\CUSTOMER.ZZZ", "DATA\\CUSTOMER.MAS"));
  EXPECT_FALSE(files.Link("DATA\\CUSTOMER.MAS", "DATA\\CUSTOMER.OLD"));
  EXPECT_FALSE(files.Rename("DATA\\CUSTOMER.ZZZ", "AR\\CUSTOMER.MAS"));
  EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>(7, RunTimeErrorKind::NameAmbiguous));
  EXPECT_EQ(Names(dir.path() / "DATA"),
            (std::vector<std::string>{"CUSTOMER.ZZZ", "Customer.Mas", "SUMMARY.CAT", "customer.mas",
                                      "summary.cat"}));
  EXPECT_EQ(ReadBytes(dir.File("DATA/customer.mas")), "lower");
  EXPECT_EQ(ReadBytes(dir.File("DATA/Customer.Mas")), "mixed");
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "ar"));
}

// DOS folds a to z and nothing else, whatever the host's locale: code page 437's e acute (0x82)
// and E acute (0x90) are different names.
TEST_F(DosFilesTest, CaseFoldingIsAToZOnly) {
  WriteBytes(dir.File("caf\x82.dat"), "x");
  const std::string root = dir.path().string();
  EXPECT_EQ(files.HostPath("CAF\x82.DAT"), root + "/caf\x82.dat");
  EXPECT_EQ(files.HostPath("CAF\x90.DAT"), root + "/CAF\x90.DAT");
  EXPECT_EQ(files.HostPath("caf\x82.dat"), root + "/caf\x82.dat");
}

// A named pipe or a device under a data file's name is not a data file: it is refused at once
// and never waited on; it is not a missing file either (something stands under the name).
TEST_F(DosFilesTest, OnlyRegularFilesAreDataFiles) {
  ASSERT_EQ(::mkfifo(dir.File("CUSTOMER.MAS").c_str(), 0600), 0);
  std::filesystem::create_symlink("/dev/zero", dir.path() / "SUMMARY.CAT");
  std::filesystem::create_directories(dir.path() / "TRANS.CAT");
  for (const char* name : {"CUSTOMER.MAS", "SUMMARY.CAT", "TRANS.CAT"}) {
    SCOPED_TRACE(name);
    trapped.clear();
    for (const OpenMode mode : {OpenMode::Input, OpenMode::RandomReadOnly, OpenMode::Random}) {
      EXPECT_EQ(files.Open(name, mode), nullptr);  // would wait here for a writer to the pipe
    }
    EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>(3, RunTimeErrorKind::FileOpen));
    EXPECT_TRUE(files.Exists(name).Unreadable());
  }
  EXPECT_TRUE(files.List("", "").size() == 0) << "a listing holds regular files only";
  // Nor is a pipe copied when a second name is made where there are no links.
  HostCalls calls = RealHostCalls();
  calls.link = [](const char*, const char*) { return errno = EPERM, -1; };
  HostDosFiles no_links(errors, dir.path().string(), {}, calls);
  EXPECT_FALSE(no_links.Link("CUSTOMER.MAS", "CUSTOMER.OLD"));
  EXPECT_FALSE(FileThere(dir.File("CUSTOMER.OLD")));
}

TEST_F(DosFilesTest, RecordsAreReadWrittenAndExtendedByNumber) {
  auto f = files.Open("R.DAT", OpenMode::Random);
  ASSERT_TRUE(f);
  const unsigned char a[3] = {'a', 'b', 'c'};
  const unsigned char z[3] = {'x', 'y', 'z'};
  EXPECT_TRUE(f->WriteRecord(3, a));
  EXPECT_TRUE(f->WriteRecord(1, z));
  EXPECT_EQ(f->Length(), 9);
  unsigned char got[3] = {0, 0, 0};
  EXPECT_EQ(f->ReadRecord(3, got), 3u);
  EXPECT_EQ(std::string(got, got + 3), "abc");
  unsigned char past[3] = {'-', '-', '-'};
  EXPECT_EQ(f->ReadRecord(4, past), 0u);
  EXPECT_EQ(std::string(past, past + 3), "---");
  EXPECT_TRUE(f->Flush());
  EXPECT_TRUE(f->Close());
  EXPECT_TRUE(f->Close());
  EXPECT_EQ(ReadBytes(dir.File("R.DAT")), std::string("xyz\0\0\0abc", 9));
  EXPECT_TRUE(trapped.empty());
}

TEST_F(DosFilesTest, HeldWritesAndReadAheadNeverShowStaleBytes) {
  WriteBytes(dir.File("M.DAT"), std::string(4000, 'o'));
  auto f = files.Open("M.DAT", OpenMode::Random);
  ASSERT_TRUE(f);
  std::array<unsigned char, 4> rec;
  ASSERT_EQ(f->ReadRecord(1, rec), 4u);  // reads a block ahead
  const std::array<unsigned char, 4> n1{'n', 'e', 'w', '1'}, n2{'n', 'e', 'w', '2'};
  EXPECT_TRUE(f->WriteRecord(2, n1));
  EXPECT_TRUE(f->WriteRecord(3, n2));
  EXPECT_EQ(f->ReadRecord(3, rec), 4u);  // what was read ahead is gone, what is held is written
  EXPECT_EQ(std::string(rec.begin(), rec.end()), "new2");
  EXPECT_TRUE(f->WriteRecord(1001, n1));  // extends the file
  EXPECT_EQ(f->Length(), 4004);
  for (long n = 1002; n <= 1100; ++n) EXPECT_TRUE(f->WriteRecord(n, n2));
  EXPECT_TRUE(f->Close());
  const ByteString bytes = ReadBytes(dir.File("M.DAT"));
  ASSERT_EQ(bytes.size(), 4400u);
  EXPECT_EQ(bytes.substr(0, 12), "oooonew1new2");
  EXPECT_EQ(bytes.substr(4000, 8), "new1new2");
  EXPECT_EQ(bytes.substr(4396), "new2");
  EXPECT_TRUE(trapped.empty());
}

TEST_F(DosFilesTest, FailuresGoToTheTrapAndChangeNothing) {
  EXPECT_EQ(files.Open("MISSING", OpenMode::Input), nullptr);
  EXPECT_EQ(files.Open("MISSING", OpenMode::RandomReadOnly), nullptr);
  EXPECT_FALSE(FileThere(dir.File("MISSING")));
  EXPECT_FALSE(files.Delete("MISSING"));
  WriteBytes(dir.File("A"), "old a");
  WriteBytes(dir.File("B"), "old b");
  EXPECT_FALSE(files.Rename("A", "b"));  // the target exists (in another case)
  EXPECT_EQ(ReadBytes(dir.File("A")), "old a");
  EXPECT_EQ(ReadBytes(dir.File("B")), "old b");
  EXPECT_FALSE(files.Link("A", "B"));
  auto ro = files.Open("A", OpenMode::RandomReadOnly);
  ASSERT_TRUE(ro);
  const unsigned char x[1] = {'x'};
  EXPECT_FALSE(ro->WriteRecord(1, x));
  EXPECT_EQ(ReadBytes(dir.File("A")), "old a");
  unsigned char buf[1];
  EXPECT_EQ(ro->ReadRecord(0, buf), 0u);  // record numbers start at 1
  const std::vector<RunTimeErrorKind> expected = {RunTimeErrorKind::FileOpen,   RunTimeErrorKind::FileOpen,
                                                  RunTimeErrorKind::FileDelete, RunTimeErrorKind::FileRename,
                                                  RunTimeErrorKind::FileRename, RunTimeErrorKind::FileWrite,
                                                  RunTimeErrorKind::FileRead};
  EXPECT_EQ(trapped, expected);
}

TEST_F(DosFilesTest, RenameLinkAndReplace) {
  WriteBytes(dir.File("CUSTOMER.MAS"), "master");
  WriteBytes(dir.File("CUSTOMER.ZZZ"), "work");
  EXPECT_TRUE(files.Link("CUSTOMER.MAS", "CUSTOMER.OLD"));
  EXPECT_TRUE(files.Replace("CUSTOMER.ZZZ", "CUSTOMER.MAS"));
  EXPECT_TRUE(files.SyncDirectory("CUSTOMER.MAS"));
  EXPECT_EQ(ReadBytes(dir.File("CUSTOMER.MAS")), "work");
  EXPECT_EQ(ReadBytes(dir.File("CUSTOMER.OLD")), "master");
  EXPECT_FALSE(FileThere(dir.File("CUSTOMER.ZZZ")));
  EXPECT_TRUE(files.Rename("CUSTOMER.OLD", "VELMSYS.OLD"));
  EXPECT_EQ(ReadBytes(dir.File("VELMSYS.OLD")), "master");
  EXPECT_TRUE(trapped.empty());
}

TEST_F(DosFilesTest, LinkFallsBackToADurableCopyWhereThereAreNoLinks) {
  // A link across file systems fails as it does on a disk without links.
  const std::filesystem::path other = "/dev/shm";
  struct stat a, b;
  if (::stat(other.c_str(), &a) != 0 || ::stat(dir.path().c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "no second file system to link across";
  ScratchDir here;
  const std::string src = (other / ("velm-link-" + std::to_string(::getpid()))).string();
  WriteBytes(src, std::string(300000, 'm') + "end");
  HostDosFiles across(errors, "/", {{'C', "/"}});  // host paths, from the root of drive C:
  EXPECT_TRUE(across.Link(src, here.File("CUSTOMER.OLD")));
  EXPECT_EQ(ReadBytes(here.File("CUSTOMER.OLD")), ReadBytes(src));
  EXPECT_FALSE(across.Link(src, here.File("CUSTOMER.OLD")));  // the name exists: no copy over it
  EXPECT_EQ(ReadBytes(here.File("CUSTOMER.OLD")), ReadBytes(src));
  std::filesystem::remove(src);
  EXPECT_EQ(trapped, (std::vector<RunTimeErrorKind>{RunTimeErrorKind::FileRename}));
}

// A name that starts with a backslash starts at the root of the current drive, as under DOS:
// the folder of the drive whose mapped folder holds the current folder (the deepest one where
// two do). Where none does it is refused like a drive without a mapping, never the host's root.
TEST_F(DosFilesTest, ARootedNameStartsAtTheRootOfTheCurrentDrive) {
  const std::filesystem::path c = dir.path() / "cdrive";
  std::filesystem::create_directories(c / "AR" / "WORK");
  std::filesystem::create_directories(c / "DATA");
  const struct {
    std::filesystem::path current;
    DriveMap drives;
    const char* name;
    std::string path;  // empty: refused
  } cases[] = {
      {c / "AR", {{'C', c.string()}}, "\\DATA\\X", (c / "DATA" / "X").string()},
      {c, {{'C', c.string()}}, "\\data\\x", (c / "DATA" / "x").string()},
      {c / "AR" / "WORK", {{'C', c.string()}, {'D', (c / "AR").string()}}, "\\X", (c / "AR" / "X").string()},
      {c / "AR", {{'C', c.string()}}, "\\DATA\\..\\X", (c / "DATA" / ".." / "X").string()},
      {c / "AR", {{'C', c.string()}}, "\\..\\X", ""},
      {dir.path(), {{'C', c.string()}}, "\\DATA\\X", ""},
      {dir.path(), {}, "\\DATA\\X", ""},
  };
  for (const auto& t : cases) {
    HostDosFiles layer(errors, t.current.string(), t.drives);
    EXPECT_EQ(layer.HostPath(t.name).value_or(""), t.path) << t.name << " from " << t.current;
  }
  HostDosFiles in_ar(errors, (c / "AR").string(), {{'C', c.string()}});
  EXPECT_EQ(in_ar.CheckName("\\..\\X")->what, "The name \\..\\X climbs above the root with \"..\".");
  HostDosFiles outside(errors, dir.path().string(), {{'C', c.string()}});
  const auto error = outside.CheckName("\\DATA\\");
  ASSERT_TRUE(error);
  EXPECT_EQ(error->kind, RunTimeErrorKind::DriveUnmapped);
  EXPECT_EQ(error->what,
            "The name \\DATA\\ starts at the root of the current drive, and no VELM_DRIVE_ variable maps a "
            "folder that holds the current folder.");
  EXPECT_EQ(outside.Open("\\TMP\\VELMTEST.X", OpenMode::Random), nullptr);
  EXPECT_FALSE(FileThere("/TMP/VELMTEST.X"));
  EXPECT_FALSE(FileThere("/tmp/VELMTEST.X"));
  EXPECT_EQ(HostBooksClaims(outside).ClaimBooks("\\DATA\\", "UNPOST", {}).State(), ClaimState::NotMade);
}

// DOS kept a name part of eight characters and an extension of three: with the data path DATA
// the master is DATACUST.MAS. A part is looked for as written and as DOS cut it; a file that is
// made gets the cut name; a host file under each of the two names is two answers, never a guess.
TEST_F(DosFilesTest, NamePartsAreFoundAndMadeAsDosCutThem) {
  const struct {
    const char* part;
    const char* cut;
  } cuts[] = {{"DATACUSTOMER.MAS", "DATACUST.MAS"}, {"CUSTOMER.MAS", "CUSTOMER.MAS"},
              {"DATASUMMARY.CAT", "DATASUMM.CAT"},  {"RECEIVABLES", "RECEIVAB"},
              {"A.LONGEXT", "A.LON"},               {"JAN.TRN", "JAN.TRN"},
              {".", "."},                           {"..", ".."}};
  for (const auto& t : cuts) EXPECT_EQ(CutToDosName(t.part), t.cut) << t.part;

  std::filesystem::create_directories(dir.path() / "receivab");
  WriteBytes(dir.File("datacust.mas"), "m");
  WriteBytes(dir.File("DATATRANS.CAT"), "t");  // a long name the host holds as written
  const std::string root = dir.path().string();
  EXPECT_EQ(files.HostPath("DATACUSTOMER.MAS"), root + "/datacust.mas");
  EXPECT_EQ(files.HostPath("DATATRANS.CAT"), root + "/DATATRANS.CAT");
  EXPECT_EQ(files.HostPath("RECEIVABLES\\JAN.TRN"), root + "/receivab/JAN.TRN");
  EXPECT_TRUE(files.Exists("DATACUSTOMER.MAS").There());
  auto made = files.Open("DATASUMMARY.CAT", OpenMode::Random);
  ASSERT_TRUE(made);
  made->Close();
  EXPECT_TRUE(FileThere(root + "/DATASUMM.CAT"));
  EXPECT_FALSE(FileThere(root + "/DATASUMMARY.CAT"));
  WriteBytes(dir.File("DATATRAN.CAT"), "t");
  const auto twice = files.CheckName("DATATRANS.CAT");
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->kind, RunTimeErrorKind::NameAmbiguous);
  EXPECT_TRUE(trapped.empty());
}

// A data path without its last backslash (DATA) is put in front of the files' names: its files
// (DATACUST.MAS, DATAJAN.TRN) stand in the current folder, and that folder is the one listed
// and claimed, whatever the path's form.
TEST_F(DosFilesTest, APrefixWithoutItsLastBackslashIsInTheFolderItsFilesAreIn) {
  const struct {
    const char* prefix;
    const char* folder;
    const char* lead;
  } forms[] = {{"DATA", ".", "DATA"},      {"DATA\\", "DATA\\.", ""},
               {"C:\\AR\\DATA", "C:\\AR\\.", "DATA"}, {"C:DATA", "C:.", "DATA"},
               {"", ".", ""},              {"\\AR\\", "\\AR\\.", ""}};
  for (const auto& f : forms) {
    EXPECT_EQ(DataFolderName(f.prefix), f.folder) << f.prefix;
    EXPECT_EQ(DataNameLead(f.prefix), f.lead) << f.prefix;
  }
  std::filesystem::create_directories(dir.path() / "cdrive" / "AR");
  WriteBytes(dir.File("DATAJAN.TRN"), "");
  const std::string root = dir.path().string();
  EXPECT_EQ(files.HostFolder("DATA"), root);
  EXPECT_EQ(files.HostFolder("C:\\AR\\DATA"), root + "/cdrive/AR");
  EXPECT_EQ(files.List("DATA", ".TRN"), std::vector<std::string>{"DATAJAN.TRN"});
  BooksClaim claim = HostBooksClaims(files).ClaimBooks("DATA", "UNPOST", {});
  EXPECT_EQ(claim.State(), ClaimState::Held);
  EXPECT_EQ(claim.LockPath(), root + "/VELM.LCK");
  EXPECT_TRUE(trapped.empty());
}

// Listings kept for a program's run follow every change the layer makes: after each step the
// kept layer lists and finds what a layer that lists afresh does, also where the step went
// through another spelling of the folder, failed half way or found the name taken.
TEST_F(DosFilesTest, KeptListingsFollowTheLayersOwnChanges) {
  std::filesystem::create_directories(dir.path() / "DATA");
  WriteBytes(dir.File("DATA/customer.mas"), "old master");
  WriteBytes(dir.File("DATA/jan.trn"), "jan");
  HostDosFiles kept_host(errors, dir.path().string());
  ListingCache kept(kept_host);
  kept.KeepListings(true);
  const auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  EXPECT_EQ(sorted(kept.List("DATA\\", "")), sorted(files.List("DATA\\", "")));
  const auto make = [](DosFiles& f, const char* name) {
    auto file = f.Open(name, OpenMode::Random);
    return file != nullptr && file->WriteRecord(1, Bytes("new")) && file->Close();
  };
  const struct {
    const char* step;
    std::function<bool(DosFiles&)> run;
    bool works;
  } steps[] = {
      {"a work file made", [&](DosFiles& f) { return make(f, "DATA\\CUSTOMER.NEW"); }, true},
      {"a backup linked", [](DosFiles& f) { return f.Link("DATA\\CUSTOMER.MAS", "DATA\\CUSTOMER.OLD"); },
       true},
      {"a link over a name taken", [](DosFiles& f) { return f.Link("DATA\\JAN.TRN", "DATA\\CUSTOMER.OLD"); },
       false},
      {"the work file put in place",
       [](DosFiles& f) { return f.Replace("DATA\\CUSTOMER.NEW", "DATA\\CUSTOMER.MAS"); }, true},
      {"a rename through another spelling",
       [](DosFiles& f) { return f.Rename("data\\..\\DATA\\JAN.TRN", "DATA\\JAN.TRO"); }, true},
      {"a rename onto a name taken",
       [](DosFiles& f) { return f.Rename("DATA\\JAN.TRO", "DATA\\CUSTOMER.MAS"); }, false},
      {"a file made new", [](DosFiles& f) { return f.Open("DATA\\JAN.NEW", OpenMode::New) != nullptr; },
       true},
      {"a file made new over one there",
       [](DosFiles& f) { return f.Open("DATA\\JAN.NEW", OpenMode::New) != nullptr; }, false},
      {"the backup deleted", [](DosFiles& f) { return f.Delete("DATA\\CUSTOMER.OLD"); }, true},
      {"a name deleted that is not there", [](DosFiles& f) { return f.Delete("DATA\\CUSTOMER.OLD"); }, false},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    EXPECT_EQ(step.run(kept), step.works);
    EXPECT_EQ(sorted(kept.List("DATA\\", "")), sorted(files.List("DATA\\", "")));
    for (const char* name : {"DATA\\CUSTOMER.MAS", "DATA\\CUSTOMER.NEW", "DATA\\CUSTOMER.OLD",
                             "DATA\\JAN.TRN", "DATA\\JAN.TRO", "DATA\\JAN.NEW"}) {
      EXPECT_EQ(kept.HostPath(name), files.HostPath(name)) << name;
      EXPECT_EQ(kept.Exists(name).presence, files.Exists(name).presence) << name;
    }
  }
  EXPECT_EQ(ReadBytes(dir.File("DATA/customer.mas")), "new");  // the master kept its own name
}

TEST_F(DosFilesTest, ListAndExists) {
  std::filesystem::create_directories(dir.path() / "DATA" / "SUB.TRN");
  WriteBytes(dir.File("DATA/jan.trn"), "");
  WriteBytes(dir.File("DATA/FEB.TRN"), "");
  WriteBytes(dir.File("DATA/FEB.BSM"), "");
  auto names = files.List("DATA\\", ".TRN");
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"FEB.TRN", "jan.trn"}));
  EXPECT_TRUE(files.Exists("data\\JAN.TRN").There());
  EXPECT_TRUE(files.Exists("DATA\\SUB.TRN").Unreadable());  // a folder
  EXPECT_TRUE(files.Exists("DATA\\MAR.TRN").Missing());
}

// A name of the listing that the host cannot look at is no name left out: the listing fails;
// one that went away meanwhile is simply not there.
TEST(DosFilesListing, ANameThatCannotBeLookedAtFailsTheListing) {
  for (const int error : {EIO, ENOENT}) {
    ScratchDir dir;
    RunTimeErrors errors;
    std::vector<RunTimeErrorKind> trapped;
    errors.Install([&](const RunTimeError& e) { trapped.push_back(e.kind); });
    HostCalls calls = RealHostCalls();
    HostDosFiles files(errors, dir.path().string(), {}, calls);
    std::filesystem::create_directories(dir.path() / "DATA");
    WriteBytes(dir.File("DATA/JAN.TRN"), "");
    WriteBytes(dir.File("DATA/FEB.TRN"), "");
    calls.stat = [error, stat = calls.stat](const char* path, struct stat* st) {
      if (std::string_view(path).ends_with("FEB.TRN")) return errno = error, -1;
      return stat(path, st);
    };
    const std::vector<std::string> names = files.List("DATA\\", ".TRN");
    if (error == ENOENT) {
      EXPECT_EQ(names, std::vector<std::string>{"JAN.TRN"});
      EXPECT_TRUE(trapped.empty());
    } else {
      EXPECT_TRUE(names.empty());
      EXPECT_EQ(trapped, std::vector<RunTimeErrorKind>{RunTimeErrorKind::FolderUnreadable});
    }
  }
}

TEST(DosNameText, RefusesWhatADosNameCannotHold) {
  EXPECT_TRUE(IsDosNameText("JAN87"));
  for (const char* bad : {"A/B", "A\\B", "C:", "*", "?", "\"", "<", ">", "|", "a\tb"})
    EXPECT_FALSE(IsDosNameText(bad)) << bad;
}

}  // namespace
}  // namespace velm::test
