// KEYECHO, a test program on the real terminal: shows the codes of every key it receives, so
// the end-to-end tests and the terminal benchmark can see what a key press became.
//
//   row 1       its name, and a sample of code page 437 glyphs from column 41
//   row 2       "keys: N", the number of keys received
//   rows 3-24   "key N: c1 c2", key N on row 3 + (N - 1) mod 22
//   row 25      the text field
// Yellow on blue, border cyan, cursor hidden. Commands (not counted as keys): q ends, F edits
// the text field (the result is logged as "field: TEXT"), R draws the whole screen again
// unchanged, B rings the bell, X throws an error out of the program.
#include <array>
#include <stdexcept>
#include <string>

#include "console/kit.h"
#include "console/runner.h"
#include "platform/terminal/terminal_main.h"

namespace {

constexpr int kLogRows = 22;
constexpr unsigned char kGlyphSample[] = {1, 176, 177, 178, 219, 220, 221, 222, 223, 196, 201, 130, 227, 0};

struct KeyEcho {
  velm::Kit& kit;
  int keys = 0;
  std::array<std::string, kLogRows> log{};

  static std::string Padded(std::string text) {
    text.resize(40, ' ');
    return text;
  }

  void Line(int row, const std::string& text) {
    kit.screen.Locate(row, 1);
    kit.screen.Print(Padded(text));
  }

  void DrawAll() {
    kit.SetColours(14, 1, 3);
    kit.screen.Clear();
    kit.screen.Print("KEYECHO");
    kit.screen.Locate(1, 41);
    kit.screen.Print(reinterpret_cast<const char*>(kGlyphSample));
    Line(2, "keys: " + std::to_string(keys));
    for (int i = 0; i < kLogRows; ++i) {
      if (!log[static_cast<std::size_t>(i)].empty()) Line(3 + i, log[static_cast<std::size_t>(i)]);
    }
    kit.screen.Locate(25, 1);
    kit.screen.Print("field:");
  }

  void Log(const std::string& text) {
    ++keys;
    const int slot = (keys - 1) % kLogRows;
    log[static_cast<std::size_t>(slot)] = "key " + std::to_string(keys) + ": " + text;
    Line(3 + slot, log[static_cast<std::size_t>(slot)]);
    Line(2, "keys: " + std::to_string(keys));
  }

  // A key as the codes a DOS program reads: one character, or 0 and the scan code.
  static std::string Codes(velm::Key k) {
    return k.IsExtended() ? "0 " + std::to_string(k.scan) : std::to_string(k.code);
  }

  void EditField() {
    kit.FieldRow = 25;
    kit.FieldCol = 10;
    kit.FieldWidth = 20;
    kit.screen.SetCursorVisible(true);
    kit.EditText();
    kit.screen.SetCursorVisible(false);
    kit.SetColours(14, 1, 3);
    Log(kit.EscFlag ? "field ESC" : "field: " + kit.InputText);
  }

  void Run() {
    kit.screen.SetCursorVisible(false);
    DrawAll();
    for (;;) {
      kit.WaitKey();
      const velm::Key k = kit.LastKey;
      if (k == 'q') break;
      if (k == 'F') {
        EditField();
      } else if (k == 'R') {
        DrawAll();
      } else if (k == 'B') {
        kit.screen.Print("\a");
      } else if (k == 'X') {
        throw std::runtime_error("asked to fail");
      } else {
        Log(Codes(k));
      }
    }
    kit.screen.Clear();
  }
};

void KeyEchoMain(velm::Kit& kit) { KeyEcho{kit}.Run(); }

}  // namespace

int main(int argc, char** argv) {
  const velm::ProgramInfo info{"KEYECHO", "shows the codes of the keys it receives (a test program)"};
  return velm::RunOnTerminal(argc, argv, info,
                             [](velm::Machine& m) { return velm::RunProgram(m, KeyEchoMain); });
}
