// The update install on the loop thread: the install command, its progress and its end, and
// the server's download page for installations that cannot update in place.
#include <system_error>
#include <thread>

#include "main/app/data_folders.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_channel.h"
#include "main/update/update_events.h"
#include "update/update_install.h"
#include "update/update_server.h"
#include "update/version.h"

namespace kv {

namespace {

void install_update_thread(EventProxy proxy, Release release, InstallPaths paths) {
  auto progress = [&proxy](uint64_t received, uint64_t total) { proxy.post(UpdateProgress{received, total}); };
  UpdateInstalled done{install_update(release, paths, progress)};
  proxy.post(std::move(done));
}

}  // namespace

void start_update_install(AppState& state) {
  if (!state.pending_release) return;
  Release release = *state.pending_release;
  platform::System& system = state.platform->system();
  if (state.update_busy || is_packaged_app(system)) return;
  // Once an update is in place, only a newer one may replace it.
  if (state.installed_update_version && !version_is_newer(release.version, *state.installed_update_version)) {
    return;
  }
  state.update_busy = true;
  state.update_state = nlohmann::json{
      {"received", 0}, {"status", "downloading"}, {"total", release.size}, {"version", release.version}};
  push_state(state);
  InstallPaths paths{local_data_folder(system) + "/updates", system.executable_path()};
  try {
    std::thread(install_update_thread, state.proxy, std::move(release), std::move(paths)).detach();
  } catch (const std::system_error& error) {
    // No worker: end the install at once, so the page does not wait for ever.
    handle_update_installed(state, UpdateInstalled{make_error(error.code().message())});
  }
}

// Overwrites just the two counters; status and version stay as start_update_install wrote them.
// The page gets a small progress message instead of the whole state.
void handle_update_progress(AppState& state, UpdateProgress event) {
  state.update_state["received"] = event.received;
  state.update_state["total"] = event.total;
  send_to_ui(state, ui_update_progress_message(event.received, event.total));
}

void handle_update_installed(AppState& state, UpdateInstalled event) {
  state.update_busy = false;
  const std::string version = state.pending_release ? state.pending_release->version : std::string();
  if (event.result.ok()) {
    // The version of the file at the executable's path, which a browser sharing it may have made
    // newer than this release.
    const Replacement& done = *event.result;
    if (!done.warning.empty()) state.platform->system().write_stderr("Korvel Browser: update: " + done.warning + "\n");
    state.update_state = nlohmann::json{{"status", "ready"}, {"version", done.version}};
    state.installed_update_version = done.version;
  } else {
    state.update_state = nlohmann::json{{"error", event.result.error()}, {"status", "error"}, {"version", version}};
  }
  push_state(state);
}

void open_update_download_page(AppState& state) {
  open_new_tab(state, update_base_url() + "/#telecharger", TabPrivacy::Normal, TabActivation::Activate);
}

}  // namespace kv
