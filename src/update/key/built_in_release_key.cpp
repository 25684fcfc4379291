// The release key this build trusts, from the build setting KV_UPDATE_RELEASE_KEY.
#include "update/release_key.h"

namespace kv {

std::string_view built_in_release_key() { return KV_UPDATE_RELEASE_KEY; }

}  // namespace kv
