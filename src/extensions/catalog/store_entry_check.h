// The check every catalog entry passes before it reaches the store, and again before its package
// is fetched: the slug, version and digest shapes, then the Ed25519 signature over
// "korvel-extension:<slug>:<version>:<sha256 in lower case>" with the catalog key. Pure; any
// thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "extensions/catalog.h"

namespace kv {

std::string store_entry_signed_text(const Entry& entry);

// Nothing when the entry is genuine; else "invalid entry", a key error, "invalid signature" or
// "signature mismatch".
Result<void> verify_store_entry(const Entry& entry);

// The same check with a given key (standard Base64), for the tests of the key's own errors.
Result<void> verify_store_entry_with_key(const Entry& entry, std::string_view key_base64);

}  // namespace kv
