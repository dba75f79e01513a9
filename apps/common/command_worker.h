#pragma once
// Commands sent from a worker thread, so that a server that is slow or gone never holds up the
// thread that asks: the client's acknowledgements, the proxy's commands to its source. The
// worker makes its own Command control (a control belongs to the thread that made it) and
// sends one command after another, each bounded by the control's own deadlines.
//
// Thread: construct, Post, Ask and destroy on one thread (the program's user-interface
// thread); the sends run on the worker.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/result.h"
#include "com/com_ptr.h"
#include "video/command.h"

namespace apps {

class CommandWorker {
 public:
  using MakeCommand = std::function<com::Ptr<video::_DCommand>()>;
  // The answer, or why the command could not be sent.
  using Reply = base::Result<std::string>;
  static constexpr size_t kQueueLimit = 32;

  // `make` runs on the worker, once, before its first command.
  explicit CommandWorker(MakeCommand make);
  // Sends what is still queued (except what may be dropped), then ends.
  ~CommandWorker();
  CommandWorker(const CommandWorker&) = delete;
  CommandWorker& operator=(const CommandWorker&) = delete;

  // Queues a command whose answer nobody needs. A droppable one (an acknowledgement) is
  // dropped, and counted, while an earlier command still waits to be sent; any command is
  // when kQueueLimit wait already.
  void Post(const std::string& host, int16_t port, const std::string& txt, bool droppable);
  // Sends after everything queued and waits for the answer, calling `pump` meanwhile (the
  // caller's own events go on).
  Reply Ask(const std::string& host, int16_t port, const std::string& txt,
            const std::function<void()>& pump);
  uint64_t dropped() const;
  // Commands the worker has finished sending (answered or failed).
  uint64_t sent() const;

 private:
  struct Job {
    std::string host;
    int16_t port = 0;
    std::string txt;
    bool droppable = false;
    std::shared_ptr<Reply> reply;  // for Ask; filled before `done`
    std::shared_ptr<bool> done;
  };
  void Run();

  MakeCommand make_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  bool ending_ = false;
  uint64_t dropped_ = 0;
  uint64_t sent_ = 0;
  std::thread thread_;
};

}  // namespace apps
