// What the end-to-end tests share: the executables under test and checks of the terminal's
// state after a program.
#pragma once

#include <gtest/gtest.h>
#include <termios.h>

#include <string>
#include <string_view>

#include "pty_program.h"

namespace velm::e2e {

inline constexpr const char* kAcctpurg = VELM_ACCTPURG_PATH;
inline constexpr const char* kUnpost = VELM_UNPOST_PATH;
inline constexpr const char* kUpgvelm = VELM_UPGVELM_PATH;
inline constexpr const char* kKeyecho = VELM_KEYECHO_PATH;
inline constexpr const char* kExport = VELM_EXPORT_PATH;
inline constexpr const char* kVelmSample = VELM_SAMPLE_PATH;
inline constexpr const char* kSourceDir = VELM_SOURCE_DIR;

// A TERM value as part of a test's name.
inline std::string NameOf(std::string term) {
  for (char& c : term) {
    if (c == '-' || c == '.') c = '_';
  }
  return term;
}
inline std::string TermName(const ::testing::TestParamInfo<const char*>& info) { return NameOf(info.param); }

// The modes a program must give back: input, output and local modes, and the read settings.
inline ::testing::AssertionResult SameModes(const termios& now, const termios& before) {
  if (now.c_iflag == before.c_iflag && now.c_oflag == before.c_oflag && now.c_lflag == before.c_lflag &&
      now.c_cflag == before.c_cflag && now.c_cc[VMIN] == before.c_cc[VMIN] &&
      now.c_cc[VTIME] == before.c_cc[VTIME])
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::hex << "lflag " << now.c_lflag << " (was " << before.c_lflag << "), iflag " << now.c_iflag
         << " (was " << before.c_iflag << "), oflag " << now.c_oflag << " (was " << before.c_oflag << ")";
}

// What a program takes the terminal to: no line editing, no echo, no signal keys.
inline bool RawKeys(const termios& t) { return !(t.c_lflag & (ICANON | ECHO | ISIG)); }

// The terminal is as it was before the program: main screen, cursor shown, modes back.
inline ::testing::AssertionResult Restored(const PtyProgram& p) {
  if (p.AltScreen()) return ::testing::AssertionFailure() << "still on the alternate screen";
  if (!p.CursorVisible()) return ::testing::AssertionFailure() << "the cursor is still hidden";
  return SameModes(p.Modes(), p.ModesAtStart());
}

// Terminal colour numbers of the PC colours the programs' screens use.
inline constexpr int kBlue = 4, kCyan = 6, kLightRed = 9, kYellow = 11, kLightCyan = 14, kBrightWhite = 15;

// `text` (ASCII) stands at (row, col), every cell in the colours as they look: fg, bg.
inline ::testing::AssertionResult Shows(const PtyProgram& p, int row, int col, std::string_view text, int fg,
                                        int bg) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const SeenCell c = p.Cell(row, col + static_cast<int>(i));
    if (c.ch != static_cast<unsigned char>(text[i]) || c.ShownFg() != fg || c.bg != bg)
      return ::testing::AssertionFailure() << "row " << row << " col " << col + static_cast<int>(i) << ": '"
                                           << Utf8(c.ch) << "' " << c.ShownFg() << " on " << c.bg << "\n"
                                           << p.Dump();
  }
  return ::testing::AssertionSuccess();
}

// UNPOST on the test company, taken to the question for record 3 of JAN.TRN (of 12), the
// cursor in the answer field.
inline ::testing::AssertionResult AtUnpostQuestionForRecord3(PtyProgram& p) {
  const auto failed = [&] { return ::testing::AssertionFailure() << p.Dump(); };
  if (!p.WaitForText(24, 30, "ESC To EXIT")) return failed();
  p.Send("jan\r");
  if (!p.WaitForText(20, 24, "The Last Record On File Is No. 12")) return failed();
  p.Send("3\r");
  if (!p.WaitForText(17, 19, "Unpost This Transaction (Y or N): ")) return failed();
  if (!p.WaitUntil([&] { return p.CursorRow() == 17 && p.CursorCol() == 53; })) return failed();
  return ::testing::AssertionSuccess();
}

}  // namespace velm::e2e
