/*
 * Rebuilds the text a release signature covers from the release's fields and this build's system
 * and architecture, then checks the signature against it. A release signed for another system or
 * architecture therefore fails.
 */
#include "update/release_signature.h"

#include "update/build_constants.h"
#include "update/release_key.h"
#include "update/signed_text_check.h"

namespace kv {

std::string release_signed_text(const Release& release) {
  std::string digest = release.sha256;
  // Digests that differ only in case give the same text: "9F" becomes "9f".
  for (char& c : digest) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return "korvel-browser:" + release.version + ":" + std::string(kSystemName) + ":" + std::string(kArchitecture) +
         ":" + digest;
}

Result<void> verify_update_signature_with_key(const Release& release, std::string_view key_base64) {
  return verify_signed_text(key_base64, release.signature, release_signed_text(release));
}

Result<void> verify_update_signature(const Release& release) {
  return verify_update_signature_with_key(release, built_in_release_key());
}

}  // namespace kv
