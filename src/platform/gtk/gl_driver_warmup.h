// Loads and starts the system's GL driver on a thread of its own while GTK, the window and the
// first views are made. The engine starts the driver itself on the event-loop thread in its first
// load, right after it starts that load's web process; with the driver already loaded that call
// is short.
#pragma once

#include <chrono>
#include <memory>

namespace kv::platform::gtk {

class GlDriverWarmup {
 public:
  // Starts the warm-up and returns at once. Nothing depends on it: without a driver, or where
  // the EGL library is missing, the engine's own start-up does what it always does.
  static GlDriverWarmup start();

  // Waits, at most `limit`, for the warm-up to end; at once after the first call. Called before
  // every load, as the engine must not load the driver while this thread still does. Making the
  // context and the views needs no wait, though they start the network process: the engine
  // starts its processes with posix_spawn, and a forked child gets a loader lock of its own.
  // A thread they start does wait while the driver's libraries are mapped and relocated (the C
  // library's TLS lock).
  void finish(std::chrono::milliseconds limit = std::chrono::seconds(2));

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace kv::platform::gtk
