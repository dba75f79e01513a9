#include "common/command_worker.h"

#include <chrono>
#include <exception>

namespace apps {

CommandWorker::CommandWorker(MakeCommand make) : make_(std::move(make)) {
  thread_ = std::thread([this] { Run(); });
}

CommandWorker::~CommandWorker() {
  {
    std::lock_guard lock(mutex_);
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void CommandWorker::Post(const std::string& host, int16_t port, const std::string& txt,
                         bool droppable) {
  {
    std::lock_guard lock(mutex_);
    if ((droppable && !queue_.empty()) || queue_.size() >= kQueueLimit) {
      ++dropped_;
      return;
    }
    queue_.push_back({host, port, txt, droppable, nullptr, nullptr});
  }
  changed_.notify_all();
}

CommandWorker::Reply CommandWorker::Ask(const std::string& host, int16_t port,
                                        const std::string& txt, const std::function<void()>& pump) {
  auto reply = std::make_shared<Reply>(std::string());  // replaced before `done`
  auto done = std::make_shared<bool>(false);
  {
    std::lock_guard lock(mutex_);
    queue_.push_back({host, port, txt, false, reply, done});
  }
  changed_.notify_all();
  std::unique_lock lock(mutex_);
  while (!*done) {
    changed_.wait_for(lock, std::chrono::milliseconds(5), [&] { return *done; });
    if (*done || !pump) continue;
    lock.unlock();
    pump();
    lock.lock();
  }
  return *reply;
}

uint64_t CommandWorker::dropped() const {
  std::lock_guard lock(mutex_);
  return dropped_;
}

uint64_t CommandWorker::sent() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void CommandWorker::Run() {
  com::Ptr<video::_DCommand> command;
  std::string make_error;
  try {
    command = make_();
  } catch (const std::exception& e) {
    make_error = e.what();
  }
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      // At the end only what must not be lost still goes out (a STOP to the source).
      while (ending_ && !queue_.empty() && queue_.front().droppable) queue_.pop_front();
      if (queue_.empty()) return;
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    Reply reply = base::Fail(make_error.empty() ? "no Command control" : make_error);
    if (command) {
      try {
        reply = command->SendCommand(job.host, job.port, job.txt);
      } catch (const std::exception& e) {
        reply = base::Fail(e.what());  // the asking side shows why; a post's is not awaited
      }
    }
    {
      std::lock_guard lock(mutex_);
      ++sent_;
      if (job.reply) {
        *job.reply = std::move(reply);
        *job.done = true;
      }
    }
    changed_.notify_all();
  }
}

}  // namespace apps
