// What UNPOST's start tells the operator of a journal it found: one row of texts for each thing
// the journal was found to be, with the record, the files and the host's reason put in.
#pragma once

#include <string>
#include <vector>

#include "console/kit.h"
#include "unpost/recovery.h"

namespace velm {

struct StartTexts {
  // Sentences are broken between their phrases where longer than a row (a long data path in
  // them); other lines are shown as they are.
  bool sentences = false;
  std::vector<std::string> lines;  // none when there was no journal
};

// The texts for what the start found; `data_path_prefix` names the journal.
StartTexts StartTextsOf(const Recovery& recovery, const std::string& data_path_prefix);

// Shows them as a notice and waits for a key; nothing when there was no journal.
void ShowWhatTheStartFound(Kit& kit, const Recovery& recovery, const std::string& data_path_prefix);

}  // namespace velm
