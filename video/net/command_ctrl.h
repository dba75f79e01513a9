#pragma once
// The Command control: short text commands and their answers, one TCP connection each.
// Setting ListenPort starts a listener that serves many connections at once: each one gets
// kReadDeadline to send its command (what its first read returns), so an idle or slow peer
// holds up nobody else. Complete commands go in order to the control's thread as OnCommand,
// and whatever the handler left in Answer goes back. A handler that keeps its thread's events
// going while it waits (a TCP connect) may see the next commands handled meanwhile, so a
// slow START never starves the acknowledgements of other receivers. The peer's name comes
// from a cache with a deadline (its dotted address when the resolver is late), never from a
// lookup the listener waits on. A command may wait up to kHandleAllowance for the control's
// thread, so that it shares that thread's wake-up with others. Once half the slots are taken,
// a host may keep only a few connections waiting for their command (kMaxConnectionsPerHost
// unless the program sets another share); one more from it is closed at once, so one host's
// idle connections never fill the slots of all the others. SendCommand asks another
// control and blocks its caller until the answer, the close or its deadlines.
//
// Two threads: the listener (accepts and reads) and the hand-over thread (names the peer and
// posts the command to the control's thread); neither waits for a handler. A peer whose name
// is cached goes from the listener straight to the control's thread. Both are stopped
// by waking them and closing the hand-off, then joined: never cut off inside the hand-off or
// while holding a lock.
//
// Thread: every member on the thread that created the control; Run and the hand-over on
// their own threads.

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/unique_fd.h"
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
  // How long a connection may take to send its command.
  static constexpr std::chrono::milliseconds kReadDeadline{2000};
  // Connections read or waiting to be handled at once; more wait in the system's backlog.
  static constexpr size_t kMaxConnections = 64;
  // Connections one host may hold before their command has come, by default, once the slots
  // are in demand. A receiver sends its command with the connect, so an honest host hardly
  // ever holds even one.
  static constexpr int32_t kMaxConnectionsPerHost = 4;
  // Below this many busy slots any host may take more than its share: a peer's connection may
  // be accepted a moment before its command arrives, and a burst of those from one host (many
  // receivers on one machine) is served as before. The rest of the slots stay for the others.
  static constexpr size_t kRoomForAnyHost = kMaxConnections / 2;
  // How long a complete command may wait for the control's thread. The acknowledgements of
  // many receivers then ride together on that thread's next wake-up (a sender's wakes for
  // every frame anyway) instead of waking it once each, and the listener saves the wake-up
  // call. Longer saves more (with 100 receivers 250 commands a second cost about 130 wake-ups
  // at 5 ms, 75 at 10 ms, 35 at 20 ms), but a peer that asks one command after another (a
  // proxy, a burst of STARTs) waits up to this long for each answer, and the sender keeps
  // capturing meanwhile.
  static constexpr std::chrono::milliseconds kHandleAllowance{5};
  // How long SendCommand waits for an answer once its command is out.
  static constexpr std::chrono::milliseconds kAnswerDeadline{10000};

  // The properties, with their defaults; neither is saved.
  struct Props {
    std::string answer;
    int16_t listen_port = 0;
  };

  static const com::MemberTable<CCommandCtrl>& Members();
  static const com::EventTable<_DCommandEvents>& EventsTable();

  // The read deadlines are on `clock`, which outlives the control.
  explicit CCommandCtrl(const base::Clock& clock = base::Clock::Steady()) : clock_(clock) {}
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
  std::string PeerAddress() override { return peer_address_; }
  void SetMaxConnectionsPerHost(int32_t count) override;

 private:
  // One command from being read to its answer.
  struct Exchange {
    CIpSocket connection;
    IpAddress address;  // the peer
    std::string command;
    std::string peer_name;
  };

  // A connection accepted that has not sent its command yet.
  struct Waiting {
    CIpSocket connection;
    base::Clock::TimePoint deadline;
    IpAddress host;  // the peer's host, as the per-host share counts it
  };

  void Run() override;  // the listener
  bool ReadCommand(CIpSocket& connection);
  // Accepts from the backlog while fewer than kMaxConnections are `busy` (read or waiting to
  // be handled); false when the listening socket failed.
  bool AcceptBacklog(std::vector<Waiting>& waiting, size_t busy);
  // Whether `host` may keep one more connection waiting; its waiting ones are read once more
  // first, since a command that came meanwhile frees its place.
  bool HostHasRoom(std::vector<Waiting>& waiting, const IpAddress& host, size_t busy);
  void RunHandOver();
  // Listener thread: passes a complete command on towards the control's thread.
  void HandOver(std::shared_ptr<Exchange> exchange);
  void StopListener();
  // On the control's thread, for each command the hand-over thread hands over: raises
  // OnCommand and sends the answer.
  void HandleNotify(const std::shared_ptr<Exchange>& exchange);

  friend struct com::PropsAccess;
  Props props_;
  std::string peer_address_;  // of the command being handled
  CIpSocket listen_socket_{CIpSocket::kStream};
  std::unique_ptr<CNotifyWnd<std::shared_ptr<Exchange>>> notify_;  // present while listening
  std::atomic<bool> stopping_{false};
  base::UniqueFd wake_fd_;  // wakes the listener's poll when stopping
  const base::Clock& clock_;
  std::atomic<int32_t> per_host_{kMaxConnectionsPerHost};

  std::thread hand_over_;
  std::mutex queue_mutex_;
  std::condition_variable queue_changed_;
  std::deque<std::shared_ptr<Exchange>> queue_;  // read, waiting for a name
  // Named and handed over, not yet handled: counted against kMaxConnections.
  size_t handed_over_ = 0;
  bool naming_ = false;  // the hand-over thread waits for a name
  // Control's thread only: a new listener per generation; handlers running now.
  uint64_t generation_ = 0;
  int handling_ = 0;
};

}  // namespace video
