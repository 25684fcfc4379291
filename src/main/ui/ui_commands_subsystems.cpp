// The UI page's commands whose work belongs to other subsystems: find in page, site
// information, the self-update, the import and the extensions. Each reads its members and hands
// them on; the subsystem decides the rest.
#include <string>

#include "main/import/import_events.h"
#include "main/siteinfo/site_info_events.h"
#include "main/tabs/find_and_snapshot.h"
#include "main/extensions/extension_events.h"
#include "main/ui/json_access.h"
#include "main/tabs/layout.h"
#include "main/ui/ui_channel.h"
#include "main/ui/ui_commands_handlers.h"
#include "main/update/update_events.h"

namespace kv::ui_commands {

namespace {

// A number member, 0 when missing or of another type.
double member_number(const Message& message, std::string_view name) {
  // Integers and decimals both count as numbers, so "top": 84 gives 84.0, while "84" as a string
  // gives 0.0. The type test has to come before get, which throws on a string.
  const auto it = message.find(name);
  return it != message.end() && it->is_number() ? it->get<double>() : 0.0;
}

}  // namespace

// A message without "back", or with a value that is not a boolean, searches with the flag false.
void find(AppState& state, const Message& message) {
  find_in_page(state, json_member_string(message, "q"), member_flag(message, "back"));
}

void find_close(AppState& state, const Message&) { close_find_in_page(state); }

void site_info(AppState& state, const Message& message) {
  request_site_info(state, json_member_string(message, "url"));
}

// Unlike the timer's tick, this does not look at the auto_update setting. A check already running
// or a packaged app still makes start_update_check return at once, with no state pushed.
void update_check(AppState& state, const Message&) { start_update_check(state, /*manual=*/true); }

// The same call the check result makes by itself when auto_update is on and the program can
// replace itself in place.
void update_install(AppState& state, const Message&) { start_update_install(state); }

void update_download(AppState& state, const Message&) { open_update_download_page(state); }

void import_sources(AppState& state, const Message&) { start_import_source_scan(state); }

// The flags are positional: bookmarks, history, downloads. Each one must be a true boolean in the
// message to count, so a message with only "bookmarks": true passes {true, false, false}.
void import(AppState& state, const Message& message) {
  start_import(state, json_member_string(message, "id"),
               ImportChoice{member_flag(message, "bookmarks"), member_flag(message, "history"),
                            member_flag(message, "downloads")});
}

void ext_catalog(AppState& state, const Message&) { fetch_extension_catalog(state); }

void ext_install(AppState& state, const Message& message) {
  request_extension_install(state, json_member_string(message, "slug"));
}

void ext_remove(AppState& state, const Message& message) {
  uninstall_extension(state, json_member_string(message, "slug"));
}

void ext_open(AppState& state, const Message& message) {
  show_extension_page(state, json_member_string(message, "slug"), json_member_string(message, "url"),
                      member_number(message, "top"));
}

void ext_close(AppState& state, const Message&) {
  close_extension_page(state);
  // The layout runs after the close, so that it works from the state the close leaves behind.
  layout_web_views(state);
}

// The slug is looked up from the address rather than read from the message. An address that yields
// no slug is dropped without an answer to the page.
void ext_popout(AppState& state, const Message& message) {
  const std::string url = json_member_string(message, "url");
  if (const auto slug = extension_slug_for_url(state, url)) {
    send_to_ui(state, ui_ext_popout_message(*slug, url));
  }
}

// Only tells the page to close the popout, and only while a panel slug is set; this handler
// changes no state itself.
void ext_popout_close(AppState& state, const Message&) {
  if (state.extension_panel_slug) send_to_ui(state, ui_ext_popout_close_message());
}

}  // namespace kv::ui_commands
