// Stand-in until the site information panel lands: the result is dropped.
#include "main/background_results.h"

namespace kv {

void handle_site_info_ready(AppState&, SiteInfoReady) {}
void request_site_info(AppState&, const std::string&) {}

}  // namespace kv
