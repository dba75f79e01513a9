#include "net/host_name_cache.h"

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "net/ip_socket.h"

namespace video {

struct HostNameCache::State {
  struct Entry {
    bool done = false;
    std::string name;
    base::Clock::TimePoint when;
  };

  explicit State(const base::Clock& clock) : clock(clock) {}

  const base::Clock& clock;
  Resolver resolver;
  std::mutex mutex;
  std::condition_variable answered;  // an entry is done
  std::condition_variable queued;    // work for the lookup thread
  std::map<IpAddress, Entry> entries;
  std::deque<IpAddress> pending;
  std::optional<IpAddress> resolving;  // the address the thread looks up now
  bool thread_started = false;
  bool ending = false;

  // Drops the oldest finished entries when the cache is full; false when all are pending.
  bool MakeRoom() {
    while (entries.size() >= kCapacity) {
      auto oldest = entries.end();
      for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->second.done && (oldest == entries.end() || it->second.when < oldest->second.when))
          oldest = it;
      if (oldest == entries.end()) return false;
      entries.erase(oldest);
    }
    return true;
  }

  static void Run(std::shared_ptr<State> self) {
    std::unique_lock lock(self->mutex);
    for (;;) {
      self->queued.wait(lock, [&] { return self->ending || !self->pending.empty(); });
      if (self->ending) return;
      const IpAddress address = self->pending.front();
      self->pending.pop_front();
      self->resolving = address;
      lock.unlock();
      std::string name = self->resolver(address);
      lock.lock();
      self->resolving.reset();
      Entry& e = self->entries[address];
      e.done = true;
      e.name = name.substr(0, name.find(' '));
      e.when = self->clock.Now();
      self->answered.notify_all();
    }
  }
};

HostNameCache::HostNameCache(Resolver resolver, const base::Clock& clock)
    : state_(std::make_shared<State>(clock)) {
  state_->resolver = resolver ? std::move(resolver) : &CIpSocket::HostNameOf;
}

HostNameCache::~HostNameCache() {
  std::lock_guard lock(state_->mutex);
  // The thread may sit in the resolver for a long time: it ends on its own with the state it
  // shares, and nobody waits for it.
  state_->ending = true;
  state_->queued.notify_all();
}

HostNameCache& HostNameCache::Instance() {
  static HostNameCache* cache = new HostNameCache();  // outlives every control
  return *cache;
}

std::string HostNameCache::NameOf(const IpAddress& address, std::chrono::milliseconds wait) {
  const std::string dotted = address.ToString();
  State& s = *state_;
  const base::Clock::TimePoint now = s.clock.Now();
  std::unique_lock lock(s.mutex);
  auto it = s.entries.find(address);
  if (it != s.entries.end() && it->second.done && now - it->second.when > kKeep) {
    s.entries.erase(it);
    it = s.entries.end();
  }
  if (it == s.entries.end()) {
    if (!s.MakeRoom()) return dotted;  // every slot waits for the resolver already
    s.entries[address] = {};
    s.pending.push_back(address);
    if (!s.thread_started) {
      std::thread(&State::Run, state_).detach();
      s.thread_started = true;
    }
    s.queued.notify_one();
  }
  // Behind another lookup the resolver is busy (or slow): the address stands in at once, so
  // many new hosts never add up to a long wait.
  const bool ahead = (s.resolving && *s.resolving != address) ||
                     (!s.pending.empty() && s.pending.front() != address);
  if (ahead) wait = std::chrono::milliseconds(0);
  s.answered.wait_for(lock, wait, [&] {
    auto e = s.entries.find(address);
    return e == s.entries.end() || e->second.done;
  });
  auto e = s.entries.find(address);
  if (e == s.entries.end() || !e->second.done || e->second.name.empty()) return dotted;
  return e->second.name;
}

}  // namespace video
