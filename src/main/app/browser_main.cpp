#include "main/app/browser_main.h"

#include "main/app/app_startup.h"
#include "main/app/command_line.h"
#include "main/app/data_folders.h"
#include "main/app/profile_owner.h"
#include "main/loop/event_loop.h"
#include "main/single_instance/single_instance.h"
#include "main/app/smoke_test.h"
#include "main/update/update_events.h"
#include "store/leftover_saves.h"
#include "store/profile_file.h"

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
  // Held until the process ends: no other browser writes these folders meanwhile.
  ProfileOwnership owned;
  // The self-test runs beside a browser that may own the profile, so it writes no profile file.
  set_profile_writes_enabled(!smoke_test);
  if (!smoke_test) {
    const ProfileFolders folders{local_data_folder(system), roaming_data_folder(system)};
    const bool after_restart = has_after_restart_flag(args);
    handshake = run_single_instance_handshake(folders.local, urls, after_restart);
    if (handshake.outcome == HandshakeOutcome::Forwarded) {
      system.exit_process(0);
      return 0;
    }
    // A browser that holds the profile but did not take the addresses: running beside it would
    // make two writers of one profile, so this start ends with nothing written.
    auto taken = take_profile_locks(folders, after_restart, handshake.unanswered);
    if (!taken.ok()) {
      close_single_instance_listener(handshake);
      system.write_stderr("Korvel Browser: " + taken.error() + "\n");
      system.exit_process(1);
      return 1;
    }
    owned = std::move(taken.value());
    for (const std::string& folder : owned.read_only) {
      set_profile_folder_read_only(folder);
      system.write_stderr("Korvel Browser: the profile " + (folder.empty() ? std::string(".") : folder) +
                          " is read-only: nothing will be saved\n");
    }
    remove_leftover_saves(folders.local, folders.roaming);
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
