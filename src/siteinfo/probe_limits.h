// Time limits of one certificate probe. Each step has its own limit, and the whole probe (name
// resolution, connection and handshake) one more, so a site that answers slowly but steadily
// cannot hold a probe, its thread and its socket for ever.
#pragma once

#include <chrono>
#include <string_view>

namespace kv::siteinfo {

struct ProbeLimits {
  std::chrono::milliseconds connect{6000};  // per address
  std::chrono::milliseconds read{6000};     // per wait for the site's bytes
  std::chrono::milliseconds write{6000};    // per wait to send bytes
  std::chrono::milliseconds overall{15000};
};

// The error text when the overall limit ends a probe.
inline constexpr std::string_view kProbeTimedOut = "site probe timed out";

// The end of the overall limit, fixed when a probe starts.
class Deadline {
 public:
  using Clock = std::chrono::steady_clock;
  explicit Deadline(std::chrono::milliseconds limit) : end_(Clock::now() + limit) {}

  bool passed() const { return Clock::now() >= end_; }
  // Time left, never negative.
  std::chrono::milliseconds remaining() const {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end_ - Clock::now());
    return left.count() > 0 ? left : std::chrono::milliseconds(0);
  }
  Clock::time_point end() const { return end_; }

 private:
  Clock::time_point end_;
};

}  // namespace kv::siteinfo
