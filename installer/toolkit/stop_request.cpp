#include "toolkit/stop_request.h"

#include <signal.h>

namespace kestrin {

namespace {

volatile sig_atomic_t stop_requested = 0;
bool armed = false;

void NoteStop(int) {
  stop_requested = 1;
}

void SetHandlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a blocking wait returns, so the run notices the request at once.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

void ArmStopSignals() {
  if (armed) return;
  armed = true;
  SetHandlers(NoteStop);
}

void DisarmStopSignals() {
  if (!armed) return;
  armed = false;
  SetHandlers(SIG_DFL);
  if (stop_requested) {
    stop_requested = 0;
  }
}

bool StopRequested() {
  return stop_requested != 0;
}

}  // namespace kestrin
