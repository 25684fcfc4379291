// The release key: the Ed25519 public key of the release publisher, 44 characters of standard
// Base64. It is a build setting (KV_UPDATE_RELEASE_KEY) and is not part of kv_update: the
// executable links kv_update_release_key, built from that setting, and the test suites link
// their own key instead (tests/support), whose private half signs their releases. So no test
// key can reach a user's build by accident.
#pragma once

#include <string_view>

namespace kv {

std::string_view built_in_release_key();

}  // namespace kv
