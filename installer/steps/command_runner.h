#pragma once
// The commands of "Exe" entries, in order, each waited for before the next starts; a command
// that cannot be started is reported and not waited for.
//
// Used on the installer's one thread only. May end the program (SetupEnd).

namespace kestrin {

struct SetupSession;

class CommandRunner {
 public:
  explicit CommandRunner(SetupSession& s) : s_(s) {}
  void RunCommands();

 private:
  SetupSession& s_;
};

}  // namespace kestrin
