// Texts for OpenSSL's failures: the reason of the oldest error queued on this thread.
#pragma once

#include <string>
#include <string_view>

namespace kv::siteinfo {

// The reason text of the oldest queued error (e.g. "sslv3 alert handshake failure"), or
// `fallback` when none is queued; empties this thread's queue either way.
std::string take_openssl_error(std::string_view fallback);

}  // namespace kv::siteinfo
