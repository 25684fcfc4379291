#include "main/app/app_startup.h"

#include <algorithm>

#include "main/pages/asset_server.h"
#include "main/app/data_folders.h"
#include "main/app/internal_urls.h"
#include "main/downloads/download_list.h"
#include "main/extensions/extension_events.h"
#include "import/database_copy.h"
#include "main/tabs/layout.h"
#include "main/pages/newtab_data.h"
#include "main/tabs/tabs.h"
#include "main/ui/ui_channel.h"
#include "main/app/window_theme.h"
#include "pages/embedded_assets.h"
#include "store/profile_file.h"
#include "store/session.h"
#include "update/update_install.h"

namespace kv {

namespace {

constexpr int kWindowWidth = 1280;
constexpr int kWindowHeight = 820;
constexpr int kWindowMinWidth = 640;
constexpr int kWindowMinHeight = 420;
constexpr int kIconSize = 64;

// The stored 64 x 64 RGBA window icon; none when it is missing or not of that size.
std::optional<platform::IconPixels> window_icon() {
  const auto asset = pages::find_embedded_asset("icon-64.rgba");
  if (!asset || asset->bytes.size() != static_cast<std::size_t>(kIconSize * kIconSize * 4)) return std::nullopt;
  return platform::IconPixels{kIconSize, std::vector<uint8_t>(asset->bytes.begin(), asset->bytes.end())};
}

Result<void> create_main_window(AppState& state, EventLoop& loop) {
  const platform::WindowOptions options{"Korvel Browser", kWindowWidth,     kWindowHeight,
                                        kWindowMinWidth,  kWindowMinHeight, window_icon(),
                                        theme_preference(state.settings)};
  auto window = state.platform->create_window(options, loop.window_handlers());
  if (!window.ok()) return make_error(window.error());
  state.window = std::move(window.value());
  state.window->set_background(window_background(state.window->effective_theme()));
  state.window->repaint();
  return ok_result();
}

// Made without its page, which create_app loads after the start-up tabs'.
Result<void> create_ui_web_view(AppState& state, EventLoop& loop) {
  const platform::PixelSize size = state.window->client_size();
  platform::WebViewOptions options;
  options.bounds = {0, 0, std::max(size.width / state.window->scale_factor(), 0.0), kBarHeight};
  // Unlike the window, the page's own background is light only for an explicit "light".
  options.background = web_view_background(state.settings);
  // The engine has one colour scheme for all views: the page takes the one the window and the
  // tabs use, where any other would reload GTK's theme twice before the first tab exists.
  options.color_scheme = theme_preference(state.settings);
  options.message_world = platform::MessageWorld::Page;
  options.lightweight = true;
  options.scheme_handler = make_ui_asset_handler(state.newtab_data);
  options.handlers.on_message = [proxy = loop.proxy()](const std::string& source, const std::string& body) {
    ui_ipc_handler(proxy, source, body);
  };
  options.handlers.on_navigation_starting = ui_navigation_filter;
  options.handlers.on_new_window = deny_new_window;
  auto view = state.platform->create_web_view(*state.window, *state.web_context, std::move(options));
  if (!view.ok()) return make_error(view.error());
  state.ui_view = std::move(view.value());
  return ok_result();
}

}  // namespace

Result<void> open_startup_tabs(AppState& state, const std::optional<Session>& session,
                               std::vector<std::string> startup_urls) {
  bool restored = false;
  if (state.settings.restore_session && session && !session->tabs.empty()) {
    const std::size_t count = std::min(session->tabs.size(), kMostRestoredTabs);
    // Only the tab shown first loads at once; the others load when they are first shown.
    const std::size_t shown = std::min<uint64_t>(session->active, count - 1);
    for (std::size_t i = 0; i < count; ++i) {
      const TabLoad load = i == shown ? TabLoad::Now : TabLoad::WhenShown;
      auto made = create_tab(state, session->tabs[i], TabPrivacy::Normal, TabActivation::Activate, load);
      if (!made.ok()) return made;
    }
    state.active = shown;
    restored = true;
  }
  for (std::string& url : startup_urls) {
    auto made = create_tab(state, std::move(url), TabPrivacy::Normal, TabActivation::Activate);
    if (!made.ok()) return made;
  }
  if (!restored && startup_urls.empty()) {
    return create_tab(state, std::nullopt, TabPrivacy::Normal, TabActivation::Activate);
  }
  return ok_result();
}

Result<AppState> create_app(EventLoop& loop, std::vector<std::string> startup_urls) {
  // The record is assembled as it is made, so that an error releases everything in order.
  AppState state;
  state.platform = &loop.platform();
  state.proxy = loop.proxy();
  platform::System& system = state.platform->system();
  const std::string local = local_data_folder(system);

  state.settings = load_settings(roaming_data_folder(system), &state.settings_rejected);
  state.store = store_load(local);
  if (auto made = create_main_window(state, loop); !made.ok()) return make_error(made.error());
  // Clean-ups of the profile's owner only: the self-test (writes off) runs beside a browser whose
  // installs, queue and imports these would take from under it.
  const bool owner = profile_writes_enabled();
  if (owner) {
    extensions_startup_housekeeping(local);
    // Copies of other browsers' databases left by an import that never finished.
    import::remove_import_temp_leftovers(local);
    // The work file and the executable's copy of an update install that was killed.
    remove_update_leftovers(InstallPaths{local + "/updates", system.executable_path()});
  }

  // The engine creates its data folder itself; the browser's folder gets owner-only access first.
  (void)create_data_folder(local);
  state.browser_args = browser_arguments(state.settings);
  auto context = state.platform->create_web_context({join_path(local, "WebView"), state.browser_args, true});
  if (!context.ok()) return make_error(context.error());
  state.web_context = std::move(context.value());
  if (auto made = create_ui_web_view(state, loop); !made.ok()) return make_error(made.error());

  // The queue stays on disk until its installs have ended.
  if (owner) state.queued_installs = read_install_queue(local);
  state.update_state = nlohmann::json{{"status", is_packaged_app(system) ? "store" : "idle"}};
  merge_saved_downloads(state);
  state.installed_extensions = list_installed_extensions(local);
  for (const InstalledExtension& extension : state.installed_extensions) {
    load_extension_into_profile(state, extension.slug, extension.path);
  }
  refresh_newtab_pages(state);
  const std::optional<Session> session = load_session(local, &state.session_rejected);
  if (auto made = open_startup_tabs(state, session, std::move(startup_urls)); !made.ok()) {
    return make_error(made.error());
  }
  // The engine's first load waits for the GL driver, and the process of the first load starts
  // first: the page the user asked for goes before the interface, whose own process starts a
  // moment later and still paints as soon as when it went first.
  state.ui_view->navigate(std::string(kUiPageUrl));
  layout_web_views(state);
  // A page of the first tab has the keyboard from the start (the UI page's "ready" puts it in
  // the address field instead on the new-tab page).
  if (Tab* tab = active_tab(state); tab && !is_newtab_url(tab->url)) tab->view->focus();
  return state;
}

}  // namespace kv
