#include "main/ui/ui_channel.h"

#include <cmath>
#include <utility>

#include "main/app/internal_urls.h"
#include "main/ui/json_access.h"
#include "main/ui/ui_state.h"

namespace kv {
namespace {

// The page's single entry point; the guard makes a call before the page defined it do nothing.
constexpr std::string_view kRecvPrefix = "window.kv&&kv.recv(";

nlohmann::json tagged(std::string_view tag) { return nlohmann::json{{"t", tag}}; }

nlohmann::json finite_or_null(double value) {
  return std::isfinite(value) ? nlohmann::json(value) : nlohmann::json(nullptr);
}

}  // namespace

bool is_on_internal_origin(std::string_view url) {
  if (!url.starts_with(kInternalOrigin)) return false;
  std::string_view rest = url.substr(kInternalOrigin.size());
  return rest.empty() || rest.front() == '/';
}

void ui_ipc_handler(const EventProxy& proxy, const std::string& source_url, const std::string& body) {
  if (!is_on_internal_origin(source_url) || body.size() > kMaxUiMessageBytes) return;
  // A post after the loop has ended hands the event back; it is dropped here.
  (void)proxy.post(UiMessage{body});
}

bool ui_navigation_filter(const std::string& url) { return is_on_internal_origin(url); }

void deny_new_window(const std::string& /*url*/) {
  // Nothing to do: the platform denies every new-window request; the UI page opens pages
  // through its own messages instead.
}

void send_to_ui(AppState& app, const nlohmann::json& message) {
  if (!app.ui_ready || app.ui_view == nullptr) return;
  send_json_text_to_ui(app, json_compact_text(message));
}

void send_json_text_to_ui(AppState& app, std::string_view json_text) {
  if (!app.ui_ready || app.ui_view == nullptr) return;
  std::string script;
  script.reserve(kRecvPrefix.size() + json_text.size() + 1);
  script += kRecvPrefix;
  script += json_text;
  script += ')';
  app.ui_view->run_script(script);
}

void push_state(AppState& app) {
  // The state would be dropped before "ready"; not building it then changes nothing the page
  // or the host can see.
  if (!app.ui_ready || app.ui_view == nullptr) return;
  // Written straight into the script, so the large text is not copied once more.
  std::string script(kRecvPrefix);
  append_ui_state_text(script, app);
  script += ')';
  app.ui_view->run_script(script);
}

nlohmann::json ui_action_message(std::string_view action) {
  return {{"a", action}, {"t", "action"}};
}

nlohmann::json ui_toast_message(std::string_view key) { return {{"key", key}, {"t", "toast"}}; }

nlohmann::json ui_onboarding_message() { return tagged("onboarding"); }

nlohmann::json ui_history_changed_message() { return tagged("historyChanged"); }

nlohmann::json ui_import_busy_message() { return tagged("importBusy"); }

nlohmann::json ui_ext_popout_close_message() { return tagged("extPopoutClose"); }

nlohmann::json ui_ext_popout_message(std::string_view slug, std::string_view url) {
  return {{"slug", slug}, {"t", "extPopout"}, {"url", url}};
}

nlohmann::json ui_snapshot_message(std::string_view src, double width) {
  return {{"src", src}, {"t", "snapshot"}, {"width", finite_or_null(width)}};
}

nlohmann::json ui_found_message(bool found, uint32_t total) {
  return {{"found", found}, {"t", "found"}, {"total", total}};
}

nlohmann::json ui_update_progress_message(uint64_t received, uint64_t total) {
  return {{"received", received}, {"t", "updateProgress"}, {"total", total}};
}

}  // namespace kv
