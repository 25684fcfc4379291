/*
 * Checks the length first, then compares each character with fixed ranges; upper-case letters and
 * dots fail.
 */
#include "extensions/slug.h"

#include <algorithm>

namespace kv {

bool is_valid_slug(std::string_view text) {
  if (text.empty() || text.size() > kMaxSlugLength) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

}  // namespace kv
