// The public key of a new credential as a DER SubjectPublicKeyInfo, read from the COSE key in
// the authenticator data: ECDSA P-256, Ed25519 and RSA. Pure; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kv {

struct CredentialPublicKey {
  // Empty when the COSE key decoded but is of no supported kind.
  std::optional<std::vector<uint8_t>> spki;
  int64_t algorithm = 0;
};

// None when the data holds no attested credential data or its COSE key does not decode to a
// map with an algorithm (label 3); otherwise the key's own algorithm, with the SubjectPublicKeyInfo
// when the key is one of the three supported kinds.
std::optional<CredentialPublicKey> credential_public_key(std::span<const uint8_t> auth_data);

std::vector<uint8_t> der_tlv_encode(uint8_t tag, std::span<const uint8_t> content);
// A DER INTEGER of a non-negative big-endian magnitude.
std::vector<uint8_t> der_integer_encode(std::span<const uint8_t> magnitude);

}  // namespace kv
