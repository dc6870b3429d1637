// UPGVELM as an operator meets it: on a real pseudo-terminal, menu option 1 over the whole old
// sample company, every file checked byte for byte afterwards; then UNPOST, started on the
// converted company, takes a posted charge back out of it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "datafiles/transaction_file.h"
#include "e2e_support.h"
#include "support/virtual_machine.h"
#include "tools/old_sample_company.h"

namespace velm::e2e {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Keys are paths relative to dir with forward slashes, such as DATA/JAN.TRN, so they can be looked
// up against the keys of Expected(). Run records are left out because the expected set has none,
// and counting them would upset the size comparison.
Files FilesBelow(const fs::path& dir) {
  Files files;
  for (const auto& e : fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file() && !test::IsRunRecord(e.path()))
      files[fs::relative(e.path(), dir).generic_string()] = test::ReadBytes(e.path().string());
  }
  return files;
}

Files Expected() {
  Files files;
  for (const auto& f : sample::OldCompanyConverted()) files[f.path] = f.bytes;
  return files;
}

// Back at the file name prompt, on a cleared screen, once the file's summary file has its backup.
bool ConvertedAndAskingAgain(const PtyProgram& p, const fs::path& backup) {
  std::string filler;
  for (int i = 0; i < 8; ++i) filler += Utf8(U'\u2591');
  // The prompt looks the same before a name is typed as after a conversion, so the backup file is
  // what tells the new prompt from the old one. The filler in columns 58 to 65 shows that the
  // typed name is gone from the field.
  return fs::exists(backup) && p.Text(7, 58, 8) == filler && p.CursorRow() == 7 && p.CursorCol() == 58;
}

TEST(UpgvelmRun, OptionOneConvertsTheOldCompanyAndUnpostWorksOnTheResult) {
  test::ScratchDir dir;
  std::string error;
  ASSERT_TRUE(sample::WriteCompany(dir.path().string(), sample::OldCompany(), error)) << error;
  const fs::path data = dir.path() / "DATA";

  {
    PtyProgram p({.program = kUpgvelm, .dir = dir.path().string()});
    ASSERT_TRUE(p.WaitForText(14, 28, "Command: ")) << p.Dump();
    ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 14 && p.CursorCol() == 37; })) << p.Dump();
    EXPECT_TRUE(Shows(p, 7, 28, "0 - EXIT to DOS", kYellow, kBlue));
    EXPECT_TRUE(Shows(p, 12, 28, "5 - Convert Transaction Files", kYellow, kBlue));
    EXPECT_TRUE(fs::exists(dir.path() / "VELMSYS.OLD"));  // converted at the start
    // Sent apart from the Enter key, so that the echo can be seen before the menu gives way to the
    // next screen.
    p.Send("1");
    ASSERT_TRUE(p.WaitForText(14, 37, "1")) << p.Dump();  // echoed
    p.Send("\r");

    ASSERT_TRUE(p.WaitForText(7, 5, "Name of Transaction Data File (ENTER for Directory): ")) << p.Dump();
    ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 7 && p.CursorCol() == 58; })) << p.Dump();
    EXPECT_TRUE(Shows(p, 8, 5, "ESC to EXIT", kYellow, kBlue));
    p.Send("jan\r");
    ASSERT_TRUE(p.WaitUntil([&] { return ConvertedAndAskingAgain(p, data / "JAN.BSO"); })) << p.Dump();
    p.Send("feb\r");
    ASSERT_TRUE(p.WaitUntil([&] { return ConvertedAndAskingAgain(p, data / "FEB.BSO"); })) << p.Dump();
    p.Send("\x1b");
    // The cursor rests right behind the nine characters of the command prompt, 28 + 9 = 37. Row 7
    // must also have lost the file name prompt.
    ASSERT_TRUE(p.WaitUntil([&] {
      return p.Text(14, 28, 9) == "Command: " && p.Text(7, 5, 4) != "Name" && p.CursorRow() == 14 &&
             p.CursorCol() == 37;
    })) << p.Dump();
    p.Send("0\r");
    EXPECT_EQ(p.WaitForExit(), 0);
    EXPECT_TRUE(Restored(p));
  }
  // Compared before UNPOST starts, since its run changes these same files.
  const Files expected = Expected();
  const Files now = FilesBelow(dir.path());
  // The loop below walks only the expected paths, so an extra file shows up only in this count.
  EXPECT_EQ(now.size(), expected.size());
  for (const auto& [path, bytes] : expected) {
    const auto it = now.find(path);
    ASSERT_NE(it, now.end()) << "missing " << path;
    // A plain comparison keeps whole binary files out of the failure message.
    EXPECT_TRUE(it->second == bytes) << path << " differs";
  }

  // UNPOST on the converted books: JAN's first posted, unbilled, live transaction.
  const std::string& jan = expected.at("DATA/JAN.TRN");
  const long count = static_cast<long>(jan.size() / kTransactionRecordLength);
  long pick = 0;
  // Records are numbered from 1, so record n starts (n - 1) record lengths into the file. The loop
  // stops at the first match, and pick stays 0 if there is none.
  for (long n = 1; n <= count && pick == 0; ++n) {
    const TransactionRecord t = DecodeTransaction(
        {reinterpret_cast<const unsigned char*>(jan.data()) + (n - 1) * kTransactionRecordLength,
         kTransactionRecordLength});
    if (!IsNotPosted(t) && !IsBilled(t) && !IsDeleted(t)) pick = n;
  }
  ASSERT_GT(pick, 0);
  {
    PtyProgram p({.program = kUnpost, .dir = dir.path().string()});
    ASSERT_TRUE(p.WaitForText(24, 30, "ESC To EXIT")) << p.Dump();
    ASSERT_TRUE(p.WaitUntil([&] { return p.CursorRow() == 7 && p.CursorCol() == 58; })) << p.Dump();
    p.Send("jan\r");
    const std::string last = "The Last Record On File Is No. " + std::to_string(count);
    ASSERT_TRUE(p.WaitUntil([&] { return p.RowText(20).find(last) != std::string::npos; })) << p.Dump();
    p.Send(std::to_string(pick) + "\r");
    ASSERT_TRUE(p.WaitForText(17, 19, "Unpost This Transaction (Y or N): ")) << p.Dump();
    // The customer ID fills the first 12 bytes of the record, and the screen must show them
    // unchanged, padding included.
    EXPECT_EQ(p.Text(8, 32, 12),
              jan.substr(static_cast<std::size_t>(pick - 1) * kTransactionRecordLength, 12));
    p.Send("y\r");
    // The next number is offered right-aligned in three columns: after record 3 the field reads
    // two spaces and a 4. The padding needs a number of at most three digits.
    std::string next = std::to_string(pick + 1);
    next.insert(0, 3 - next.size(), ' ');
    ASSERT_TRUE(p.WaitForText(7, 30, next)) << p.Dump();
    p.Send("\x1b");
    EXPECT_EQ(p.WaitForExit(), 0);
    EXPECT_TRUE(Restored(p));
  }
  const std::string jan_now = test::ReadBytes((data / "JAN.TRN").string());
  // The flag is the byte at offset 114, counted from 0, within the picked record.
  EXPECT_EQ(jan_now[static_cast<std::size_t>(pick - 1) * kTransactionRecordLength + 114], '1')
      << "now not posted";
  // The expected map still holds the bytes from before UNPOST ran, so a difference shows that the
  // customer file was written too.
  EXPECT_NE(test::ReadBytes((data / "CUSTOMER.MAS").string()), expected.at("DATA/CUSTOMER.MAS"));
}

}  // namespace
}  // namespace velm::e2e
