#include "net/ip_address.h"

#include <arpa/inet.h>
#include <net/if.h>

#include <cstdlib>
#include <cstring>

namespace video {

namespace {

constexpr uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};

}  // namespace

IpAddress IpAddress::FromIPv4(uint32_t address) {
  IpAddress out;
  std::memcpy(out.bytes_.data(), kMappedPrefix, sizeof kMappedPrefix);
  out.bytes_[12] = uint8_t(address >> 24);
  out.bytes_[13] = uint8_t(address >> 16);
  out.bytes_[14] = uint8_t(address >> 8);
  out.bytes_[15] = uint8_t(address);
  return out;
}

IpAddress::IpAddress(const in6_addr& address) {
  std::memcpy(bytes_.data(), address.s6_addr, bytes_.size());
}

std::optional<IpAddress> IpAddress::FromSockaddr(const sockaddr* address, socklen_t length) {
  if (!address) return std::nullopt;
  if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in)))
    return FromIPv4(ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr));
  if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    IpAddress out(v6->sin6_addr);
    if (!out.IsIPv4()) out.scope_ = v6->sin6_scope_id;
    return out;
  }
  return std::nullopt;
}

std::optional<IpAddress> IpAddress::Parse(const std::string& text) {
  if (text.empty()) return std::nullopt;
  in_addr v4{};
  if (inet_aton(text.c_str(), &v4) != 0) return FromIPv4(ntohl(v4.s_addr));
  std::string inner = text;
  if (inner.size() >= 2 && inner.front() == '[' && inner.back() == ']')
    inner = inner.substr(1, inner.size() - 2);
  uint32_t scope = 0;
  if (const size_t percent = inner.find('%'); percent != std::string::npos) {
    const std::string zone = inner.substr(percent + 1);
    inner.resize(percent);
    if (zone.empty()) return std::nullopt;
    if (zone.find_first_not_of("0123456789") == std::string::npos) {
      const unsigned long long number = std::strtoull(zone.c_str(), nullptr, 10);
      if (zone.size() > 10 || number == 0 || number > UINT32_MAX) return std::nullopt;
      scope = uint32_t(number);
    } else {
      scope = if_nametoindex(zone.c_str());
      if (scope == 0) return std::nullopt;
    }
  }
  in6_addr v6{};
  if (inet_pton(AF_INET6, inner.c_str(), &v6) != 1) return std::nullopt;
  IpAddress out(v6);
  if (out.IsIPv4() && scope != 0) return std::nullopt;  // a zone belongs to IPv6 only
  out.scope_ = scope;
  return out;
}

bool IpAddress::IsIPv4() const {
  return std::memcmp(bytes_.data(), kMappedPrefix, sizeof kMappedPrefix) == 0;
}

uint32_t IpAddress::IPv4() const {
  if (!IsIPv4()) return 0;
  return uint32_t(bytes_[12]) << 24 | uint32_t(bytes_[13]) << 16 | uint32_t(bytes_[14]) << 8 |
         bytes_[15];
}

std::string IpAddress::ToString() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (IsIPv4()) {
    in_addr v4{htonl(IPv4())};
    inet_ntop(AF_INET, &v4, text, sizeof text);
  } else {
    in6_addr v6{};
    std::memcpy(v6.s6_addr, bytes_.data(), bytes_.size());
    inet_ntop(AF_INET6, &v6, text, sizeof text);
  }
  if (scope_ == 0) return text;
  char name[IF_NAMESIZE] = {};
  return std::string(text) + "%" +
         (if_indextoname(scope_, name) ? std::string(name) : std::to_string(scope_));
}

socklen_t IpAddress::ToSockaddr(int family, int port, sockaddr_storage* out) const {
  *out = {};
  if (family == AF_INET) {
    if (!IsIPv4()) return 0;
    auto* v4 = reinterpret_cast<sockaddr_in*>(out);
    v4->sin_family = AF_INET;
    v4->sin_port = htons(uint16_t(port));
    v4->sin_addr.s_addr = htonl(IPv4());
    return sizeof(sockaddr_in);
  }
  auto* v6 = reinterpret_cast<sockaddr_in6*>(out);
  v6->sin6_family = AF_INET6;
  v6->sin6_port = htons(uint16_t(port));
  std::memcpy(v6->sin6_addr.s6_addr, bytes_.data(), bytes_.size());
  v6->sin6_scope_id = scope_;
  return sizeof(sockaddr_in6);
}

}  // namespace video
