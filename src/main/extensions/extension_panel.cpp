// The extension side panel: a web view of the extension's pages at the right of the window,
// framed by the UI page's drawer. Its pages may ask only to show another page of the extension,
// to close the panel or to open a web address in a tab; every other message is dropped, and it
// never navigates away from the extension.
#include <algorithm>

#include "extensions/panel/panel_rules.h"
#include "extensions/profile/extension_scripts.h"
#include "main/app/window_theme.h"
#include "main/extensions/extension_events.h"
#include "main/tabs/layout.h"
#include "main/ui/ui_channel.h"

namespace kv {

namespace {

// The handlers capture copies of the proxy and the prefix and never touch AppState. What they
// decide to act on is posted as an event, so the loop thread does the work later.
platform::WebViewHandlers panel_handlers(const EventProxy& proxy, const std::string& prefix) {
  platform::WebViewHandlers handlers;
  handlers.on_message = [proxy, prefix](const std::string& source_url, const std::string& body) {
    // A message that panel_message_command turns down gives no command, so nothing is posted for
    // it.
    if (auto command = panel_message_command(prefix, source_url, body)) (void)proxy.post(UiMessage{std::move(*command)});
  };
  handlers.on_new_window = [proxy](const std::string& url) {
    if (starts_with_web_scheme(url)) (void)proxy.post(OpenInNewTab{url});
  };
  handlers.on_navigation_starting = [proxy, prefix](const std::string& url) {
    switch (panel_navigation(prefix, url)) {
      case PanelNavigation::kAllow:
        return true;
      // Both halves are needed: the post shows the address in a tab, and returning false keeps the
      // panel on its current page.
      case PanelNavigation::kOpenInTab:
        (void)proxy.post(OpenInNewTab{url});
        return false;
      case PanelNavigation::kCancel:
        return false;
    }
    // Reached only for a value outside the enumerators; the navigation is then refused.
    return false;
  };
  return handlers;
}

// The pointer leads into state.installed_extensions and is null when the slug is not there. Use it
// at once: a finished install or removal assigns a new list, which leaves it dangling.
const InstalledExtension* installed_extension(const AppState& state, const std::string& slug) {
  const auto it = std::find_if(state.installed_extensions.begin(), state.installed_extensions.end(),
                               [&](const InstalledExtension& e) { return e.slug == slug; });
  return it == state.installed_extensions.end() ? nullptr : &*it;
}

void open_extension_page(AppState& state, const std::string& slug, const std::string& url, double top) {
  const auto loaded = state.loaded_extensions.find(slug);
  if (loaded == state.loaded_extensions.end() || !state.window || !state.web_context) return;
  // The old view is destroyed before the new one is created, so two panels never exist together.
  state.extension_panel.reset();
  state.extension_panel_top = top;
  platform::WebViewOptions options;
  options.initial_url = url;
  options.background = web_view_background(state.settings);
  options.color_scheme = theme_preference(state.settings);
  options.startup_script = std::string(extension_page_shim());
  options.message_world = platform::MessageWorld::Page;
  // The prefix comes from the id the profile gave this extension, which ties the handlers to that
  // one extension.
  options.handlers = panel_handlers(state.proxy, extension_origin_prefix(loaded->second));
  auto view = state.platform->create_web_view(*state.window, *state.web_context, std::move(options));
  if (!view) {
    send_to_ui(state, ui_toast_message("extensions.failed"));
  } else {
    // layout_web_views gets nothing but the state, so the view has to be stored there before it
    // can be placed and focused.
    state.extension_panel = std::move(view.value());
    state.extension_panel_slug = slug;
    layout_web_views(state);
    state.extension_panel->focus();
  }
  push_extensions_state(state);
}

}  // namespace

std::optional<std::string> extension_slug_for_url(const AppState& state, const std::string& url) {
  return extension_slug_for_loaded_url(state.loaded_extensions, url);
}

void show_extension_page(AppState& state, const std::string& slug, const std::string& url, double top) {
  if (!url.empty()) {
    // An address of no loaded extension gives an empty optional, which equals no slug. With slug
    // "a", a page of extension "b" is therefore ignored too.
    if (extension_slug_for_url(state, url) == slug) open_extension_page(state, slug, url, top);
    return;
  }
  const auto loaded = state.loaded_extensions.find(slug);
  const InstalledExtension* extension = installed_extension(state, slug);
  // The popup address needs both parts: the id from the loaded map and the popup path from the
  // installed entry.
  if (loaded == state.loaded_extensions.end() || !extension || !extension->popup) return;
  open_extension_page(state, slug, extension_popup_url(loaded->second, *extension->popup), top);
}

void close_extension_page(AppState& state) {
  // Cleared even when no view exists, so the pushed state names no open panel.
  state.extension_panel_slug.reset();
  if (state.extension_panel) {
    state.extension_panel->set_visible(false);
    state.extension_panel.reset();
  }
  push_extensions_state(state);
}

}  // namespace kv
