// The DOS machine a program runs on: its error trap, text screen, keyboard and files. The real
// one puts a terminal and the host's files behind it; a test puts a virtual screen, scripted
// keys and a scratch directory.
#pragma once

#include "platform/dos_files.h"
#include "platform/keys.h"
#include "platform/run_time_errors.h"
#include "platform/text_screen.h"

namespace velm {

struct Machine {
  RunTimeErrors& errors;
  TextScreen& screen;
  KeySource& keys;
  DosFiles& files;
};

}  // namespace velm
