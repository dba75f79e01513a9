#pragma once
// The run page of a maintenance run (add/remove, update, remove all): first the components to
// remove, undone in three passes (registry, shortcuts, files) so nothing is left registered for
// a file that is gone; then the components to install, with their shortcuts and registration.
//
// Called on the installer's one thread.

namespace kestrin {

struct SetupSession;

class MaintenanceRun {
 public:
  explicit MaintenanceRun(SetupSession& session) : s_(session) {}

  void Run();

 private:
  void RemovePass();
  void InstallPass();
  void StepLine(int k);

  SetupSession& s_;
};

}  // namespace kestrin
