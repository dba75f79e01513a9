// setup: starts the installer for maintenance of the installation in the given directory
// (default: the current directory). Always ends with exit code 1.
#include <cstdint>
#include <iostream>
#include <string>

#include "launcher.h"

int main(int argc, char** argv) {
  std::string command_line;
  std::string answers;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help") {
      std::cout
          << "Usage: setup [--answers FILE] [INSTALL_DIR]\n\n"
             "Copies INSTALL_DIR/kestrin (default: the current directory's) into the\n"
             "Windows directory of the system root and starts that copy as\n"
             "\"kestrin -setup INSTALL_DIR\" to add, remove, update or remove all\n"
             "components; with --answers, as \"kestrin --answers FILE -setup INSTALL_DIR\"\n"
             "(see kestrin --help). Does not wait for it. The exit code is 1 in every case.\n";
      return 1;
    }
    // Only in front of the directory, so a directory of that name can still be given after it.
    if (command_line.empty() && answers.empty() && std::string(argv[i]) == "--answers" &&
        i + 1 < argc) {
      answers = argv[++i];
      continue;
    }
    if (!command_line.empty()) command_line += " ";
    command_line += argv[i];
  }
  return launcher::RunLauncher(command_line, answers);
}
