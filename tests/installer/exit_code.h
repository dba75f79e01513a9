#pragma once
// The exit code a piece of a run ended it with, or -1 while the run goes on: a wizard action
// returns its end, and a step that a test drives directly may still end the run by throwing
// SetupEnd, which counts the same.

#include <type_traits>

#include "session/run_session.h"

namespace kestrin {

template <typename F>
int ExitCodeOf(F&& action) {
  try {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
      action();
      return -1;
    } else {
      const RunEnd end = action();
      return end ? end.exit_code() : -1;
    }
  } catch (const SetupEnd& end) {
    return end.exit_code;
  }
}

}  // namespace kestrin
