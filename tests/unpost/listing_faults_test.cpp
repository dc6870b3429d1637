// UNPOST over a data folder that cannot be listed, in a company whose names are lower case:
// its start finds neither the master nor a journal missing, but unreadable, says so with the
// host's reason and writes nothing (it used to miss unpost.jnl and unpost the record again).
#include <gtest/gtest.h>

#include <cerrno>
#include <cctype>
#include <filesystem>
#include <map>

#include "unpost_fixture.h"

namespace velm::test {
namespace {

TEST(UnpostStart, ADataFolderThatCannotBeListedIsToldAndNothingIsWritten) {
  for (const bool part_way : {false, true}) {
    SCOPED_TRACE(part_way ? "readdir fails" : "opendir fails");
    VirtualMachine vm;
    LayOutCompany(vm.dir.path(), CompanyFiles{}, "data");
    for (const char* name : kCompanyFiles) {
      std::string lower = name;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::filesystem::rename(vm.File(std::string("data/") + name), vm.File("data/" + lower));
    }
    WriteBytes(vm.File("data/unpost.jnl"), "a journal of an unposting that was interrupted");
    std::map<std::string, ByteString> before;
    for (const std::string& n : Names(vm.dir.path() / "data")) before[n] = ReadBytes(vm.File("data/" + n));
    FailListings(vm.calls, "/data", EIO, part_way);
    TextScreen screen(vm.errors);
    WatchedKeys keys(screen);
    for (int i = 0; i < 3; ++i) keys.script.Add(key::kEnter);
    Machine machine{vm.errors, screen, keys, vm.host_files, vm.host_claims};
    EXPECT_EQ(RunUnpostOn(machine), 1);
    // The journal is told as one that could not be read, with the host's reason, and kept.
    std::string told;
    for (const TextScreen& seen : keys.seen) told += Dump(seen);
    EXPECT_NE(told.find("DATA\\UNPOST.JNL Could Not Be Read"), std::string::npos) << told;
    EXPECT_NE(told.find("Input/output error"), std::string::npos) << told;
    std::map<std::string, ByteString> after;
    for (const std::string& n : Names(vm.dir.path() / "data")) after[n] = ReadBytes(vm.File("data/" + n));
    EXPECT_TRUE(after == before) << "the files of data/ changed";
  }
}

}  // namespace
}  // namespace velm::test
