#include "update/download_policy.h"

#include "base/url/url.h"

namespace kv {

Result<void> check_download_address(const std::string& url) {
  const std::optional<url::Url> parsed = url::parse(url);
  if (!parsed) return make_error("invalid URL");
  if (parsed->scheme() == "https") return {};
  const std::string host = parsed->hostname();
  if (parsed->scheme() == "http" && (host == "localhost" || host == "127.0.0.1")) return {};
  return make_error("insecure download");
}

}  // namespace kv
