// The event loop's inbox: a thread-safe first-in-first-out queue of application events and the
// copyable proxy through which any thread posts to it. The backend only supplies a Waker that
// makes the loop thread drain the queue; the queue itself is the same for every backend.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace kv::platform {

// Wakes the loop thread so it drains the queue. Called from any thread; must be cheap and may
// coalesce several wake-ups into one drain.
class Waker {
 public:
  virtual ~Waker() = default;
  virtual void wake() = 0;
};

template <class Event>
class EventQueue {
 public:
  explicit EventQueue(std::shared_ptr<Waker> waker) : waker_(std::move(waker)) {}

  // Appends the event and wakes the loop. After close() the event is handed back unchanged.
  std::optional<Event> post(Event event) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return std::optional<Event>(std::move(event));
      events_.push_back(std::move(event));
    }
    if (waker_) waker_->wake();
    return std::nullopt;
  }

  // Loop thread: takes the oldest event, if any.
  std::optional<Event> pop() {
    std::lock_guard lock(mutex_);
    if (events_.empty()) return std::nullopt;
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

  // Ends the queue: later posts hand their event back; pending events are discarded.
  void close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    events_.clear();
  }

  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }

 private:
  mutable std::mutex mutex_;
  std::deque<Event> events_;
  bool closed_ = false;
  std::shared_ptr<Waker> waker_;
};

// Copyable handle for posting from any thread. A default-constructed proxy has no queue and
// hands every event back.
template <class Event>
class EventProxy {
 public:
  EventProxy() = default;
  explicit EventProxy(std::shared_ptr<EventQueue<Event>> queue) : queue_(std::move(queue)) {}

  // Returns the event when the loop has ended (or there is no loop); nullopt when posted.
  std::optional<Event> post(Event event) const {
    if (!queue_) return std::optional<Event>(std::move(event));
    return queue_->post(std::move(event));
  }

 private:
  std::shared_ptr<EventQueue<Event>> queue_;
};

}  // namespace kv::platform
