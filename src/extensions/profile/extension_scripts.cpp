/*
 * Presents byte arrays linked into the program as text views, without copying them. The length
 * comes from the separate size symbol, so no terminating zero is needed, and the views stay valid
 * while the program runs.
 */
#include "extensions/profile/extension_scripts.h"

#include <cstddef>

namespace kv::pages::blob {
extern const unsigned char extension_background_prelude_js[];
extern const std::size_t extension_background_prelude_js_size;
extern const unsigned char extension_page_shim_js[];
extern const std::size_t extension_page_shim_js_size;
}  // namespace kv::pages::blob

namespace kv {

std::string_view background_worker_prelude() {
  return {reinterpret_cast<const char*>(pages::blob::extension_background_prelude_js),
          pages::blob::extension_background_prelude_js_size};
}

std::string_view extension_page_shim() {
  return {reinterpret_cast<const char*>(pages::blob::extension_page_shim_js), pages::blob::extension_page_shim_js_size};
}

}  // namespace kv
