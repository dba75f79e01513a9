/*
 * Carries messages from any thread to one handler through a hand-off, either waiting for the
 * answer or just queueing.
 */
#include "net/notify_wnd.h"

namespace video {

CNotifyWnd::CNotifyWnd(Handler handler) : handler_(std::make_shared<Handler>(std::move(handler))) {}

CNotifyWnd::~CNotifyWnd() {
  Close();
}

std::intptr_t CNotifyWnd::SendMessage(uint32_t message, std::intptr_t param) {
  // Written on the creating thread, read here after Send returned: the hand-off orders them.
  auto answer = std::make_shared<std::intptr_t>(0);
  // The queued call shares ownership of handler and answer and never touches this object, so both
  // outlive a sender released early by Close.
  std::shared_ptr<Handler> handler = handler_;
  if (!hand_off_.Send([handler, answer, message, param] { *answer = (*handler)(message, param); }))
    return 0;
  return *answer;
}

bool CNotifyWnd::PostMessage(uint32_t message, std::intptr_t param) {
  if (hand_off_.closed()) return false;
  std::shared_ptr<Handler> handler = handler_;
  hand_off_.Post([handler, message, param] { (*handler)(message, param); });
  return true;
}

void CNotifyWnd::Close() {
  hand_off_.Close();
}

}  // namespace video
