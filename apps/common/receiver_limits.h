#pragma once
// The receiver limits of a serving program from the registry, so that one host cannot make it
// allocate a connection per request without end:
//   HKEY_CURRENT_USER\Software\VideoKit\<Program>  "MaxReceiversPerHost" = DWORD (default 16)
//                                                  "MaxReceivers"        = DWORD (default 256)
//                                   "MaxCommandConnectionsPerHost" = DWORD (default 4)
// The last is how many connections one host may hold open on the command port before they
// have sent their command.
// A missing, unreadable or zero value keeps its default.
//
// Thread: any.

#include <cstdint>
#include <string>

#include "common/verbindungen.h"

namespace apps {

inline constexpr const char* kSenderKey = "Software\\VideoKit\\Sender";
inline constexpr const char* kProxyKey = "Software\\VideoKit\\Proxy";
inline constexpr const char* kMaxReceiversPerHost = "MaxReceiversPerHost";
inline constexpr const char* kMaxReceivers = "MaxReceivers";
inline constexpr const char* kMaxCommandConnectionsPerHost = "MaxCommandConnectionsPerHost";

ReceiverLimits ReadReceiverLimits(const std::string& key);
// For the Command control's SetMaxConnectionsPerHost: 0 when unset, the control's default (4).
int32_t ReadCommandConnectionsPerHost(const std::string& key);

// Whether two peer addresses (as the Command control shows them) count as one host for the
// per-host limit. IPv6 addresses count by their first 64 bits: one machine commonly holds a
// whole /64 and could otherwise ask from a new address for every receiver.
bool SameReceiverHost(const std::string& a, const std::string& b);

}  // namespace apps
