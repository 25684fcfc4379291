#include "omnibox/search_origin.h"

#ifndef KV_SEARCH_ORIGIN
#error "KV_SEARCH_ORIGIN must name the search service's origin"
#endif

namespace kv {

std::string_view default_search_origin() { return KV_SEARCH_ORIGIN; }

}  // namespace kv
