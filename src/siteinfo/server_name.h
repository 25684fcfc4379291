// The name the probe asks the site for and checks the certificate against: a DNS name (sent as
// the TLS server name) or an IP address in text form (never sent; checked against the
// certificate's IP address names).
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace kv::siteinfo {

enum class ServerNameKind { kDns, kIp };

struct ServerName {
  ServerNameKind kind = ServerNameKind::kDns;
  std::string text;
};

// The server name for a URL's host; "invalid dns name" for anything else (an IPv6 host in
// brackets, an empty host, characters a DNS name cannot hold).
Result<ServerName> make_server_name(std::string_view host);

}  // namespace kv::siteinfo
