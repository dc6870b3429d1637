// The system file's two refusal screens as the operator's terminal shows them, cell by cell,
// on a terminal of 256 colours and on the 8-colour Linux console (bright through bold); any
// key ends the program and gives the terminal back.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>

#include "e2e_support.h"
#include "support/case_names.h"
#include "support/refusal_screens.h"
#include "support/virtual_machine.h"

namespace velm::e2e {
namespace {

struct Refusal {
  const char* name;
  bool short_file;  // VELM.SYS there but shorter than 386 bytes
  test::RefusalScreenText screen;
};

const Refusal kMissing{"missing", false, test::kMissingSystemFileScreen};
const Refusal kOldVersion{"old_version", true, test::kOldSystemFileScreen};

VELM_CASES_PRINT_THEIR_NAMES(Refusal)

// The program under test, printed as its name rather than its path in the build.
struct Program {
  const char* name;
  const char* path;
};
VELM_CASES_PRINT_THEIR_NAMES(Program)

using Param = std::tuple<Program, std::string, Refusal>;  // program, TERM, screen

class RefusalScreen : public ::testing::TestWithParam<Param> {};

TEST_P(RefusalScreen, ShowsItsTextInBrightWhiteOnBlackAndEndsOnAKey) {
  const auto& [program, term, screen] = GetParam();
  const Refusal* refusal = &screen;
  test::ScratchDir dir;
  if (refusal->short_file) test::WriteBytes(dir.File("VELM.SYS"), test::SystemFileBytes().substr(0, 168));

  PtyProgram p({.program = program.path, .dir = dir.path().string(), .term = term});
  const auto& [last_row, last_text] = *refusal->screen.rows.rbegin();
  // The screen is complete when its last line stands and the cursor has come to rest.
  ASSERT_TRUE(p.WaitUntil([&] {
    return p.Text(last_row, 20, static_cast<int>(last_text.size())) == last_text &&
           p.CursorRow() == refusal->screen.cursor_row && p.CursorCol() == refusal->screen.cursor_col;
  })) << p.Dump() << "cursor at " << p.CursorRow() << "," << p.CursorCol();

  for (int row = 1; row <= 25; ++row) {
    const auto it = refusal->screen.rows.find(row);
    const std::string text = it == refusal->screen.rows.end() ? "" : it->second;
    for (int col = 1; col <= 80; ++col) {
      const int i = col - 20;
      const char want = i >= 0 && i < static_cast<int>(text.size()) ? text[static_cast<std::size_t>(i)] : ' ';
      const SeenCell cell = p.Cell(row, col);
      ASSERT_EQ(cell.ch, static_cast<char32_t>(want)) << "row " << row << " col " << col << "\n" << p.Dump();
      ASSERT_EQ(cell.bg, 0) << "row " << row << " col " << col;
      if (want != ' ') {
        ASSERT_EQ(cell.ShownFg(), 15) << "row " << row << " col " << col;
      }
    }
  }
  EXPECT_TRUE(p.CursorVisible());
  EXPECT_TRUE(RawKeys(p.Modes()));

  p.Send(" ");
  EXPECT_EQ(p.WaitForExit(), 1);
  EXPECT_TRUE(Restored(p));
  EXPECT_EQ(test::Names(dir.path()).size(), refusal->short_file ? 1u : 0u);  // nothing created
}

std::string Name(const ::testing::TestParamInfo<Param>& info) {
  const auto& [program, term, screen] = info.param;
  return std::string(program.name) + "_" + NameOf(term) + "_" + screen.name;
}

INSTANTIATE_TEST_SUITE_P(Programs, RefusalScreen,
                         ::testing::Combine(::testing::Values(Program{"acctpurg", kAcctpurg},
                                                              Program{"unpost", kUnpost}),
                                            ::testing::Values("xterm-256color", "linux", "screen"),
                                            ::testing::Values(kMissing, kOldVersion)),
                         Name);

}  // namespace
}  // namespace velm::e2e
