// Which pages may use passkeys and for which relying party: the secure-origin rule and the
// relying-party id rule. Pure; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kv {

struct PasskeyOrigin {
  std::string origin;  // ASCII serialisation: scheme "://" host [":" port]
  std::string host;    // lower-case, without trailing dots
};

// https pages, and plain http only on localhost, *.localhost, 127.0.0.1 and [::1]; none for
// every other address.
std::optional<PasskeyOrigin> passkey_origin_of_url(std::string_view url);
std::optional<PasskeyOrigin> passkey_origin_of_owned_url(std::string url);

// The relying-party id a request may use on a page of `host`: the options' id ("/rp/id" for a
// create, "rpId" for a get) lower-cased and without trailing dots, or the host when the
// options name none; none when the id is neither the host nor a registrable domain suffix of it.
std::optional<std::string> passkey_relying_party_id(const nlohmann::json& options, bool create,
                                                    std::string_view host);

}  // namespace kv
