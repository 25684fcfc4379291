/*
 * Runs each probe on its own detached thread, whose sink holds a copy of the event proxy and no
 * reference to AppState. The JSON answer returns as a SiteInfoReady event, which is tagged and
 * sent to the UI page.
 */
#include "main/siteinfo/site_info_events.h"

#include <system_error>
#include <thread>
#include <utility>

#include "main/ui/ui_channel.h"
#include "siteinfo/site_info.h"

namespace kv {

void request_site_info(AppState& state, const std::string& url) {
  siteinfo::SiteInfoSink sink = [proxy = state.proxy](nlohmann::json info) {
    return !proxy.post(SiteInfoReady{std::move(info)}).has_value();
  };
  try {
    std::thread(siteinfo::site_info_thread, std::move(sink), url, siteinfo::ProbeOptions{}).detach();
  } catch (const std::system_error& error) {
    // No worker: answer at once, so the panel does not wait for ever.
    handle_site_info_ready(state, SiteInfoReady{{{"error", error.code().message()}, {"url", url}}});
  }
}

void handle_site_info_ready(AppState& state, SiteInfoReady event) {
  event.info["t"] = "siteInfo";
  send_to_ui(state, event.info);
}

}  // namespace kv
