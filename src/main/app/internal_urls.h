// The program's own origin and the small address tests every part shares. Pure; any thread.
#pragma once

#include <string>
#include <string_view>

namespace kv {

// The origin the embedded pages are served on, in every address the program handles.
inline constexpr std::string_view kInternalOrigin = "https://korvel.localhost";

// The host of `url` as the parser serialises it, without leading "www." labels; empty when
// `url` is not an absolute address or has no host.
std::string host_without_www(std::string_view url);

// "https://korvel.localhost/newtab.html".
std::string newtab_page_url();

// Plain byte-prefix tests, no parsing: the internal origin, and the new-tab page (a query or
// fragment after it still counts).
bool is_internal_origin_url(std::string_view url);
bool is_newtab_url(std::string_view url);

}  // namespace kv
