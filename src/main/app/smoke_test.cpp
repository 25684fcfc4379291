/*
 * Ends the self-test with an exit code: 0 when both tabs opened, 1 when either failed, 2 when the
 * watchdog's delay ran out first. The watchdog sleeps on its own thread and shares only the
 * platform system with the event loop.
 */
#include "main/app/smoke_test.h"

#include <functional>
#include <thread>

#include "main/app/build_info.h"
#include "main/tabs/tabs.h"

namespace kv {

namespace {

std::string tab_result_text(const Result<void>& result) {
  return result.ok() ? "None" : "Some(" + result.error() + ")";
}

}  // namespace

void smoke_test_watchdog(platform::System& system, std::chrono::seconds delay) {
  std::this_thread::sleep_for(delay);
  system.write_stderr("smoke-test: timeout\n");
  system.exit_process(2);
}

void start_smoke_test_watchdog(platform::System& system) {
  // std::thread copies its arguments, so std::ref passes the system itself; it must outlive the
  // detached thread.
  std::thread(smoke_test_watchdog, std::ref(system), kSmokeTestTimeout).detach();
}

std::string smoke_test_ready_line() {
  return "smoke-test: ready " + std::string(kProgramVersion) + " " + std::string(kSystemName) + " " +
         std::string(kArchitecture) + "\n";
}

void run_smoke_test_ready(AppState& state) {
  // Both tabs are attempted even when the first fails, so the line reports each.
  const Result<void> normal = create_tab(state, std::nullopt, TabPrivacy::Normal, TabActivation::Background);
  const Result<void> private_tab =
      create_tab(state, std::nullopt, TabPrivacy::Private, TabActivation::Background);
  platform::System& system = state.platform->system();
  if (normal.ok() && private_tab.ok()) {
    system.write_stdout(smoke_test_ready_line());
    system.exit_process(0);
    // Keeps the failure line from following the success line should exit_process return.
    return;
  }
  system.write_stderr("smoke-test: tabs " + tab_result_text(normal) + " " + tab_result_text(private_tab) + "\n");
  system.exit_process(1);
}

}  // namespace kv
