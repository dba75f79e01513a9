#pragma once
// Helpers for the network tests: free loopback ports and pumping the Qt event loop while a
// worker hands events over.

#include <chrono>
#include <functional>

namespace rate_test {

// A port below 32768 (the controls' Port is 16-bit signed) that is free for TCP and UDP now.
int FreePort();

// Processes Qt events until `done` holds or `timeout` passes; returns `done()`.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Processes Qt events for the given time.
void PumpFor(std::chrono::milliseconds time);

}  // namespace rate_test
