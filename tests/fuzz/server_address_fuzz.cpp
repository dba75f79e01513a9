// The "host:port" a user types into the client's and the proxy's server field.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/server_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const apps::ServerAddress a = apps::ParseServerAddress(text);
  // The host is the text before the first colon, without surrounding blanks.
  if (!a.host.empty() && (a.host.front() == ' ' || a.host.back() == ' ')) std::abort();
  if (a.host.find(':') != std::string::npos) std::abort();
  if (text.find(a.host) == std::string::npos) std::abort();
  if (text.find(':') == std::string::npos && a.port != apps::kDefaultCommandPort) std::abort();
  return 0;
}
