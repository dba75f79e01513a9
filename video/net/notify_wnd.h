#pragma once
// The hidden window through which a worker thread hands an event to the thread that created
// it: a worker sends a message and waits until the window's handler has answered it on the
// creating thread (ConstantRate's Receive and Overflow, Command's OnCommand), or posts one and
// goes on (ConstantRate's Disconnect, found by a timer tick). A posted message may be given an
// allowance: it is then handled at the creating thread's next wake-up, at the latest when the
// allowance is up, so the messages of many workers share one wake-up (Command's commands).
//
// Messages are typed: a window carries values of `Message` (a struct, or a std::variant of
// several) and its handler answers with an `Answer` (none for void). The message travels by
// value, so a worker released early by Close leaves nothing behind that the handler still reads.
//
// It sits on kit::HandOff, so it needs the creating thread's Qt event loop. Close (or
// destruction) releases every worker waiting in SendMessage, also one whose message is being
// handled right now, and drops messages not yet handled; a control may therefore close its
// window from inside the handler.
//
// Thread: construct, Close and destroy on the creating thread; SendMessage and PostMessage
// from any thread (on the creating thread SendMessage handles the message at once).

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "thread/hand_off.h"

namespace video {

template <class Message, class Answer = void>
class CNotifyWnd {
 public:
  // Runs on the creating thread for each message.
  using Handler = std::function<Answer(const Message& message)>;
  // What SendMessage tells the worker: for void answers whether the handler ran to its end,
  // else its answer, or nothing when the window was closed before it answered.
  using Reply = std::conditional_t<std::is_void_v<Answer>, bool, std::optional<Answer>>;

  explicit CNotifyWnd(Handler handler) : handler_(std::make_shared<Handler>(std::move(handler))) {}
  ~CNotifyWnd() { Close(); }
  CNotifyWnd(const CNotifyWnd&) = delete;
  CNotifyWnd& operator=(const CNotifyWnd&) = delete;

  // Waits until the handler has answered.
  Reply SendMessage(Message message) {
    std::shared_ptr<Handler> handler = handler_;
    if constexpr (std::is_void_v<Answer>) {
      return hand_off_.Send([handler, message = std::move(message)] { (*handler)(message); });
    } else {
      // Written on the creating thread, read here after Send returned: the hand-off orders them.
      auto answer = std::make_shared<std::optional<Answer>>();
      if (!hand_off_.Send(
              [handler, answer, message = std::move(message)] { *answer = (*handler)(message); }))
        return std::nullopt;
      return std::move(*answer);
    }
  }

  // Queues the message and returns at once; false when the window is closed. It is handled in
  // order with every other message of the window, within `allowance` (zero: wakes at once).
  bool PostMessage(Message message, std::chrono::nanoseconds allowance = {}) {
    if (hand_off_.closed()) return false;
    std::shared_ptr<Handler> handler = handler_;
    hand_off_.Post([handler, message = std::move(message)] { (*handler)(message); }, allowance);
    return true;
  }

  void Close() { hand_off_.Close(); }
  bool closed() const { return hand_off_.closed(); }

 private:
  // Shared with queued calls, so a handler that closes and destroys its own window keeps
  // running on a live function object.
  std::shared_ptr<Handler> handler_;
  kit::HandOff hand_off_;
};

}  // namespace video
