/*
 * Sorts typed text by a fixed sequence of tests in resolve_omnibox_input, where the first match
 * decides: the new-tab names, known schemes, white space, then the shape of the host. What passes
 * none of the address tests becomes a search. The helpers judge the lowered host, while the
 * returned address is built from the text as typed. is_local_host decides separately whether https
 * may be used, both for bare hosts and for typed http addresses.
 */
#include "omnibox/omnibox_input.h"

#include <array>
#include <cstdint>
#include <vector>

#include "base/text/unicode_text.h"
#include "omnibox/search_address.h"

namespace kv {

namespace {

constexpr std::string_view kNewTabPageUrl = "https://korvel.localhost/newtab.html";
constexpr size_t kMaxIpv4Bytes = 15;

bool starts_with(std::string_view text, std::string_view prefix) { return text.starts_with(prefix); }

bool ends_with(std::string_view text, std::string_view suffix) { return text.ends_with(suffix); }

// Empty text counts as all digits. is_local_host relies on this to drop a bare ":"; the other
// callers rule out empty text first.
bool all_ascii_digits(std::string_view text) {
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The text before the first "#", "/" or "?".
std::string_view host_part(std::string_view text) { return text.substr(0, text.find_first_of("#/?")); }

// Keeps empty labels and returns at least one: "a..b" gives "a", "" and "b", and "" gives a single
// empty label. The views point into the caller's text.
std::vector<std::string_view> split_dots(std::string_view host) {
  std::vector<std::string_view> labels;
  size_t start = 0;
  for (;;) {
    const size_t dot = host.find('.', start);
    labels.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
    if (dot == std::string_view::npos) return labels;
    start = dot + 1;
  }
}

// A host made of at least two non-empty labels, letters/digits/"-" only, whose last label is two
// or more bytes of letters (of any script).
bool is_dotted_name(std::string_view host) {
  const std::vector<std::string_view> labels = split_dots(host);
  if (labels.size() < 2) return false;
  for (std::string_view label : labels) {
    if (label.empty()) return false;
  }
  const std::string_view last = labels.back();
  // Counts bytes, not characters, so one two-byte letter such as "é" is long enough. The
  // letters-only test that follows rejects "1.2.3", whose last label is a digit.
  if (last.size() < 2) return false;
  for (size_t pos = 0; pos < last.size();) {
    if (!text::is_alphabetic(text::next_code_point(last, pos))) return false;
  }
  for (size_t pos = 0; pos < host.size();) {
    const char32_t c = text::next_code_point(host, pos);
    if (c != U'-' && c != U'.' && !text::is_alphanumeric(c)) return false;
  }
  return true;
}

bool is_private_ipv4(std::string_view host) {
  std::array<int, 4> parts{};
  size_t index = 0;
  for (std::string_view label : split_dots(host)) {
    int value = 0;
    for (char c : label) value = value * 10 + (c - '0');
    parts[index++] = value;
  }
  return parts[0] == 10 || parts[0] == 127 || (parts[0] == 172 && parts[1] >= 16 && parts[1] <= 31) ||
         (parts[0] == 192 && parts[1] == 168);
}

std::string with_scheme(std::string_view lowered, std::string_view typed, const Settings& settings) {
  const bool secure = settings.https_upgrade && !is_local_host(lowered);
  return std::string(secure ? "https://" : "http://") + std::string(typed);
}

}  // namespace

bool is_dotted_decimal_ipv4(std::string_view host) {
  const std::vector<std::string_view> parts = split_dots(host);
  if (parts.size() != 4) return false;
  for (std::string_view part : parts) {
    if (part.empty() || part.size() > 3 || !all_ascii_digits(part)) return false;
    // "0" passes, "01" does not. With at most three digits the value below stays under 1000 and
    // cannot overflow.
    if (part.size() > 1 && part[0] == '0') return false;
    int value = 0;
    for (char c : part) value = value * 10 + (c - '0');
    if (value > 255) return false;
  }
  return true;
}

bool is_local_host(std::string_view lowered) {
  std::string_view host = host_part(lowered);
  // A port is dropped, and so is a bare ":" at the end.
  const size_t colon = host.rfind(':');
  if (colon != std::string_view::npos && all_ascii_digits(host.substr(colon + 1))) host = host.substr(0, colon);
  if (host == "localhost" || ends_with(host, ".localhost") || ends_with(host, ".local") || ends_with(host, ".test")) {
    return true;
  }
  if (host.size() > kMaxIpv4Bytes) return false;
  return is_dotted_decimal_ipv4(host) && is_private_ipv4(host);
}

std::optional<std::string> resolve_omnibox_input(std::string_view input, const Settings& settings,
                                                 std::string_view search_origin) {
  const std::string_view typed = text::trim_white_space(input);
  if (typed.empty()) return std::nullopt;
  // Tests look at the lower-cased text; results keep the typed text with its case. The two may
  // differ in byte length, so no offset found in one is applied to the other.
  const std::string lowered = text::to_lower(typed);

  // Must come before the "about:" prefix test, which would return these names unchanged.
  if (lowered == "about:home" || lowered == "about:newtab" || lowered == "korvel:newtab") {
    return std::string(kNewTabPageUrl);
  }
  // Schemes are tested before white space, so "data:text/html,a b" stays an address instead of
  // becoming a search.
  if (starts_with(lowered, "about:") || starts_with(lowered, "view-source:") || starts_with(lowered, "data:") ||
      starts_with(lowered, "file:")) {
    return std::string(typed);
  }
  if (starts_with(lowered, "http://") || starts_with(lowered, "https://")) {
    if (settings.https_upgrade && starts_with(lowered, "http://")) {
      const std::string_view rest = typed.substr(7);
      if (!is_local_host(text::to_lower(rest))) return "https://" + std::string(rest);
    }
    return std::string(typed);
  }
  if (text::contains_white_space(typed)) return search_url_for_query(typed, settings, search_origin);

  std::string_view host = host_part(lowered);
  // Unlike is_local_host, a ":" with nothing after it stays part of the host.
  const size_t colon = host.rfind(':');
  // "example.com:8080" is judged as "example.com". "example.com:" keeps its colon, fails
  // is_dotted_name and is searched.
  if (colon != std::string_view::npos && colon + 1 < host.size() && all_ascii_digits(host.substr(colon + 1))) {
    host = host.substr(0, colon);
  }
  // Needs its own test, because a single label fails is_dotted_name.
  if (host == "localhost") return with_scheme(lowered, typed, settings);
  const bool ipv4 = host.size() <= kMaxIpv4Bytes && is_dotted_decimal_ipv4(host);
  if (!ipv4 && !is_dotted_name(host)) return search_url_for_query(typed, settings, search_origin);
  return with_scheme(lowered, typed, settings);
}

}  // namespace kv
