/*
 * Owns one std::thread running Run; Join must succeed before Start can create another.
 */
#include "net/worker_thread.h"

#include <system_error>

namespace video {

CWorkerThread::~CWorkerThread() {
  Join();
}

bool CWorkerThread::Start() {
  if (thread_.joinable()) return false;
  try {
    thread_ = std::thread([this] { Run(); });
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

bool CWorkerThread::Join() {
  if (!thread_.joinable()) return true;
  // A thread waiting for itself would never finish.
  if (thread_.get_id() == std::this_thread::get_id()) return false;
  thread_.join();
  return true;
}

}  // namespace video
