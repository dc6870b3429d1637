// A whole DOS machine for in-process tests: a virtual screen, scripted keys and a scratch
// directory as the current directory, with helpers to lay out and read back files and to read
// the screen's text and colours.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/kit.h"
#include "platform/host_books_claims.h"
#include "platform/machine.h"
#include "platform/record_read.h"

namespace velm::test {

// A fresh directory under the system's temporary directory, removed at the end.
class ScratchDir {
 public:
  ScratchDir();
  explicit ScratchDir(const std::filesystem::path& under);  // in that folder instead
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::string File(std::string_view name) const { return (path_ / std::string(name)).string(); }

 private:
  std::filesystem::path path_;
};

using ByteString = std::string;  // file contents, byte for byte
// The same bytes as the file layer's records hold them, and back.
inline RecordBytes Bytes(std::string_view text) { return RecordBytes(text.begin(), text.end()); }
inline ByteString Text(std::span<const unsigned char> bytes) {
  return ByteString(bytes.begin(), bytes.end());
}

void WriteBytes(const std::string& path, std::string_view bytes);
ByteString ReadBytes(const std::string& path);
bool FileThere(const std::string& path);
// Whether the file is the programs' claim on the books (VELM.LCK): it stays once a program
// has run, and the listings below leave it out.
bool IsBooksLock(const std::filesystem::path& file);
// Whether the file is one every run of a program leaves beside the books: the claim (VELM.LCK)
// or the audit trail (AUDIT.LOG, whose own tests look at it). The listings below leave them out.
bool IsRunRecord(const std::filesystem::path& file);
// The names in a directory, sorted, the claim on the books and the audit trail left out.
std::vector<std::string> Names(const std::filesystem::path& dir);

struct VirtualMachine {
  VirtualMachine();
  explicit VirtualMachine(DosFiles& other_files);  // for a file layer that fails on demand

  ScratchDir dir;
  RunTimeErrors errors;
  TextScreen screen{errors};
  ScriptedKeys keys;
  // The host's system calls behind the files: a test replaces entries to make the host fail.
  HostCalls calls = RealHostCalls();
  HostDosFiles host_files;
  HostBooksClaims host_claims{host_files};  // the claim on the books in `dir`, for either layer
  Machine machine;

  std::string File(std::string_view name) const { return dir.File(name); }
};

// From now on the host fails every opening of a path that ends in `tail` ("/DATA/JAN.TRN") with
// `error`, as a disk or a file system does (EIO, EACCES, ELOOP); other calls go on as they are.
void FailOpens(VirtualMachine& vm, const std::string& tail, int error);

// From now on the host fails every listing of a folder whose path ends in `tail` ("/DATA",
// "/data") with `error`: its opendir, or (`part_way`) its readdir after the first entry; only
// the first `times` of them when `times` is not negative (a fault that passes).
void FailListings(HostCalls& calls, const std::string& tail, int error, bool part_way = false,
                  int times = -1);

// The text of `length` cells from (row, col); code page 437 bytes as they are.
std::string TextAt(const TextScreen& screen, int row, int col, int length);
// Checks that `text` stands at (row, col) and every one of its cells has the colours.
::testing::AssertionResult CellsAre(const TextScreen& screen, int row, int col, std::string_view text, int fg,
                                    int bg);
// The screen's characters as text: its 25 rows of 80 characters, each ended by a line end; the
// one form in which tests compare a screen with the one they expect, and show it on a failure.
std::string Dump(const TextScreen& screen);
// A text at its place on the screen (row and column from 1).
struct Placed {
  int row, col;
  std::string text;
};
// The text Dump gives of a screen that shows these texts at their places and blanks elsewhere
// (a later text over an earlier one): the screen a test expects, laid out by hand.
std::string LaidOut(const std::vector<Placed>& texts);
// Nothing on the screen but blanks.
bool ScreenIsBlank(const TextScreen& screen);

// A system file record with the sample company's values (DataPath empty, colour display).
std::string SystemFileBytes(std::string_view data_path = "", std::string_view display_type = "C",
                            std::string_view customer_word = "CUSTOMER", std::string_view currency = "$ ");

}  // namespace velm::test
