#pragma once
// The server a receiver talks to, as the user types it: "host:port", where port is the
// server's command port. An IPv6 address goes in brackets when a port follows ("[::1]:2000");
// alone it may stand bare ("::1").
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
  // What is wrong with a bracketed host, for the user; empty when the text reads.
  std::string error;
};

// Splits at the first ":": the host is the text before it without surrounding blanks, the
// port the text after it read leniently (non-numeric text gives 0). A text without ":" is all
// host, and the port is the default command port 2000. Two exceptions for IPv6: a text that
// is one IPv6 address is all host; a text that begins with "[" holds an IPv6 address up to
// "]", and after it only blanks or ":" and the port.
ServerAddress ParseServerAddress(std::string_view text);

// The text that ParseServerAddress reads back as `host` and `port`.
std::string ServerAddressText(const std::string& host, int port);

}  // namespace apps
