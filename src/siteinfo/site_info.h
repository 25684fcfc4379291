// The site panel's request: the site-information object for an address the page shows, and the
// worker that builds it and hands it back to the event loop.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "siteinfo/site_certificate_info.h"

namespace kv::siteinfo {

// The object for `url` (as received), keys in byte order:
//   not a URL:                   {"error": the parser's reason, "url"}
//   not https:                   {"host", "url"} (no connection is made)
//   https, the probe failed:     {"error", "host", "url"}
//   https, the probe succeeded:  every certificate member, "host", "url"
// "host" is the URL's host as parsed (lower-case, ASCII form, an IPv6 address in brackets);
// the port is the URL's explicit one, else 443.
nlohmann::json site_info_object(const std::string& url, const ProbeOptions& options = {});

// Hands the object to the event loop; false when the loop is gone.
using SiteInfoSink = std::function<bool(nlohmann::json)>;

// Worker thread body: builds the object and hands it to `sink` exactly once.
void site_info_thread(SiteInfoSink sink, std::string url, ProbeOptions options = {});

}  // namespace kv::siteinfo
