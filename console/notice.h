// Notices that need acknowledging, in the look ACCTPURG gave them: on a cleared screen in the
// normal colours, a line or two from row 7, each from the column that centres the first, then
// "Key to CONTINUE ..." under them and a wait for any key.
#pragma once

#include <initializer_list>
#include <string_view>

#include "console/kit.h"

namespace velm {

struct Notice {
  const char* first;
  const char* second = nullptr;
};

// Shows the notice and waits for a key; the notice stays on the screen.
void ShowNotice(Kit& kit, const Notice& notice);
// The same texts given at run time (a record number or a file name in them).
void ShowNotice(Kit& kit, std::string_view first, std::string_view second);
// Any number of lines, each from the column that centres the first.
void ShowNotice(Kit& kit, std::initializer_list<std::string_view> lines);

// Shows the notice, waits for a key, clears the screen and ends the program.
[[noreturn]] void EndWithNotice(Kit& kit, const Notice& notice, int exit_code);

}  // namespace velm
