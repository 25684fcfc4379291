// Room siteinfo: the site-information panel's glue between AppState and the siteinfo module.
//
// The site-information panel's side of the host: the "siteInfo" request probes the site's
// certificate on a worker, and its answer goes to the UI page. Lives on the event-loop thread.
#pragma once

#include <string>

#include "main/app/app_state.h"
#include "main/loop/event_proxy.h"

namespace kv {

// "siteInfo": probes the site's certificate on a worker; the answer arrives as SiteInfoReady.
void request_site_info(AppState& state, const std::string& url);
void handle_site_info_ready(AppState& state, SiteInfoReady event);

}  // namespace kv
