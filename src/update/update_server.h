// The base address of the update server, which also serves the extension catalog: the
// environment variable KORVEL_UPDATE_URL when it is set, valid UTF-8 and not empty, else the
// built-in origin (the build setting KV_UPDATE_ORIGIN, an https origin), without trailing "/".
// Any thread (reads the environment).
//
//   update_base_url() + "/api/update/linux/x86_64/0.1.5"
//   update_base_url() + "/api/extensions"
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv {

std::string update_base_url();

// The rule behind update_base_url, for a given variable value (none when unset).
std::string update_base_url_from(std::optional<std::string_view> variable);

// The built-in origin of this build.
std::string_view built_in_update_origin();

// base + "/api/update/" + system + "/" + architecture + "/" + program version.
std::string update_check_url();

}  // namespace kv
