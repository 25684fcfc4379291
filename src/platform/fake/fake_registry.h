// State shared by the in-memory backend's objects: the platform-wide call log, the live web
// views and the completions waiting for the test to pump them. Loop thread only.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace kv::platform::fake {

class FakeWebView;

struct FakeRegistry {
  std::vector<std::string> log;
  std::vector<FakeWebView*> live_views;  // creation order
  std::vector<std::string> destroyed_views;  // the last address of each destroyed view, in order
  // Completions (script results, snapshots, profile operations) run by the next pump, so that
  // callers see them arrive later, as from the real engine.
  std::deque<std::function<void()>> tasks;
};

// Shortest text of a number for the logs ("1", "1.25", "732").
std::string fake_number(double value);

}  // namespace kv::platform::fake
