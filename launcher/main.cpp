// setup: starts the installer for maintenance of the installation in the given directory
// (default: the current directory). Always ends with exit code 1.
#include <cstdint>
#include <iostream>
#include <string>

#include "launcher.h"

int main(int argc, char** argv) {
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]) == "--help") {
      std::cout << "Usage: setup [INSTALL_DIR]\n\n"
                   "Copies INSTALL_DIR/kestrin (default: the current directory's) into the\n"
                   "Windows directory of the system root and starts that copy as\n"
                   "\"kestrin -setup INSTALL_DIR\" to add, remove, update or remove all\n"
                   "components. Does not wait for it. The exit code is 1 in every case.\n";
      return 1;
    }
    if (!command_line.empty()) command_line += " ";
    command_line += argv[i];
  }
  return launcher::RunLauncher(command_line);
}
