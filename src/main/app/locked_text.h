// A text shared between the event loop and a callback that reads it under a lock: the new-tab
// data (written by the loop, read by the internal pages server).
#pragma once

#include <mutex>
#include <string>
#include <utility>

namespace kv {

class LockedText {
 public:
  LockedText() = default;
  explicit LockedText(std::string text) : text_(std::move(text)) {}

  std::string get() const {
    std::lock_guard lock(mutex_);
    return text_;
  }
  void set(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace kv
