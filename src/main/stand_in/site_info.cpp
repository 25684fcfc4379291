// Stand-in until the site information panel lands: the result is dropped.
#include "main/siteinfo/site_info_events.h"

namespace kv {

void handle_site_info_ready(AppState&, SiteInfoReady) {}
void request_site_info(AppState&, const std::string&) {}

}  // namespace kv
