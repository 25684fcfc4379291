/*
 * Builds and recognises the program's own addresses by plain text comparison; only the host lookup
 * parses.
 */
#include "main/app/internal_urls.h"

#include "base/url/url.h"

namespace kv {

namespace {

// Must stay equal to what newtab_page_url() builds, or is_newtab_url stops recognising that page.
constexpr std::string_view kNewtabPage = "https://korvel.localhost/newtab.html";

}  // namespace

std::string host_without_www(std::string_view url) {
  const auto parsed = url::parse(url);
  if (!parsed || !parsed->has_host()) return {};
  const std::string host = parsed->hostname();
  std::string_view rest = host;
  while (rest.substr(0, 4) == "www.") rest.remove_prefix(4);
  return std::string(rest);
}

std::string newtab_page_url() { return std::string(kInternalOrigin) + "/newtab.html"; }

bool is_internal_origin_url(std::string_view url) { return url.substr(0, kInternalOrigin.size()) == kInternalOrigin; }

bool is_newtab_url(std::string_view url) { return url.substr(0, kNewtabPage.size()) == kNewtabPage; }

}  // namespace kv
