#pragma once
// The page a browser gets at "/" of the proxy's HTTP view: the live picture from
// /stream.mjpg and, refreshed once a second from /status.json, the relay's status text as the
// window shows it and its receivers. German, like the window; no script from elsewhere.
//
// Thread: any (a constant).

namespace proxy {

extern const char* const kHttpPage;

}  // namespace proxy
