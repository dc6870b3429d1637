// Puts the text screen on the terminal through curses: each cell's code page 437 glyph in its
// colours, the border colour around the 80 x 25 area on a larger terminal, the cursor, and the
// bells rung since the last time. Curses compares with what the terminal shows and sends only
// the difference, so presenting an unchanged screen sends next to nothing; and a screen whose
// generation did not move is not drawn at all.
#pragma once

#include <curses.h>

#include <array>
#include <cstdint>
#include <optional>

#include "platform/terminal/colours.h"
#include "platform/text_screen.h"

namespace velm {

class Presenter {
 public:
  // After curses has started (the glyphs depend on the locale and the terminal's line set).
  explicit Presenter(colours::Mode mode);

  // How much of the 80 x 25 screen a terminal of `lines` x `cols` shows: all of it; rows 1 to
  // 24 on a terminal of 24 rows (the default of most terminal windows) while row 25 holds
  // nothing but blanks, as it does in the programs' normal use; or nothing, and the notice.
  enum class Fit { Whole, AllButRow25, TooSmall };
  static Fit FitOf(int lines, int cols, const TextScreen& screen);

  // Draws `screen` when it changed since it was last presented, or always with `force`; on a
  // terminal of 24 rows, rows 1 to 24 (and the cursor only when it is on one of them).
  void Present(TextScreen& screen, bool force);
  // The notice that the terminal is too small, in place of the screen.
  void ShowTooSmall();

 private:
  struct Glyph {
    wchar_t ch;
    attr_t attr;  // A_ALTCHARSET for a line-drawing fallback
  };
  void PutCell(int row, int col, const Glyph& glyph, const colours::Style& style);

  colours::Mode mode_;
  std::array<Glyph, 256> glyphs_{};
  std::optional<std::uint64_t> presented_generation_;
  std::optional<bool> cursor_shown_;
};

}  // namespace velm
