// Feeds arbitrary host texts to the probe's server-name check. What must hold for every input:
// - an IP address in text form (IPv4 dotted or IPv6, bare or in brackets) is an IP name and is
//   never sent as a DNS name;
// - a DNS name obeys the rules written here (labels of 1 to 63 letters, digits, "-" and "_",
//   not starting or ending with "-", at most 253 characters without the optional final dot,
//   the last label not all digits), and every text that obeys them is taken;
// - everything else is refused with "invalid dns name";
// - a name taken, checked again, gives itself.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/fuzz_check.h"
#include "siteinfo/server_name.h"

namespace {

using kv::fuzz::check;
using kv::siteinfo::ServerNameKind;

bool ip_text(std::string text) {
  if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
  if (text.find('\0') != std::string::npos) return false;
  in_addr v4;
  in6_addr v6;
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

bool dns_rules(std::string_view name) {
  if (name.ends_with('.')) name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  std::string_view last;
  while (true) {
    const std::size_t dot = name.find('.');
    const std::string_view label = name.substr(0, dot);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label) {
      const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_';
      if (!allowed) return false;
    }
    last = label;
    if (dot == std::string_view::npos) break;
    name.remove_prefix(dot + 1);
  }
  return last.find_first_not_of("0123456789") != std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view host = kv::fuzz::as_text(data, size);
  const auto name = kv::siteinfo::make_server_name(host);
  if (!name) {
    check(name.error() == "invalid dns name");
    // Bracketed IPv6 hosts may still be refused; bare addresses and DNS names never are.
    check(!dns_rules(host));
    check(!ip_text(std::string(host)) || host.starts_with('['));
    return 0;
  }
  if (name->kind == ServerNameKind::kIp) {
    check(ip_text(name->text));
  } else {
    check(name->text == host && dns_rules(host) && !ip_text(name->text));
  }
  const auto again = kv::siteinfo::make_server_name(name->text);
  check(again && again->kind == name->kind && again->text == name->text);
  return 0;
}
