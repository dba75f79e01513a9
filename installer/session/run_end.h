#pragma once
// How a part of a run leaves it: the run goes on, or it has ended with the program's exit
// code. Returned up through the wizard, so the window and the unattended runner see a run's
// end as a value rather than as an exception.
//
// Value type; the installer's one thread.

#include <optional>

namespace kestrin {

class [[nodiscard]] RunEnd {
 public:
  // The run goes on.
  RunEnd() = default;
  static RunEnd Exit(int exit_code) {
    RunEnd end;
    end.exit_code_ = exit_code;
    return end;
  }

  bool ended() const { return exit_code_.has_value(); }
  explicit operator bool() const { return ended(); }
  // Only for an ended run.
  int exit_code() const { return *exit_code_; }

 private:
  std::optional<int> exit_code_;
};

}  // namespace kestrin
