// Holds back the termination signals (SIGTERM, SIGHUP, SIGINT, SIGQUIT) while a data file is
// being changed: a signal that arrives meanwhile is delivered when the change is complete.
#pragma once

#include <signal.h>

namespace velm {

// The termination signals: SIGTERM, SIGHUP, SIGINT and SIGQUIT.
sigset_t TerminationSignals();

class SignalDeferral {
 public:
  SignalDeferral();
  ~SignalDeferral();
  SignalDeferral(const SignalDeferral&) = delete;
  SignalDeferral& operator=(const SignalDeferral&) = delete;
};

}  // namespace velm
