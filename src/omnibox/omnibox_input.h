// Turns text typed into the address bar into the address a tab loads: the new-tab page, the
// text itself when it names a scheme, an http address upgraded to https, an address made from
// a bare host name, or a search. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "omnibox/search_origin.h"
#include "store/settings.h"

namespace kv {

// The address to load for `input`, or nullopt when it is blank. Never fails: text that is
// neither an address nor a recognisable host becomes a search on `search_origin`.
std::optional<std::string> resolve_omnibox_input(std::string_view input, const Settings& settings,
                                                 std::string_view search_origin = default_search_origin());

// Whether the host of an address-like text (already lower-cased by the caller) is local:
// localhost, the .localhost/.local/.test names, or a private or loopback IPv4 address. Such
// hosts are never upgraded to https.
bool is_local_host(std::string_view lowered);

// Exactly four "."-separated decimal parts 0-255, each of one to three digits, no leading zero.
bool is_dotted_decimal_ipv4(std::string_view host);

}  // namespace kv
