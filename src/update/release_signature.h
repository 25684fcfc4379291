// Whether a release description is signed with the release key: the signature covers
// "korvel-browser:<version>:linux:x86_64:<sha256 lower-cased>". Pure; any thread.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"
#include "update/release.h"

namespace kv {

// The text the signature of `release` covers: the version as given, the digest with only its
// ASCII letters lower-cased (not trimmed).
std::string release_signed_text(const Release& release);

// The check with the built-in release key (release_key.h); the texts of verify_signed_text.
Result<void> verify_update_signature(const Release& release);
// The same with `key_base64` as the release key.
Result<void> verify_update_signature_with_key(const Release& release, std::string_view key_base64);

}  // namespace kv
