#pragma once
// Test support for the Command control: controls made on the calling thread, free loopback
// ports, and a client thread whose answer the test waits for while pumping the event loop
// (the listener hands its commands to the thread that created the listening control).

#include <chrono>
#include <functional>
#include <future>
#include <random>
#include <string>

#include <QCoreApplication>

#include "base/clock.h"

#include "com/control.h"
#include "host/event_sink.h"
#include "net/command_ctrl.h"
#include "net/ip_socket.h"

namespace command_test {

struct Command {
  explicit Command(const base::Clock& clock = base::Clock::Steady()) {
    auto* control = new video::CCommandCtrl(clock);
    static_cast<com::IControl*>(control)->AddRef();
    unknown = com::Ptr<com::IUnknown>::Adopt(static_cast<com::IControl*>(control));
    ctrl = unknown.As<video::_DCommand>();
    unknown.As<com::IControl>()->InitNew();
  }
  com::Ptr<com::IUnknown> unknown;
  com::Ptr<video::_DCommand> ctrl;
};

// A port in 20000..31999 that nothing holds right now; below the system's ephemeral range,
// so outgoing connections of other tests do not take it meanwhile.
inline int16_t FreePort() {
  static std::mt19937 rng(std::random_device{}());
  for (;;) {
    const int port = 20000 + int(rng() % 12000);
    video::CIpSocket probe(video::CIpSocket::kStream);
    if (probe.Bind(port)) return int16_t(port);
  }
}

// Runs fn on a new thread and pumps this thread's events until it has finished.
template <class T>
T PumpUntilDone(std::function<T()> fn) {
  auto future = std::async(std::launch::async, std::move(fn));
  while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  return future.get();
}

// One SendCommand from a control of its own on a client thread.
struct Reply {
  std::string answer;
  int error = 0;  // the control error number, 0 when none
  std::string error_text;
};

inline Reply Ask(const std::string& host, int16_t port, const std::string& txt) {
  Command client;
  Reply r;
  try {
    r.answer = client.ctrl->SendCommand(host, port, txt);
  } catch (const com::ComError& e) {
    r.error = e.number();
    r.error_text = e.what();
  }
  return r;
}

inline std::future<Reply> AskLater(const std::string& host, int16_t port, const std::string& txt) {
  return std::async(std::launch::async, [=] { return Ask(host, port, txt); });
}

inline Reply PumpAsk(const std::string& host, int16_t port, const std::string& txt) {
  return PumpUntilDone<Reply>([=] { return Ask(host, port, txt); });
}

}  // namespace command_test
