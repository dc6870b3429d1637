// Nested deferrals: only the outermost one changes the signal mask.
#include "platform/signal_deferral.h"

#include <signal.h>

namespace velm {
namespace {
thread_local int depth = 0;
thread_local sigset_t saved;
}  // namespace

SignalDeferral::SignalDeferral() {
  if (depth++ > 0) return;
  sigset_t block;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGQUIT);
  pthread_sigmask(SIG_BLOCK, &block, &saved);
}

SignalDeferral::~SignalDeferral() {
  if (--depth > 0) return;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace velm
