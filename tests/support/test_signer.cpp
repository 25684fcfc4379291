/*
 * Derives Ed25519 key pairs from fixed seeds, signs text with them and assembles complete signed
 * releases. The same seed gives the same keys on every run, which lets the matching public key be
 * a constant in the test build. A release gets its digest and size from the file bytes first, and
 * its signature last.
 */
#include "support/test_signer.h"

#include <openssl/sha.h>
#include <sodium.h>

#include <nlohmann/json.hpp>

#include "base/crypto/base64.h"
#include "update/release_signature.h"

namespace kv::testing {

namespace {

// The seed of the tests' release key; its public half is in test_release_key.cpp.
constexpr std::array<uint8_t, 32> kTestReleaseSeed = {
    0x41, 0x8d, 0x85, 0x06, 0x6f, 0xb5, 0xd2, 0x72, 0x90, 0x51, 0x74, 0x6c, 0xbe, 0x46, 0x0d, 0x26,
    0x92, 0xb3, 0x61, 0xf5, 0xed, 0x65, 0x18, 0xec, 0xcb, 0xe4, 0x40, 0x3e, 0x9e, 0xc4, 0xdc, 0x11};

// Differs from the release seed, so its signatures are well formed but do not verify against the
// release key.
constexpr std::array<uint8_t, 32> kOtherSeed = {
    0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
    0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07};

}  // namespace

TestSigner::TestSigner(const std::array<uint8_t, 32>& seed) {
  // Only a negative result is a failure; 1 means the library was already initialized. On failure
  // both keys stay zero.
  if (sodium_init() < 0) return;
  crypto_sign_seed_keypair(public_key_.data(), secret_key_.data(), seed.data());
}

TestSigner TestSigner::release_key() { return TestSigner(kTestReleaseSeed); }
TestSigner TestSigner::other_key() { return TestSigner(kOtherSeed); }

std::string TestSigner::public_key_base64() const { return base64_encode(public_key_); }

std::string TestSigner::sign(std::string_view text) const {
  std::array<uint8_t, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                       secret_key_.data());
  return base64_encode(signature);
}

Release TestSigner::signed_release(const std::string& version, const std::string& url, std::string_view bytes,
                                   const std::string& notes) const {
  // The signature starts empty and is filled in once the other members are set, since the signed
  // text is built from this release.
  Release release{version, notes, url, sha256_hex(bytes), "", bytes.size()};
  release.signature = sign(release_signed_text(release));
  return release;
}

std::string sha256_hex(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  static const char* kHex = "0123456789abcdef";
  std::string hex;
  for (unsigned char b : digest) {
    // High half first: 0xA7 becomes "a7".
    hex.push_back(kHex[b >> 4]);
    hex.push_back(kHex[b & 15]);
  }
  return hex;
}

std::string release_json(const Release& release) {
  // dump() escapes the strings and throws if one is not valid UTF-8.
  return nlohmann::json{{"version", release.version}, {"notes", release.notes},   {"url", release.url},
                        {"sha256", release.sha256},   {"signature", release.signature}, {"size", release.size}}
      .dump();
}

}  // namespace kv::testing
