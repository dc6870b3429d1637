// Nested deferrals: only the outermost one changes the signal mask.
#include "platform/signal_deferral.h"

#include <signal.h>

#include <initializer_list>

namespace velm {
namespace {
thread_local int depth = 0;
thread_local sigset_t saved;
}  // namespace

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&set, s);
  return set;
}

SignalDeferral::SignalDeferral() {
  if (depth++ > 0) return;
  const sigset_t block = TerminationSignals();
  pthread_sigmask(SIG_BLOCK, &block, &saved);
}

SignalDeferral::~SignalDeferral() {
  if (--depth > 0) return;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace velm
