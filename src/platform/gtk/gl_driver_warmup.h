// Loads and starts the system's GL driver on a thread of its own while GTK and the window start.
// The engine starts the driver itself on the event-loop thread when it launches its first web
// process, before the interface page's process can start; with the driver already loaded that
// call is short.
#pragma once

#include <chrono>
#include <memory>

namespace kv::platform::gtk {

class GlDriverWarmup {
 public:
  // Starts the warm-up and returns at once. Nothing depends on it: without a driver, or where
  // the EGL library is missing, the engine's own start-up does what it always does.
  static GlDriverWarmup start();

  // Waits, at most `limit`, for the warm-up to end. Called before the engine's first call: the
  // engine must not load the driver while this thread still does, and must not start a process
  // while this thread holds the loader's locks (a forked child would wait on them for ever).
  void finish(std::chrono::milliseconds limit = std::chrono::seconds(2));

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kv::platform::gtk
