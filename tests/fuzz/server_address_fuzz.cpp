// The "host:port" a user types into the client's and the proxy's server field.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/server_address.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const apps::ServerAddress a = apps::ParseServerAddress(text);
  // Only a bracketed host can be wrong, and then nothing of it is taken.
  if (!a.error.empty() && (text.find('[') == std::string::npos || !a.host.empty())) std::abort();
  // The host is a piece of the text without surrounding blanks; a colon in it only where it
  // is an IPv6 address, which may carry a zone after "%" ("fe80::1%eth0").
  if (!a.host.empty() && (a.host.front() == ' ' || a.host.back() == ' ')) std::abort();
  if (a.host.find(':') != std::string::npos) {
    const size_t percent = a.host.find('%');
    if (percent + 1 == a.host.size() || a.host.find('\0') != std::string::npos) std::abort();
    in6_addr v6{};
    if (inet_pton(AF_INET6, a.host.substr(0, percent).c_str(), &v6) != 1) std::abort();
  }
  if (text.find(a.host) == std::string::npos) std::abort();
  if (a.error.empty() && text.find(':') == std::string::npos && a.port != apps::kDefaultCommandPort)
    std::abort();
  // What is written back reads the same.
  if (a.error.empty() && a.port) {
    const apps::ServerAddress again =
        apps::ParseServerAddress(apps::ServerAddressText(a.host, *a.port));
    if (again.host != a.host || again.port != a.port || !again.error.empty()) std::abort();
  }
  return 0;
}
