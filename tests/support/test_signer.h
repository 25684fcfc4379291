// Signing for tests: an Ed25519 key pair made from a fixed seed, whose public half the test
// builds trust. The release key of the tests is kTestReleaseSeed's; its private half lives
// only here, in the test suite, and never in a user's build (which links kv_update_release_key).
//
//   kv::testing::TestSigner signer = kv::testing::TestSigner::release_key();
//   kv::Release r = signer.signed_release("0.1.6", url, file_bytes);  // sha256, size, signature
//   server.set("/api/update/linux/x86_64/0.1.5", {.body = kv::testing::release_json(r)});
//   signer.sign("any text") -> standard Base64 of the 64-byte signature
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "update/release.h"

namespace kv::testing {

class TestSigner {
 public:
  explicit TestSigner(const std::array<uint8_t, 32>& seed);
  // The key the tests' builds trust as the release key (test_release_key.cpp).
  static TestSigner release_key();
  // A key no build trusts.
  static TestSigner other_key();

  std::string public_key_base64() const;
  std::string sign(std::string_view text) const;
  // A release of `version` for the file `bytes` at `url`: digest, size and a signature over the
  // release text with this key.
  Release signed_release(const std::string& version, const std::string& url, std::string_view bytes,
                         const std::string& notes = "") const;

 private:
  std::array<uint8_t, 32> public_key_{};
  std::array<uint8_t, 64> secret_key_{};
};

// Lower-case hexadecimal SHA-256 of `bytes`.
std::string sha256_hex(std::string_view bytes);

// The release document the update server sends (object form, every member).
std::string release_json(const Release& release);

}  // namespace kv::testing
