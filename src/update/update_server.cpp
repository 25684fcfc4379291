/*
 * Chooses the update server's base address from the environment or the built-in origin, and builds
 * the check address from it with this build's system, architecture and version.
 */
#include "update/update_server.h"

#include <cstdlib>

#include "base/text/utf8.h"
#include "update/build_constants.h"

namespace kv {

std::string_view built_in_update_origin() { return KV_UPDATE_ORIGIN; }

std::string update_base_url_from(std::optional<std::string_view> variable) {
  std::string base(variable && !variable->empty() && text::is_valid_utf8(*variable) ? *variable
                                                                              : built_in_update_origin());
  while (!base.empty() && base.back() == '/') base.pop_back();
  // With no slash left at the end, callers can append a path that starts with one.
  return base;
}

std::string update_base_url() {
  const char* value = std::getenv("KORVEL_UPDATE_URL");
  // getenv gives null for an unset variable, and a string_view must not be made from null.
  return update_base_url_from(value ? std::optional<std::string_view>(value) : std::nullopt);
}

std::string update_check_url() {
  return update_base_url() + "/api/update/" + std::string(kSystemName) + "/" + std::string(kArchitecture) + "/" +
         std::string(kProgramVersion);
}

}  // namespace kv
