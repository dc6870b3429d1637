// Notices that need acknowledging, in the look ACCTPURG gave them: on a cleared screen in the
// normal colours, a few lines from row 7, each from the column that centres the first (moved
// left where a longer line would run past column 80), then "Key to CONTINUE ..." under them
// and a wait for any key.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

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
// Any number of lines, each from the column that centres the first; empty ones are left out.
void ShowNotice(Kit& kit, std::initializer_list<std::string_view> lines);
void ShowNotice(Kit& kit, const std::vector<std::string>& lines);
// Sentences that may run longer than a row (a long data path in them): each sentence on a row
// of its own when it fits, else broken between its phrases (PhraseLines).
void ShowSentences(Kit& kit, std::initializer_list<std::string_view> sentences);
void ShowSentences(Kit& kit, const std::vector<std::string>& sentences);

// Shows the notice, waits for a key, clears the screen and ends the program.
[[noreturn]] void EndWithNotice(Kit& kit, const Notice& notice, int exit_code);

// The notice of a file that is there (or not told missing by the host) but could not be read:
// "<file> Could Not Be Read!!!", the host's reason, and "Nothing Has Been Changed."; then the
// program ends.
[[noreturn]] void EndNotRead(Kit& kit, std::string_view dos_name, std::string_view reason, int exit_code);

// "Input/output error." from the host's reason; "" when there is none.
std::string ReasonLine(std::string_view reason);

}  // namespace velm
