#pragma once
// The receiver limits of a serving program from the registry, so that one host cannot make it
// allocate a connection per request without end:
//   HKEY_CURRENT_USER\Software\VideoKit\<Program>  "MaxReceiversPerHost" = DWORD (default 16)
//                                                  "MaxReceivers"        = DWORD (default 256)
// A missing, unreadable or zero value keeps its default.
//
// Thread: any.

#include <string>

#include "common/verbindungen.h"

namespace apps {

inline constexpr const char* kSenderKey = "Software\\VideoKit\\Sender";
inline constexpr const char* kProxyKey = "Software\\VideoKit\\Proxy";
inline constexpr const char* kMaxReceiversPerHost = "MaxReceiversPerHost";
inline constexpr const char* kMaxReceivers = "MaxReceivers";

ReceiverLimits ReadReceiverLimits(const std::string& key);

// Whether two peer addresses (as the Command control shows them) count as one host for the
// per-host limit. IPv6 addresses count by their first 64 bits: one machine commonly holds a
// whole /64 and could otherwise ask from a new address for every receiver.
bool SameReceiverHost(const std::string& a, const std::string& b);

}  // namespace apps
