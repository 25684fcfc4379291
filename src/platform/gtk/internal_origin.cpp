/*
 * Tells whether an address lies on the internal origin and swaps one spelling of that origin for
 * the other, keeping whatever followed it and copying addresses from elsewhere unchanged.
 */
#include "platform/gtk/internal_origin.h"

namespace kv::platform::gtk {
namespace {

// `url` starts with `origin` and the origin ends there: the next character (if any) starts
// the path, query or fragment, so "https://korvel.localhost.evil/" does not count.
bool on_origin(std::string_view url, std::string_view origin) {
  if (url.substr(0, origin.size()) != origin) return false;
  if (url.size() == origin.size()) return true;
  // In range: the prefix matched and the lengths differ, so the address is longer than the origin.
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string with_origin(std::string_view origin, std::string_view rest) {
  std::string out(origin);
  if (rest.empty() || rest.front() != '/') out += '/';
  out += rest;
  return out;
}

}  // namespace

bool is_internal_url(std::string_view url) { return on_origin(url, kInternalOrigin); }

bool is_engine_internal_url(std::string_view url) { return on_origin(url, kEngineOrigin); }

bool has_engine_scheme(std::string_view url) {
  constexpr std::string_view prefix = "korvel:";
  if (url.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = url[i];
    // Only the address is folded, as the prefix is already lower case: "KORVEL:x" matches here,
    // though the origin tests compare exactly.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

std::string to_engine_url(std::string_view url) {
  if (!is_internal_url(url)) return std::string(url);
  return with_origin(kEngineOrigin, url.substr(kInternalOrigin.size()));
}

std::string from_engine_url(std::string_view url) {
  if (!is_engine_internal_url(url)) return std::string(url);
  return with_origin(kInternalOrigin, url.substr(kEngineOrigin.size()));
}

}  // namespace kv::platform::gtk
