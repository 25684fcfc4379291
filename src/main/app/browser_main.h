// Room app: the process itself: entry, start-up, the application record, command line, data
// folders, window theme, self-test, saving at close and relaunch.
//
// The body of the process entry, on the main thread: self-test watchdog, event loop, start-up
// addresses, single-instance handshake, create_app, listener and update timer, then the loop.
// main.cpp only makes the real platform and calls it, so tests run it on the in-memory one.
#pragma once

#include <functional>

#include "platform/platform.h"

namespace kv {

struct BrowserHooks {
  // Starts the self-test watchdog; tests replace it with one that does not outlive them.
  std::function<void(platform::System&)> start_watchdog;
};

// Returns the process exit code when the loop ends; every other end goes through
// System::exit_process first.
int run_browser(platform::Platform& platform, const BrowserHooks& hooks = {});

}  // namespace kv
