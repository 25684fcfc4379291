// Signs catalog entries with the tests' catalog key (test_catalog_key.cpp holds its public
// half), so tests can serve genuine, tampered and foreign-signed catalogs.
#pragma once

#include <sodium.h>

#include <array>
#include <string>
#include <string_view>

namespace kv::testing {

inline constexpr std::string_view kTestCatalogPublicKey = "3eO8zsfzpmoRFfRdcg9NwTXDrnxOItyjj9se/WpJX/g=";

// The seed of the tests' key (bytes 0xC0, 0xC1, ...), or of another key for `other`.
inline std::array<unsigned char, 64> test_catalog_secret_key(bool other = false) {
  std::array<unsigned char, 32> seed{};
  for (std::size_t i = 0; i < seed.size(); ++i) seed[i] = static_cast<unsigned char>((other ? 0x10 : 0xC0) + i);
  std::array<unsigned char, 32> public_key{};
  std::array<unsigned char, 64> secret_key{};
  (void)sodium_init();
  crypto_sign_seed_keypair(public_key.data(), secret_key.data(), seed.data());
  return secret_key;
}

// The standard Base64 of the detached signature of `text`.
inline std::string sign_with_test_catalog_key(std::string_view text, bool other_key = false) {
  const auto secret = test_catalog_secret_key(other_key);
  std::array<unsigned char, 64> signature{};
  crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
                       secret.data());
  std::array<char, 100> out{};
  sodium_bin2base64(out.data(), out.size(), signature.data(), signature.size(), sodium_base64_VARIANT_ORIGINAL);
  return out.data();
}

}  // namespace kv::testing
