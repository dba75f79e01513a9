#pragma once
// The hidden window through which a worker thread hands an event to the thread that created
// it: a worker sends a private message and waits until the window's handler has answered it
// on the creating thread (ConstantRate's Receive and Overflow, Command's OnCommand), or posts
// one and goes on (ConstantRate's Disconnect, found by a timer tick).
//
// It sits on kit::HandOff, so it needs the creating thread's Qt event loop. Close (or
// destruction) releases every worker waiting in SendMessage, also one whose message is being
// handled right now, and drops messages not yet handled; a control may therefore close its
// window from inside the handler.
//
// Thread: construct, Close and destroy on the creating thread; SendMessage and PostMessage
// from any thread (on the creating thread SendMessage handles the message at once).

#include <cstdint>
#include <functional>
#include <memory>

#include "thread/hand_off.h"

namespace video {

class CNotifyWnd {
 public:
  // WM_USER + 101: raise the control's event.
  static constexpr uint32_t kNotifyMessage = 0x0465;

  // Runs on the creating thread for each message; its result is the answer.
  using Handler = std::function<std::intptr_t(uint32_t message, std::intptr_t param)>;

  explicit CNotifyWnd(Handler handler);
  ~CNotifyWnd();
  CNotifyWnd(const CNotifyWnd&) = delete;
  CNotifyWnd& operator=(const CNotifyWnd&) = delete;

  // Waits until the handler has answered; 0 when the window was closed before it answered.
  std::intptr_t SendMessage(uint32_t message, std::intptr_t param = 0);
  // Queues the message and returns at once; false when the window is closed.
  bool PostMessage(uint32_t message, std::intptr_t param = 0);
  void Close();
  bool closed() const { return hand_off_.closed(); }

 private:
  // Shared with queued calls, so a handler that closes and destroys its own window keeps
  // running on a live function object.
  std::shared_ptr<Handler> handler_;
  kit::HandOff hand_off_;
};

}  // namespace video
