#include "siteinfo/server_name.h"

#include <arpa/inet.h>
#include <netinet/in.h>

namespace kv::siteinfo {
namespace {

bool is_ip_text(const std::string& text) {
  in6_addr v6;
  in_addr v4;
  return inet_pton(AF_INET, text.c_str(), &v4) == 1 || inet_pton(AF_INET6, text.c_str(), &v6) == 1;
}

bool is_label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// Host names as the web uses them: labels of 1 to 63 letters, digits, '-' and '_' (not starting
// or ending with '-'), at most 253 characters, an optional final dot, and a last label that is
// not all digits (that would be an address).
bool is_dns_name(std::string_view name) {
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  if (name.empty() || name.size() > 253) return false;
  bool all_digits = true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('.', start);
    if (end == std::string_view::npos) end = name.size();
    const std::string_view label = name.substr(start, end - start);
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    all_digits = true;
    for (char c : label) {
      if (!is_label_char(c)) return false;
      all_digits = all_digits && c >= '0' && c <= '9';
    }
    start = end + 1;
  }
  return !all_digits;
}

}  // namespace

Result<ServerName> make_server_name(std::string_view host) {
  // The address reader stops at a NUL; "::\0x" would pass as "::" and be kept whole.
  if (host.find('\0') != std::string_view::npos) return make_error("invalid dns name");
  const std::string text(host);
  if (is_ip_text(text)) return ServerName{ServerNameKind::kIp, text};
  if (is_dns_name(host)) return ServerName{ServerNameKind::kDns, text};
  return make_error("invalid dns name");
}

}  // namespace kv::siteinfo
