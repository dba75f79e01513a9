#pragma once
// A system thread whose body is the virtual Run. The thread ends when Run returns; there is
// no way to cut it off from outside, because a thread stopped at an arbitrary point may hold
// a lock or be inside a hand-off. A derived class therefore gives Run a way to return (close
// or shut down what it waits on) and calls Join before its own members go away.
//
// Thread: Start and Join on the owner thread; Run on the new thread.

#include <thread>

namespace video {

class CWorkerThread {
 public:
  CWorkerThread() = default;
  // Waits for a thread still running; derived classes must have made Run return by then.
  virtual ~CWorkerThread();
  CWorkerThread(const CWorkerThread&) = delete;
  CWorkerThread& operator=(const CWorkerThread&) = delete;

  // Starts a thread that runs Run at once. Fails when a thread exists already (running or not
  // yet joined) or the system refuses to create one.
  bool Start();
  // Waits until Run has returned and forgets the thread. Succeeds at once without a thread;
  // fails when called from the thread itself.
  bool Join();
  // True from Start until Join, also after Run has returned.
  bool HasThread() const { return thread_.joinable(); }
  std::thread::id ThreadId() const { return thread_.get_id(); }

 protected:
  virtual void Run() = 0;

 private:
  std::thread thread_;
};

}  // namespace video
