// Host parsing: domains (through IDNA), IPv4 in all its number forms, IPv6, and opaque hosts.
// Internal to src/base/url.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kv::url {

enum class HostKind { kSpecial, kOpaque };

// Parses a host as it appears in an address and returns its serialisation; nullopt on failure.
std::optional<std::string> parse_host(std::string_view input, HostKind kind);

}  // namespace kv::url
