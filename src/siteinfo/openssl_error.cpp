/*
 * Prefers OpenSSL's reason string, falls back to the formatted code, and clears leftover entries
 * so that a later failure cannot report a stale reason.
 */
#include "siteinfo/openssl_error.h"

#include <openssl/err.h>

namespace kv::siteinfo {

std::string take_openssl_error(std::string_view fallback) {
  const unsigned long code = ERR_get_error();
  std::string text(fallback);
  if (code != 0) {
    const char* reason = ERR_reason_error_string(code);
    if (reason != nullptr) {
      text = reason;
    } else {
      char buffer[256];
      ERR_error_string_n(code, buffer, sizeof buffer);
      text = buffer;
    }
  }
  ERR_clear_error();
  return text;
}

}  // namespace kv::siteinfo
