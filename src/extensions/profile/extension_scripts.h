// The scripts the browser puts into extensions: the prelude of the background worker wrapper and
// the shim of pages shown in the side panel. Their sources are src/extensions/scripts/*.js.
#pragma once

#include <string_view>

namespace kv {

std::string_view background_worker_prelude();
std::string_view extension_page_shim();

}  // namespace kv
