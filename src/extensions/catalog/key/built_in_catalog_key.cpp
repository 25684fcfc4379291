// The catalog key of this build, from the build setting KV_CATALOG_KEY.
#include "extensions/catalog/catalog_key.h"

namespace kv {

std::string_view built_in_catalog_key() { return KV_CATALOG_KEY; }

}  // namespace kv
