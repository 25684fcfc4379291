#include "main/app/browser_main.h"

#include "main/app/app_startup.h"
#include "main/app/command_line.h"
#include "main/app/data_folders.h"
#include "main/loop/event_loop.h"
#include "main/single_instance/single_instance.h"
#include "main/app/smoke_test.h"
#include "main/update/update_events.h"

namespace kv {

int run_browser(platform::Platform& platform, const BrowserHooks& hooks) {
  platform::System& system = platform.system();
  const std::vector<std::string> args = system.args();
  const bool smoke_test = has_smoke_test_flag(args);
  if (smoke_test) {
    if (hooks.start_watchdog) {
      hooks.start_watchdog(system);
    } else {
      start_smoke_test_watchdog(system);
    }
  }

  EventLoop loop(platform);
  std::vector<std::string> urls = collect_startup_urls(args);

  HandshakeResult handshake;
  if (!smoke_test) {
    handshake = run_single_instance_handshake(local_data_folder(system), urls, has_after_restart_flag(args));
    if (handshake.outcome == HandshakeOutcome::Forwarded) {
      system.exit_process(0);
      return 0;
    }
  }

  auto state = create_app(loop, std::move(urls));
  if (!state.ok()) {
    system.write_stderr("Korvel Browser: " + state.error() + "\n");
    system.exit_process(1);
    return 1;
  }
  if (handshake.outcome == HandshakeOutcome::Listening) {
    start_single_instance_listener(loop.proxy(), handshake);
  }
  start_update_timer(loop.proxy(), smoke_test);

  const int code = loop.run(*state);
  // Later posts from workers hand their events back; then the state goes before the process.
  loop.close();
  return code;
}

}  // namespace kv
