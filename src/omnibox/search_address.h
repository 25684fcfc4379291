// The search service's address for a query, carrying the user's region, safe-search level,
// theme and interface language. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "omnibox/search_origin.h"
#include "store/settings.h"

namespace kv {

// Every byte but ASCII letters, digits and "-._~" as "%" and two upper-case hex digits; a space
// becomes "%20".
std::string percent_encode_query_component(std::string_view text);

// "<origin>/?q=…&kl=…&kp=…&ia=web" plus the theme ("kae") and language ("kad") parameters.
// The query is trimmed of white space first. Never fails.
std::string search_url_for_query(std::string_view query, const Settings& settings,
                                 std::string_view search_origin = default_search_origin());

}  // namespace kv
