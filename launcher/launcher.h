#pragma once
// The launcher "setup": started by the uninstall entry with the installation directory, it
// copies "kestrin" from there into the Windows directory, starts that copy with "-setup" and
// the directory, and ends at once, so the installer is free to replace or delete the files
// of the installation directory.
//
// Plain functions; the program is single-threaded.

#include <string>
#include <vector>

namespace launcher {

struct LaunchPlan {
  std::string argument;           // the command line (made absolute), or the current directory
  std::string source;             // argument + "/" (unless present) + "kestrin"
  std::string target;             // Windows directory + "/" (unless present) + "kestrin"
  std::vector<std::string> argv;  // target, ["--answers", answers,] "-setup", argument
};

// `answers`, when not empty, is an answer file handed on to the installer, so a maintenance
// run started through the launcher can run unattended too.
LaunchPlan PlanLaunch(const std::string& command_line, const std::string& current_dir,
                      const std::string& windows_dir, const std::string& answers = "");

// Copies the source's bytes over the target's whole content in blocks of 1024 bytes; the
// target is made executable. False, and nothing copied, when either cannot be opened or both
// name the same file.
bool CopyProgram(const std::string& source, const std::string& target);

// Starts the program without waiting; false when it could not be started.
bool StartDetached(const std::vector<std::string>& argv);

// The whole launcher; always returns the exit code 1.
int RunLauncher(const std::string& command_line, const std::string& answers = "");

}  // namespace launcher
