/*
 * Decides whether a page's address may use passkeys and which relying-party id its request may
 * claim. The two steps go in order: passkey_origin_of_url yields a normalised host, and
 * passkey_relying_party_id compares the requested id with it. The comparison is byte for byte, so
 * a page_host that is not yet lower-case would fail to match.
 */
#include "webauthn/passkey_origin.h"

#include <arpa/inet.h>

#include "base/psl/psl.h"
#include "base/url/url.h"

namespace kv {
namespace {

std::string_view without_trailing_dots(std::string_view text) {
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The dot in ".localhost" matters: "app.localhost" passes, "notlocalhost" does not. IPv6 is
// compared in its bracketed form.
bool is_loopback_host(std::string_view host) {
  return host == "localhost" || host == "127.0.0.1" || host == "[::1]" ||
         ends_with(host, ".localhost");
}

bool reads_as_ip_address(const std::string& host) {
  unsigned char buffer[16];
  return inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
         inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace

std::optional<PasskeyOrigin> passkey_origin_of_url(std::string_view text) {
  const auto parsed = url::parse(text);
  if (!parsed || !parsed->has_host()) return std::nullopt;
  const std::string host = ascii_lower(without_trailing_dots(parsed->hostname()));
  if (host.empty()) return std::nullopt;
  const std::string_view scheme = parsed->scheme();
  if (scheme == "http") {
    if (!is_loopback_host(host)) return std::nullopt;
  } else if (scheme != "https") {
    return std::nullopt;
  }
  return PasskeyOrigin{parsed->origin(), host};
}

std::optional<PasskeyOrigin> passkey_origin_of_owned_url(std::string text) {
  return passkey_origin_of_url(text);
}

std::optional<std::string> passkey_relying_party_id(const nlohmann::json& options, bool create,
                                                    std::string_view page_host) {
  const nlohmann::json* candidate = nullptr;
  if (options.is_object()) {
    if (create) {
      const auto rp = options.find("rp");
      if (rp != options.end() && rp->is_object()) {
        const auto id = rp->find("id");
        if (id != rp->end()) candidate = &*id;
      }
    } else {
      const auto id = options.find("rpId");
      if (id != options.end()) candidate = &*id;
    }
  }
  const std::string host(without_trailing_dots(page_host));
  // An id that is not a string counts as absent and falls back to the host.
  std::string id = candidate && candidate->is_string()
                       ? ascii_lower(without_trailing_dots(candidate->get_ref<const std::string&>()))
                       : host;
  id = std::string(without_trailing_dots(id));
  if (id.empty()) return std::nullopt;
  if (id == host) return id;
  if (!host.empty() && host.front() == '[') return std::nullopt;
  if (reads_as_ip_address(host)) return std::nullopt;
  // The added dot keeps the match on a label boundary: "login.example.com" may claim
  // "example.com", but "badexample.com" may not.
  if (!ends_with(host, "." + id)) return std::nullopt;
  const std::size_t suffix = psl::public_suffix(id).size();
  // Asks for at least one character and a dot before the public suffix. For "example.com" the
  // suffix "com" has 3 characters and 11 >= 5 passes; "com" itself fails with 3 < 5.
  if (suffix < 1 || id.size() < suffix + 2) return std::nullopt;
  return id;
}

}  // namespace kv
