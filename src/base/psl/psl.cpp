// Public suffix lookups over libpsl, with the newest list data the system has (the publicsuffix
// package's file, else the copy built into libpsl), loaded once per process.
#include "base/psl/psl.h"

#include <libpsl.h>

namespace kv::psl {
namespace {

// The list, loaded on first use; libpsl lookups only read it, so threads may share it.
const psl_ctx_t* list() {
  static const psl_ctx_t* ctx = []() -> const psl_ctx_t* {
    if (psl_ctx_t* latest = psl_latest(nullptr)) return latest;  // kept for the process's lifetime
    return psl_builtin();
  }();
  return ctx;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// IP literals have no public suffix: "[v6]", or dotted IPv4 (a numeric last label).
bool is_ip_address(std::string_view host) {
  if (host.find_first_of("[]:") != std::string_view::npos) return true;
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  size_t dot = host.rfind('.');
  std::string_view last = dot == std::string_view::npos ? host : host.substr(dot + 1);
  if (last.empty()) return false;
  for (char c : last) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// The host ready for libpsl (lower-case, NUL-terminated); nullopt when it cannot be a domain: empty,
// an IP address, or with an empty label (only one trailing dot, the root, is allowed).
std::optional<std::string> normalize(std::string_view host) {
  if (host.empty() || host.front() == '.' || host.find("..") != std::string_view::npos ||
      host.find('\0') != std::string_view::npos || is_ip_address(host)) {
    return std::nullopt;
  }
  std::string out(host);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

}  // namespace

std::optional<std::string> registrable_domain(std::string_view host) {
  auto name = normalize(host);
  if (!name || list() == nullptr) return std::nullopt;
  const char* found = psl_registrable_domain(list(), name->c_str());
  if (found == nullptr) return std::nullopt;
  return std::string(found);
}

bool is_public_suffix(std::string_view host) {
  auto name = normalize(host);
  if (!name) return false;
  // Without list data every name counts as a suffix, so that callers refuse rather than trust.
  if (list() == nullptr) return true;
  return psl_is_public_suffix2(list(), name->c_str(), PSL_TYPE_ANY) != 0;
}

std::string public_suffix(std::string_view host) {
  auto name = normalize(host);
  if (!name) return {};
  if (list() == nullptr) return *name;
  const char* found = psl_unregistrable_domain(list(), name->c_str());
  return found != nullptr ? std::string(found) : std::string();
}

}  // namespace kv::psl
