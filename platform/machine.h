// The DOS machine a program runs on: its error trap, text screen, keyboard and files, and the
// claim on the books those files hold. The real one puts a terminal and the host's files behind
// it; a test puts a virtual screen, scripted keys and a scratch directory.
#pragma once

#include "platform/books_claim.h"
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
  BooksClaims& claims;
};

}  // namespace velm
