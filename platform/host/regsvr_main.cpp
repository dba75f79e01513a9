// regsvr: registers or unregisters a control library in the system root, the way the
// installer does: dlopen, then DllRegisterServer or DllUnregisterServer.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/control_host.h"
#include "registry/registry.h"
#include "sysroot/system_root.h"

namespace {

// The caller picks the stream: stdout when help was asked for, stderr when no library was named.
void Usage(FILE* out) {
  std::fprintf(out,
               "Usage: regsvr [-u] LIBRARY...\n"
               "Registers each control library (calls its DllRegisterServer) in the system root\n"
               "%s (set VIDEOKIT_ROOT to use another).\n"
               "  -u      unregister instead (DllUnregisterServer)\n"
               "  --help  show this text\n",
               sysroot::SystemRoot::Path().c_str());
}

// Why registration could not work when a hive is damaged: the library's entry point only
// returns a code, so the hives are read here once more to name the file, line and damage.
std::string HiveDamage() {
  for (reg::Hive hive : {reg::Hive::kLocalMachine, reg::Hive::kCurrentUser}) {
    try {
      reg::Registry().KeyExists(hive, "Software");
    } catch (const reg::RegistryError& e) {
      return e.what();
    }
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  bool unregister = false;
  int libraries = 0;
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      Usage(stdout);
      return 0;
    }
    if (!std::strcmp(argv[i], "-u")) {
      unregister = true;
      continue;
    }
    ++libraries;
    try {
      sysroot::SystemRoot::EnsureLayout();
      com::HResult hr = host::RegisterServer(argv[i], !unregister);
      if (com::Failed(hr)) {
        const std::string damage = HiveDamage();
        std::fprintf(stderr, "regsvr: %s of %s failed with 0x%08X%s%s\n",
                     unregister ? "DllUnregisterServer" : "DllRegisterServer", argv[i],
                     static_cast<unsigned>(hr), damage.empty() ? "" : ": damaged hive ",
                     damage.c_str());
        status = 1;
      }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "regsvr: %s\n", e.what());
      status = 1;
    }
  }
  if (libraries == 0) {
    Usage(stderr);
    return 2;
  }
  return status;
}
