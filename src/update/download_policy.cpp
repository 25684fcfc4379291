/*
 * Decides by scheme and host alone whether an address may be downloaded from; a text is parsed
 * first, then held to the same rule.
 */
#include "update/download_policy.h"

#include "base/url/url.h"

namespace kv {

Result<void> check_download_url(const url::Url& url) {
  if (url.scheme() == "https") return {};
  const std::string host = url.hostname();
  if (url.scheme() == "http" && (host == "localhost" || host == "127.0.0.1")) return {};
  return make_error("insecure download");
}

Result<void> check_download_address(const std::string& url) {
  const std::optional<url::Url> parsed = url::parse(url);
  if (!parsed) return make_error("invalid URL");
  return check_download_url(*parsed);
}

}  // namespace kv
