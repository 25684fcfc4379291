// Downloads of the real backend: every download an engine context starts for one of our views
// gets a process-unique key, asks the view's handler for its path and reports its end.
#pragma once

#include <webkit2/webkit2.h>

namespace kv::platform::gtk {

// Hooks the context's "download-started"; called once per engine context.
void connect_download_tracking(WebKitWebContext* context);

}  // namespace kv::platform::gtk
