// Room ui: the browser UI page's channel and state, its commands, the named browser actions and
// the settings patches the pages send.
//
// The channel between the host and the browser UI page (chrome.html in the UI web view): the
// three filters on the UI web view (messages, navigations, new windows), the delivery of host
// messages into the page, and the small host-to-page messages of fixed shape. Everything here
// lives on the event-loop thread, which owns AppState.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "main/app/app_state.h"
#include "main/loop/event_proxy.h"

namespace kv {

// The longest page message accepted, in bytes.
inline constexpr std::size_t kMaxUiMessageBytes = 1'999'999;

// True when `url` is the internal origin itself or a path on it: exactly
// "https://korvel.localhost" or that text followed by "/". Unlike the plain prefix test, a host
// that merely starts with the internal host name does not pass.
bool is_on_internal_origin(std::string_view url);

// The UI web view's message callback: posts the body unchanged as UiMessage when it comes from
// a document on the internal origin and is at most kMaxUiMessageBytes long; drops it otherwise,
// and when the loop has ended.
void ui_ipc_handler(const EventProxy& proxy, const std::string& source_url, const std::string& body);

// The UI web view's navigation callback: true (allow) only for the internal origin.
bool ui_navigation_filter(const std::string& url);

// The UI web view's new-window callback: no window or tab ever opens from the UI page.
void deny_new_window(const std::string& url);

// Runs "window.kv&&kv.recv(<message>)" in the UI web view once the page has said "ready";
// before that the message is dropped, never queued. Does not wait for the script.
void send_to_ui(AppState& app, const nlohmann::json& message);

// The same for a message already written as compact JSON text.
void send_json_text_to_ui(AppState& app, std::string_view json_text);

// Sends the whole state (ui_state_text) to the page.
void push_state(AppState& app);

// Host-to-page messages of fixed shape. Keys are sorted, as in every message built here.
nlohmann::json ui_action_message(std::string_view action);      // {"a","t":"action"}
nlohmann::json ui_toast_message(std::string_view key);          // {"key","t":"toast"}
nlohmann::json ui_onboarding_message();                         // {"t":"onboarding"}
nlohmann::json ui_history_changed_message();                    // {"t":"historyChanged"}
nlohmann::json ui_import_busy_message();                        // {"t":"importBusy"}
nlohmann::json ui_ext_popout_close_message();                   // {"t":"extPopoutClose"}
nlohmann::json ui_ext_popout_message(std::string_view slug, std::string_view url);
// "src" a data URL or empty; "width" in logical pixels, written as a floating-point number
// (null when not finite).
nlohmann::json ui_snapshot_message(std::string_view src, double width);
nlohmann::json ui_found_message(bool found, uint32_t total);
nlohmann::json ui_update_progress_message(uint64_t received, uint64_t total);

}  // namespace kv
