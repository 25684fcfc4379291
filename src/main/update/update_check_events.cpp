// The update check on the loop thread: the timer's tick, the check command and its result.
#include <system_error>
#include <thread>

#include "main/app/data_folders.h"
#include "main/app/unix_time.h"
#include "main/extensions/extension_events.h"
#include "main/ui/ui_channel.h"
#include "main/update/update_events.h"
#include "update/build_constants.h"
#include "update/executable_replacement.h"
#include "update/update_check.h"
#include "update/update_server.h"

namespace kv {

namespace {

void update_check_thread(EventProxy proxy, std::string check_url, std::string current) {
  UpdateCheckResult result{check_for_update(check_url, current)};
  proxy.post(std::move(result));  // a failed post: the loop is gone, end quietly
}

// The version a release must be newer than: the one installed by this process, once there is
// one, else the running program's. So a rolled-back server or a replayed older signed release
// cannot take an installed update back.
std::string current_version(const AppState& state) {
  return state.installed_update_version.value_or(std::string(kProgramVersion));
}

}  // namespace

bool can_self_update_in_place(const AppState& state) {
  const platform::System& system = state.platform->system();
  return kv::can_self_update_in_place(is_packaged_app(system), system.executable_path(), system.process_id());
}

void handle_update_check_tick(AppState& state) {
  if (!state.installed_extensions.empty()) fetch_extension_catalog(state);
  if (state.update_state.value("status", "") == "ready") return;
  if (!state.settings.auto_update || state.update_busy) return;
  start_update_check(state, /*manual=*/false);
}

void start_update_check(AppState& state, bool manual) {
  if (state.update_busy || is_packaged_app(state.platform->system())) return;
  state.update_busy = true;
  state.update_state = nlohmann::json{{"manual", manual}, {"status", "checking"}};
  push_state(state);
  try {
    std::thread(update_check_thread, state.proxy, update_check_url(), current_version(state)).detach();
  } catch (const std::system_error& error) {
    // No worker: end the check at once, so the page does not wait for ever.
    handle_update_check_result(state, UpdateCheckResult{make_error(error.code().message())});
  }
}

void handle_update_check_result(AppState& state, UpdateCheckResult event) {
  state.update_busy = false;
  if (!event.result.ok()) {
    state.update_state = nlohmann::json{{"error", event.result.error()}, {"status", "error"}};
  } else if (!event.result->has_value()) {
    state.pending_release.reset();
    state.update_state =
        nlohmann::json{{"checked", unix_time_seconds(state.platform->system())}, {"status", "none"}};
  } else {
    const Release& release = **event.result;
    const bool in_place = can_self_update_in_place(state);
    state.update_state = nlohmann::json{{"managed", !in_place},        {"notes", release.notes},
                                        {"size", release.size},        {"status", "available"},
                                        {"version", release.version}};
    state.pending_release = release;
    if (in_place && state.settings.auto_update) start_update_install(state);
  }
  push_state(state);
}

}  // namespace kv
