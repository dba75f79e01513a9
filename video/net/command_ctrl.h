#pragma once
// The Command control: short text commands and their answers, one TCP connection each.
// Setting ListenPort starts a listener thread that accepts one connection at a time, reads
// the command, hands it to the control's thread as OnCommand and waits there until the
// handler has returned, then sends back whatever the handler left in Answer. SendCommand asks
// another control and blocks its caller until the answer (or the close) arrives.
//
// The listener is stopped by shutting down the sockets it waits on and closing the hand-off,
// then joining the thread: it is never cut off inside the hand-off or while it holds a lock.
//
// Thread: every member on the thread that created the control; Run on the listener thread.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "frame/toolbox_bitmap.h"
#include "frame/video_control.h"
#include "net/command_wire.h"
#include "net/ip_socket.h"
#include "net/notify_wnd.h"
#include "net/worker_thread.h"
#include "video/command.h"

namespace video {

class CCommandCtrl : public VideoControl<CCommandCtrl, _DCommand, _DCommandEvents>,
                     private CWorkerThread {
 public:
  static constexpr bool kVisible = false;
  static constexpr int kToolboxBitmap = kBitmapCommand;

  // The properties, with their defaults; neither is saved.
  struct Props {
    std::string answer;
    int16_t listen_port = 0;
  };

  static const com::MemberTable<CCommandCtrl>& Members();
  static const com::EventTable<_DCommandEvents>& EventsTable();

  CCommandCtrl() = default;
  ~CCommandCtrl() override;

  // A fresh state: no answer, not listening.
  void ResetDefaults();

  std::string Answer() override { return props_.answer; }
  void SetAnswer(const std::string& value) override { props_.answer = value; }
  int16_t ListenPort() override { return props_.listen_port; }
  void SetListenPort(int16_t value) override;
  std::string MyIP() override;
  std::string SendCommand(const std::string& host, int16_t port, const std::string& txt) override;
  std::string DNS(const std::string& parameter) override;

 private:
  void Run() override;
  void StopListener();
  // What the listener hands over: one command and the name of the machine it came from.
  struct Incoming {
    std::string peer_name;
    std::string command;
  };
  // On the control's thread, for each command the listener hands over: raises OnCommand and
  // answers with the reply in its wire form.
  std::string HandleNotify(const Incoming& incoming);

  friend struct com::PropsAccess;
  Props props_;
  CIpSocket listen_socket_{CIpSocket::kStream};
  std::unique_ptr<CNotifyWnd<Incoming, std::string>> notify_;  // present while listening
  std::atomic<bool> stopping_{false};

  // The connection being served, so that stopping can make its read return.
  std::mutex connection_mutex_;
  CIpSocket* connection_ = nullptr;

  // The listener's read buffer.
  std::array<char, kCommandReadSize + 1> command_buffer_{};
};

}  // namespace video
