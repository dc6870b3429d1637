// scripts/demo as a newcomer meets it: while the first build runs, the terminal says what is
// being done, then the sample company is laid out and the program starts on it. The script runs
// in a copy of the tree whose build/ already holds the programs; cmake and install-deps are
// stand-ins, and the build's stand-in waits until the test has seen what the terminal says.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "e2e_support.h"
#include "support/virtual_machine.h"

namespace velm::e2e {
namespace {

namespace fs = std::filesystem;

void Script(const fs::path& path, const std::string& text) {
  test::WriteBytes(path.string(), text);
  fs::permissions(path, fs::perms::owner_all);
}

// Any row of the terminal holds `text`.
bool Says(const PtyProgram& p, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (p.RowText(row).find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(Demo, SaysWhatItDoesWhileTheFirstBuildRuns) {
  test::ScratchDir root;
  const fs::path tree = root.path() / "tree";
  fs::create_directories(tree / "scripts");
  fs::create_directories(tree / "build");
  fs::create_directories(root.path() / "bin");
  fs::copy_file(fs::path(kSourceDir) / "scripts" / "demo", tree / "scripts" / "demo");
  Script(tree / "scripts" / "install-deps", "#!/bin/sh\nexit 0\n");
  fs::create_symlink(kAcctpurg, tree / "build" / "acctpurg");
  fs::create_symlink(kVelmSample, tree / "build" / "velm-sample");
  // The build reports its progress as cmake does, and goes on once the test has looked.
  const fs::path go_on = root.path() / "go-on";
  Script(root.path() / "bin" / "cmake",
         "#!/bin/sh\n"
         "[ \"$1\" = --build ] || exit 0\n"
         "echo '[ 40%] Building CXX object platform/dos_files.cpp.o'\n"
         "while [ ! -e '" + go_on.string() + "' ]; do sleep 0.05; done\n"
         "echo '[100%] Built target acctpurg'\n");
  const char* path = std::getenv("PATH");
  PtyProgram p({.program = "/usr/bin/env",
                .args = {"PATH=" + (root.path() / "bin").string() + ":" + (path ? path : ""), "bash",
                         (tree / "scripts" / "demo").string()},
                .dir = root.path().string()});
  ASSERT_TRUE(p.WaitUntil([&] {
    return Says(p, "demo: building ACCTPURG and the sample generator in build/") && Says(p, "40% built");
  })) << p.Dump();
  EXPECT_FALSE(fs::exists(tree / "demo-company")) << "the build has not finished";
  test::WriteBytes(go_on.string(), "");

  // Then the sample company, and ACCTPURG on it.
  ASSERT_TRUE(p.WaitForText(10, 14, "want to do this (Y or N): ")) << p.Dump();
  EXPECT_TRUE(fs::exists(tree / "demo-company" / "DATA" / "VELM.SUM"));
  p.Send("\x1b");
  EXPECT_EQ(p.WaitForExit(), 0);
  // What the script said stays on the operator's screen once the program has given it back.
  EXPECT_TRUE(Says(p, "demo: starting ACCTPURG in demo-company/")) << p.Dump();
}

}  // namespace
}  // namespace velm::e2e
