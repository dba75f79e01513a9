#pragma once
// The work behind the wizard's pages: copying and registering files, the program folder and
// its shortcuts, the uninstall entry, the remembered installation directory, and the
// maintenance decisions and removal. The wizard calls only this interface, so each piece can
// be built and tested on its own.
//
// Called on the installer's one thread.

#include <cstdint>
#include <string>

namespace kestrin {

struct SetupSession;

class InstallSteps {
 public:
  virtual ~InstallSteps() = default;

  // First-installation run, step by step.
  virtual void CopyStep(SetupSession& s) = 0;
  virtual void CreateFolderAndLinks(SetupSession& s) = 0;
  virtual void RegisterQueuedFiles(SetupSession& s) = 0;
  virtual void RunCommands(SetupSession& s) = 0;
  virtual void RegisterUninstallEntry(SetupSession& s) = 0;

  // One component's items: file lines installed, "$" lines queued as commands. Used by the
  // copy step and by maintenance runs.
  virtual void InstallComponent(SetupSession& s, int component) = 0;
  // Usage counts of shared files (HKLM ...\SharedDLLs, value named by the normalised path).
  virtual void IncrementSharedCount(SetupSession& s, const std::string& path,
                                    bool existed_before) = 0;
  // Deletes the file when its count reaches 1 or it has none.
  virtual void DecrementSharedCount(SetupSession& s, const std::string& path) = 0;
  // One shortcut of a component's links in the program folder; base_dir is the installation
  // directory or, for files left on the medium, the source directory.
  virtual void CreateLink(SetupSession& s, int component, const std::string& link_line,
                          const std::string& base_dir) = 0;

  // The installation directory remembered under the product's key, or empty.
  virtual std::string ReadRememberedDir(SetupSession& s) = 0;
  // Remembers the installation directory (the copy step).
  virtual void WriteRememberedDir(SetupSession& s) = 0;

  // Maintenance.
  virtual int16_t ComputeUpdateState(SetupSession& s, int component) = 0;
  virtual void BuildChangedFiles(SetupSession& s) = 0;
  virtual void RunMaintenance(SetupSession& s) = 0;
  // step: 0 all kinds, 1 files, 2 shortcuts, 3 registry.
  virtual void RemoveComponent(SetupSession& s, int component, int step) = 0;
};

// The installer's steps. Each delegates to the class of its own (installer/steps/).
class BaseInstallSteps : public InstallSteps {
 public:
  void CopyStep(SetupSession& s) override;
  void CreateFolderAndLinks(SetupSession& s) override;
  void RegisterQueuedFiles(SetupSession& s) override;
  void RunCommands(SetupSession& s) override;
  void RegisterUninstallEntry(SetupSession& s) override;
  void InstallComponent(SetupSession& s, int component) override;
  void IncrementSharedCount(SetupSession& s, const std::string& path, bool existed_before) override;
  void DecrementSharedCount(SetupSession& s, const std::string& path) override;
  void CreateLink(SetupSession& s, int component, const std::string& link_line,
                  const std::string& base_dir) override;
  std::string ReadRememberedDir(SetupSession& s) override;
  void WriteRememberedDir(SetupSession& s) override;
  int16_t ComputeUpdateState(SetupSession& s, int component) override;
  void BuildChangedFiles(SetupSession& s) override;
  void RunMaintenance(SetupSession& s) override;
  void RemoveComponent(SetupSession& s, int component, int step) override;
};

}  // namespace kestrin
