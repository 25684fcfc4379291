// Installed extensions in the web view profile: loading (after wrapping the background worker),
// uninstalling ("extRemove"), and applying the profile's answers. Every accepted removal ends in
// exactly one ExtensionRemoved, whether or not the profile could remove the extension.
#include <algorithm>

#include "extensions/folder/extension_scan.h"
#include "extensions/folder/housekeeping.h"
#include "extensions/profile/background_wrapper.h"
#include "main/app/data_folders.h"
#include "main/extensions/extension_events.h"

namespace kv {

namespace {

constexpr const char* kNoEngineSupport = "browser extensions are not supported by this engine";

void post_loaded(const EventProxy& proxy, const std::string& slug, Result<std::string> id) {
  (void)proxy.post(ExtensionLoaded{slug, std::move(id)});
}

void post_removed(const EventProxy& proxy, const std::string& slug) { (void)proxy.post(ExtensionRemoved{slug}); }

// Finds the extension by id in the profile's list and removes it. The context outlives every
// completion: both belong to the loop, which runs completions only while AppState lives.
void remove_from_profile(platform::WebContext& context, EventProxy proxy, std::string slug, std::string id) {
  context.list_extensions([&context, proxy, slug, id](Result<std::vector<platform::BrowserExtension>> list) {
    if (!list) return post_removed(proxy, slug);
    const auto it = std::find_if(list->begin(), list->end(),
                                 [&](const platform::BrowserExtension& e) { return e.id == id; });
    if (it == list->end()) return post_removed(proxy, slug);
    context.remove_extension(id, [proxy, slug](Result<void>) { post_removed(proxy, slug); });
  });
}

}  // namespace

void load_extension_into_profile(AppState& state, const std::string& slug, const std::string& folder) {
  // An engine that cannot run extensions gets no rewritten files either.
  if (!state.web_context || !state.web_context->extensions_supported()) {
    return post_loaded(state.proxy, slug, make_error(kNoEngineSupport));
  }
  (void)wrap_background_worker(folder);
  state.web_context->add_extension(folder, [proxy = state.proxy, slug](Result<platform::BrowserExtension> added) {
    if (!added) return post_loaded(proxy, slug, make_error(added.error()));
    if (added->id.empty()) return post_loaded(proxy, slug, make_error("not loaded"));
    post_loaded(proxy, slug, added->id);
  });
}

void uninstall_extension(AppState& state, const std::string& slug) {
  const bool installed = std::any_of(state.installed_extensions.begin(), state.installed_extensions.end(),
                                     [&](const InstalledExtension& e) { return e.slug == slug; });
  if (!installed || !state.busy_extensions.insert(slug).second) return;
  if (state.extension_panel_slug == slug) close_extension_page(state);
  push_extensions_state(state);
  const auto loaded = state.loaded_extensions.find(slug);
  if (loaded == state.loaded_extensions.end() || !state.web_context) return post_removed(state.proxy, slug);
  remove_from_profile(*state.web_context, state.proxy, slug, loaded->second);
}

void handle_extension_loaded(AppState& state, ExtensionLoaded event) {
  if (event.id) {
    state.loaded_extensions[event.slug] = *event.id;
  } else {
    state.loaded_extensions.erase(event.slug);
  }
  push_extensions_state(state);
}

void handle_extension_removed(AppState& state, ExtensionRemoved event) {
  const ExtensionsFolder folder = extensions_folder(local_data_folder(state.platform->system()));
  remove_extension_folders(folder, event.slug);
  state.loaded_extensions.erase(event.slug);
  state.staged_extensions.erase(event.slug);
  state.busy_extensions.erase(event.slug);
  state.installed_extensions = list_installed_extensions(folder);
  push_extensions_state(state);
}

}  // namespace kv
