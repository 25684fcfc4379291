// Public suffix lookups (the ICANN and the private sections of the list, plus its default rule that
// makes any unlisted last label a suffix). Hosts are expected in the URL parser's ASCII form; ASCII
// letters are lower-cased, nothing else is converted. Safe to call from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::psl {

// The registrable domain of a host: its public suffix plus one label, e.g. "a.b.example.co.uk" ->
// "example.co.uk". nullopt for a public suffix itself, an IP address, an empty host or a name with an
// empty label ("a..com"). A trailing dot is kept: "www.example.com." -> "example.com.".
std::optional<std::string> registrable_domain(std::string_view host);

// True when the host is itself a public suffix, e.g. "com", "co.uk", "github.io" or an unlisted "zz".
// False for what registrable_domain refuses as no domain (IP addresses, empty labels).
bool is_public_suffix(std::string_view host);

// The longest public suffix that ends the host, e.g. "www.example.co.uk" -> "co.uk"; empty for what
// registrable_domain refuses as no domain.
std::string public_suffix(std::string_view host);

}  // namespace kv::psl
