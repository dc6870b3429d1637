// Keys through the real terminal as the program receives them: what terminals send for each
// key (in their several dialects, whatever TERM says), a lone ESC, control keys that must not
// act on the terminal, typed characters of the code page; and nothing lost, invented or
// reordered. Each row is typed after the one before was seen, so ESC alone is alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e_support.h"
#include "support/virtual_machine.h"

namespace velm::e2e {
namespace {

struct Typed {
  const char* what;
  std::string bytes;
  std::vector<std::string> keys;  // as keyecho logs them: the codes of each key
};

const std::vector<Typed> kTyped = {
    {"ESC alone", "\x1b", {"27"}},
    {"Up, normal mode", "\x1b[A", {"0 72"}},
    {"Up, application mode", "\x1bOA", {"0 72"}},
    {"Down Left Right", "\x1b[B\x1b[D\x1bOC", {"0 80", "0 75", "0 77"}},
    {"Home: xterm, VT220, rxvt", "\x1b[H\x1bOH\x1b[1~\x1b[7~", {"0 71", "0 71", "0 71", "0 71"}},
    {"End: xterm, VT220, rxvt", "\x1b[F\x1bOF\x1b[4~\x1b[8~", {"0 79", "0 79", "0 79", "0 79"}},
    {"PgUp PgDn Ins Del", "\x1b[5~\x1b[6~\x1b[2~\x1b[3~", {"0 73", "0 81", "0 82", "0 83"}},
    {"F1: xterm, PuTTY, Linux console", "\x1bOP\x1b[11~\x1b[[A", {"0 59", "0 59", "0 59"}},
    {"F5: Linux console, xterm", "\x1b[[E\x1b[15~", {"0 63", "0 63"}},
    {"F6 F10", "\x1b[17~\x1b[21~", {"0 64", "0 68"}},
    {"ENTER", "\r", {"13"}},
    {"keypad ENTER in application mode", "\x1bOM", {"13"}},
    {"BACKSPACE as DEL and as Ctrl-H", "\x7f\b", {"8", "8"}},
    // Ctrl-Z suspends (with no shell to stop for, the program goes straight on): never a key.
    {"Ctrl-S Ctrl-Q Ctrl-\\ reach the program, Ctrl-Z does not", "\x13\x11\x1a\x1c", {"19", "17", "28"}},
    {"TAB", "\t", {"9"}},
    {"typed text keeps its order", "xyz", {"120", "121", "122"}},
    {"e acute typed in UTF-8", "\xc3\xa9", {"130"}},
    {"a character outside the code page is dropped", "\xe4\xb8\xad" "w", {"119"}},
    {"ESC and a letter in one piece: no Alt keys", "\x1bx", {"27", "120"}},
    {"Ctrl-Up, unknown here, invents nothing", "\x1b[1;5A" "k", {"107"}},
    {"ESC and Up in one piece", "\x1b\x1b[A", {"27", "0 72"}},
};

class Keys : public ::testing::TestWithParam<const char*> {};

TEST_P(Keys, ArriveAsTheProgramExpects) {
  test::ScratchDir dir;
  PtyProgram p({.program = kKeyecho, .dir = dir.path().string(), .term = GetParam()});
  ASSERT_TRUE(p.WaitForText(2, 1, "keys: 0")) << p.Dump();

  int n = 0;
  const auto logged = [&](int k) { return p.RowText(3 + (k - 1) % 22); };
  for (const Typed& t : kTyped) {
    p.Send(t.bytes);
    const int first = n + 1;
    n += static_cast<int>(t.keys.size());
    const auto all_there = [&] {
      for (int k = first; k <= n; ++k) {
        if (logged(k) != "key " + std::to_string(k) + ": " + t.keys[static_cast<std::size_t>(k - first)])
          return false;
      }
      return p.RowText(2) == "keys: " + std::to_string(n);
    };
    ASSERT_TRUE(p.WaitUntil(all_there)) << t.what << "\n" << p.Dump();
  }
  // Nothing came after the last row: the next key is the next one counted.
  p.Send("z");
  ASSERT_TRUE(p.WaitUntil([&] {
    return p.RowText(2) == "keys: " + std::to_string(n + 1) &&
           logged(n + 1) == "key " + std::to_string(n + 1) + ": 122";
  })) << p.Dump();
  // Ctrl-C reaches the program as a key, not as an interrupt signal: it is the break, which
  // ends the program itself with 130.
  p.Send("\x03");
  EXPECT_EQ(p.WaitForExit(), 130);
  EXPECT_TRUE(Restored(p));
}

// Keys typed while the program was starting, as the shell's terminal took them in: ENTER, which
// the line editing made a line feed, is ENTER; a Ctrl-J typed later stays Ctrl-J.
TEST(KeysTypedAhead, AreTheKeysTyped) {
  test::ScratchDir dir;
  PtyProgram p({.program = kKeyecho, .dir = dir.path().string(), .typed_ahead = "ab\rc\rd"});
  const std::vector<std::string> keys = {"97", "98", "13", "99", "13", "100"};
  const auto logged = [&] {
    for (std::size_t k = 1; k <= keys.size(); ++k) {
      if (p.RowText(static_cast<int>(2 + k)) != "key " + std::to_string(k) + ": " + keys[k - 1]) return false;
    }
    return p.RowText(2) == "keys: " + std::to_string(keys.size());
  };
  ASSERT_TRUE(p.WaitUntil(logged)) << p.Dump();
  p.Send("\n\r");
  ASSERT_TRUE(p.WaitUntil([&] {
    return p.RowText(2) == "keys: 8" && p.RowText(9) == "key 7: 10" && p.RowText(10) == "key 8: 13";
  })) << p.Dump();
  p.Send("\x03");
  EXPECT_EQ(p.WaitForExit(), 130);
}

INSTANTIATE_TEST_SUITE_P(Terminals, Keys, ::testing::Values("xterm-256color", "xterm", "screen", "linux"),
                         TermName);

}  // namespace
}  // namespace velm::e2e
