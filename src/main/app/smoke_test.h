// The self-test mode ("--smoke-test"): the whole start-up runs, and once the UI page is ready
// the browser opens a normal and a private tab, prints one line and ends with a code that says
// whether it worked. A watchdog ends a run that never gets there.
#pragma once

#include <chrono>

#include "main/app/app_state.h"
#include "platform/system.h"

namespace kv {

inline constexpr std::chrono::seconds kSmokeTestTimeout{90};

// The watchdog thread's body: waits `delay`, writes "smoke-test: timeout" and ends the process
// with code 2.
void smoke_test_watchdog(platform::System& system, std::chrono::seconds delay);
// Starts it detached with the 90-second delay; it is never cancelled.
void start_smoke_test_watchdog(platform::System& system);

// "smoke-test: ready 0.1.5 linux x86_64\n".
std::string smoke_test_ready_line();

// The "ready" command under the self-test: both tabs, the line, the process exit.
void run_smoke_test_ready(AppState& state);

}  // namespace kv
