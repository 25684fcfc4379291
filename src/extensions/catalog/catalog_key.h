// The catalog key: the Ed25519 public key of whoever signs the extension catalog, 44 characters
// of standard Base64. It is a build setting (KV_CATALOG_KEY) and a different key from the
// release key. It is not part of kv_extensions: the executable links kv_extensions_catalog_key,
// built from that setting, and the test suites link their own key (tests/support), whose private
// half signs their catalogs, so a test key never reaches a user's build.
#pragma once

#include <string_view>

namespace kv {

std::string_view built_in_catalog_key();

}  // namespace kv
