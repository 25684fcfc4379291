// The parser's working form of an address: one field per component, before it is packed into a Url.
// Internal to src/base/url.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/url/url.h"

namespace kv::url {

struct UrlRecord {
  std::string scheme;
  std::string username;
  std::string password;
  std::optional<std::string> host;  // serialised: a domain, "[v6]", dotted IPv4, an opaque host or ""
  std::optional<uint16_t> port;
  // An opaque path as is, or a list path as its serialisation: "/" before every segment ("" = no segment).
  std::string path;
  bool opaque_path = false;
  std::optional<std::string> query;
  std::optional<std::string> fragment;
};

// The components of an existing Url as views into its serialisation (the base of a relative parse).
struct UrlView {
  std::string_view scheme;
  std::string_view username;
  std::string_view password;
  std::optional<std::string_view> host;
  std::optional<uint16_t> port;
  std::string_view path;
  bool opaque_path = false;
  std::optional<std::string_view> query;
};

// Converts between the record and the packed Url.
class UrlBuilder {
 public:
  // Packs the components into a Url, serialising the address.
  static Url build(const UrlRecord& record);
  // Views of a Url's components, valid while the Url lives.
  static UrlView split(const Url& url);
};

// The default port of a special scheme; nullopt for others (and for file).
std::optional<uint16_t> default_port(std::string_view scheme);
// True for ftp, file, http, https, ws, wss.
bool is_special_scheme(std::string_view scheme);

}  // namespace kv::url
