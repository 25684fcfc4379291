// The search and suggestion service this build talks to: an https origin without a trailing
// "/", fixed when the program is built. Callers pass it on as a value so tests can use a
// server of their own.
#pragma once

#include <string_view>

namespace kv {

std::string_view default_search_origin();

}  // namespace kv
