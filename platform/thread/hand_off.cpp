#include "thread/hand_off.h"

#include <QObject>
#include <QThread>
#include <QMetaObject>

namespace kit {

struct HandOff::State {
  std::mutex mutex;
  std::condition_variable released;
  bool closed = false;
  uint64_t generation = 0;  // bumped on Close so waiters wake
  QObject* context = nullptr;
  QThread* owner = nullptr;
};

namespace {

struct Call {
  std::function<void()> fn;
  bool done = false;
};

}  // namespace

HandOff::HandOff() : state_(std::make_shared<State>()) {
  state_->context = new QObject();
  state_->owner = QThread::currentThread();
}

HandOff::~HandOff() {
  Close();
  state_->context->deleteLater();
}

bool HandOff::closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed;
}

void HandOff::Close() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->closed = true;
    ++state_->generation;
  }
  state_->released.notify_all();
}

bool HandOff::Send(std::function<void()> fn) {
  std::shared_ptr<State> state = state_;
  if (QThread::currentThread() == state->owner) {
    if (closed()) return false;
    fn();
    return true;
  }
  auto call = std::make_shared<Call>();
  call->fn = std::move(fn);
  {
    std::lock_guard lock(state->mutex);
    if (state->closed) return false;
  }
  QMetaObject::invokeMethod(
      state->context,
      [state, call] {
        {
          std::lock_guard lock(state->mutex);
          if (state->closed) return;
        }
        call->fn();
        {
          std::lock_guard lock(state->mutex);
          call->done = true;
        }
        state->released.notify_all();
      },
      Qt::QueuedConnection);
  std::unique_lock lock(state->mutex);
  state->released.wait(lock, [&] { return call->done || state->closed; });
  return call->done;
}

void HandOff::Post(std::function<void()> fn) {
  std::shared_ptr<State> state = state_;
  {
    std::lock_guard lock(state->mutex);
    if (state->closed) return;
  }
  QMetaObject::invokeMethod(
      state->context,
      [state, fn = std::move(fn)] {
        {
          std::lock_guard lock(state->mutex);
          if (state->closed) return;
        }
        fn();
      },
      Qt::QueuedConnection);
}

}  // namespace kit
