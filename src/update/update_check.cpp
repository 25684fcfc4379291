/*
 * Fetches the release document and turns status and body into a release, no release or an error.
 * check_for_update makes the request and passes a 200 body to evaluate_release_body, which parses
 * it, compares versions and then verifies the signature.
 */
#include "update/update_check.h"

#include "update/http_agent.h"
#include "update/release_signature.h"
#include "update/version.h"

namespace kv {

Result<std::optional<Release>> evaluate_release_body(std::string_view body, std::string_view current) {
  Result<Release> release = release_manifest_from_json(body);
  if (!release) return make_error(release.error());
  if (!version_is_newer(release->version, current)) return std::optional<Release>();
  // Needs the parsed fields, since the signed text is built from them; a newer release is returned
  // only after this passes.
  Result<void> genuine = verify_update_signature(*release);
  if (!genuine) return make_error(genuine.error());
  return std::optional<Release>(std::move(*release));
}

Result<std::optional<Release>> check_for_update(const std::string& check_url, std::string_view current) {
  HttpAgent agent = build_http_agent(kUpdateCheckTimeLimit);
  Result<HttpResponse> response = agent.get(check_url, kReleaseMaxBytes);
  if (!response) return make_error(response.error());
  const long status = response->status();
  if (status == 200) return evaluate_release_body(response->body, current);
  if (status == 204 || status == 404) return std::optional<Release>();
  return make_error("HTTP " + std::to_string(status));
}

}  // namespace kv
