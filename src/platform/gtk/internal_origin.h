// The internal origin at the engine's boundary. Callers use "https://korvel.localhost"; the
// engine cannot serve an https origin from memory, so the backend loads it through its own
// scheme as "korvel://korvel.localhost" and translates every address it hands in or out.
#pragma once

#include <string>
#include <string_view>

namespace kv::platform::gtk {

inline constexpr std::string_view kInternalOrigin = "https://korvel.localhost";
inline constexpr std::string_view kEngineOrigin = "korvel://korvel.localhost";
inline constexpr const char* kEngineScheme = "korvel";

// True when `url` is on the internal origin as callers write it ("https://korvel.localhost"
// followed by nothing or by a path, query or fragment).
bool is_internal_url(std::string_view url);
// True when `url` is on the engine-side origin ("korvel://korvel.localhost...").
bool is_engine_internal_url(std::string_view url);
// True when `url` uses the private scheme at all, whatever its host.
bool has_engine_scheme(std::string_view url);

// Caller form to engine form; any other address is returned unchanged.
std::string to_engine_url(std::string_view url);
// Engine form to caller form; any other address is returned unchanged. An empty path becomes
// "/", as an https address always has one.
std::string from_engine_url(std::string_view url);

}  // namespace kv::platform::gtk
