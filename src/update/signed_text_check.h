// The signature check of every signed document of the update server (releases, catalog
// entries): a built-in Ed25519 public key as standard Base64, a signature as standard Base64,
// the strict form of Ed25519 verification (canonical S; small-order keys and R points refused,
// libsodium's crypto_sign_verify_detached). Pure; any thread.
//
//   Result<void> r = verify_signed_text(kCatalogKeyBase64, entry.signature, signed_text);
//
// Errors, first failure wins: the Base64 decoder's text for a key that does not decode, "invalid
// key" for a key that is not 32 bytes, "signature error" for bytes that are no curve point,
// "invalid signature" for a signature (trimmed of white space) that does not decode to 64 bytes,
// "signature mismatch" when it does not verify.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"

namespace kv {

Result<void> verify_signed_text(std::string_view key_base64, std::string_view signature_base64,
                                std::string_view signed_text);

// The check on raw bytes under the texts above (for published test vectors).
Result<void> verify_ed25519_strict(std::span<const uint8_t> public_key, std::span<const uint8_t> signature,
                                   std::span<const uint8_t> message);

}  // namespace kv
