#include "siteinfo/site_info.h"

#include <utility>

#include "base/text/utf8.h"
#include "base/url/url.h"

namespace kv::siteinfo {

nlohmann::json site_info_object(const std::string& url, const ProbeOptions& options) {
  nlohmann::json object = nlohmann::json::object();
  // The page's text came as JSON, so it is UTF-8; system texts follow the locale and might not be.
  const auto error_object = [&](const std::string& error) {
    object["error"] = text::to_valid_utf8(error);
    object["url"] = url;
    return object;
  };
  const Result<url::Url> parsed = url::parse_with_reason(url);
  if (!parsed) return error_object(parsed.error());
  const std::string host = parsed->hostname();
  if (parsed->scheme() != "https") {
    object["host"] = host;
    object["url"] = url;
    return object;
  }
  const uint16_t port = parsed->port_number().value_or(443);
  Result<SiteCertificateInfo> info = fetch_site_certificate_info(host, port, options);
  object["host"] = host;
  if (!info) return error_object(info.error());
  object.update(site_certificate_info_json(*info));
  object["url"] = url;
  return object;
}

void site_info_thread(SiteInfoSink sink, std::string url, ProbeOptions options) {
  // A false return means the loop has ended; the thread simply finishes.
  (void)sink(site_info_object(url, options));
}

}  // namespace kv::siteinfo
