#pragma once
// The server a receiver talks to, as the user types it: "host:port", where port is the
// server's command port.
//
// Thread: any (a plain function). Outside input: the fuzzer calls it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace apps {

inline constexpr int16_t kDefaultCommandPort = 2000;

struct ServerAddress {
  std::string host;
  // Empty when the number after the colon lies outside the 16-bit range.
  std::optional<int16_t> port;
};

// Splits at the first ":": the host is the text before it without surrounding blanks, the
// port the text after it read leniently (non-numeric text gives 0). A text without ":" is all
// host, and the port is the default command port 2000.
ServerAddress ParseServerAddress(std::string_view text);

}  // namespace apps
