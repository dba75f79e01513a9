#include "common/server_address.h"

#include <arpa/inet.h>

#include "base/text.h"
#include "common/lenient_number.h"

namespace apps {

namespace {

// Only spaces surround a typed address; any other blank stays part of it.
constexpr std::string_view kAddressBlanks = " ";

// With or without a zone ("fe80::1%eth0"); whether the zone names an interface here is the
// connect's business. A "]" in a zone would end the address when it is written in brackets.
bool IsIPv6(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) return false;
  const size_t percent = text.find('%');
  if (percent != std::string_view::npos) {
    if (percent + 1 == text.size() || text.find(']', percent) != std::string_view::npos)
      return false;
    text = text.substr(0, percent);
  }
  in6_addr address{};
  return inet_pton(AF_INET6, std::string(text).c_str(), &address) == 1;
}

// "[v6]" with an optional ":port" after it.
ServerAddress ParseBracketed(std::string_view text, std::string_view whole) {
  const size_t close = text.find(']');
  if (close == std::string_view::npos)
    return {"", std::nullopt, "Rechner ohne schließende Klammer: " + std::string(whole)};
  const std::string_view inner = base::Trim(text.substr(1, close - 1), kAddressBlanks);
  if (!IsIPv6(inner))
    return {"", std::nullopt, "Keine IPv6-Adresse in Klammern: " + std::string(whole)};
  const std::string_view rest = base::Trim(text.substr(close + 1), kAddressBlanks);
  if (rest.empty()) return {std::string(inner), kDefaultCommandPort, ""};
  if (rest.front() != ':')
    return {"", std::nullopt, "Nach der Klammer erwartet \":Port\": " + std::string(whole)};
  return {std::string(inner), NearestInt16(LenientNumber(rest.substr(1))), ""};
}

}  // namespace

ServerAddress ParseServerAddress(std::string_view text) {
  const std::string_view trimmed = base::Trim(text, kAddressBlanks);
  if (!trimmed.empty() && trimmed.front() == '[') return ParseBracketed(trimmed, text);
  if (IsIPv6(trimmed)) return {std::string(trimmed), kDefaultCommandPort, ""};
  const size_t colon = text.find(':');
  if (colon == std::string_view::npos)
    return {std::string(base::Trim(text, kAddressBlanks)), kDefaultCommandPort, ""};
  return {std::string(base::Trim(text.substr(0, colon), kAddressBlanks)),
          NearestInt16(LenientNumber(text.substr(colon + 1))), ""};
}

std::string ServerAddressText(const std::string& host, int port) {
  const std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return shown + ":" + std::to_string(port);
}

}  // namespace apps
