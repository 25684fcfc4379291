#include "omnibox/search_origin.h"

#ifndef KV_SEARCH_ORIGIN
#error "KV_SEARCH_ORIGIN must name the search service's origin"
#endif

namespace kv {

std::string_view default_search_origin() {
  // The build setting may be written with a trailing "/"; paths are appended with their own.
  static const std::string_view origin = [] {
    std::string_view text = KV_SEARCH_ORIGIN;
    while (text.ends_with('/')) text.remove_suffix(1);
    return text;
  }();
  return origin;
}

}  // namespace kv
