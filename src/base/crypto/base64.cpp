#include "base/crypto/base64.h"

#include <sodium.h>

namespace kv {

namespace {

std::string encode(std::span<const uint8_t> bytes, int variant) {
  const size_t size = sodium_base64_encoded_len(bytes.size(), variant);  // counts the final NUL
  std::string text(size, '\0');
  sodium_bin2base64(text.data(), size, bytes.data(), bytes.size(), variant);
  text.resize(size - 1);
  return text;
}

// libsodium's decoder refuses padding where the variant has none, wrong padding, trailing
// characters and non-zero leftover bits when no characters are to be ignored and the whole
// text must be consumed (no end pointer).
Result<std::vector<uint8_t>> decode(std::string_view text, int variant) {
  std::vector<uint8_t> bytes(text.size() / 4 * 3 + 3);
  size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        nullptr, variant) != 0) {
    return make_error("invalid base64");
  }
  bytes.resize(length);
  return bytes;
}

}  // namespace

std::string base64_encode(std::span<const uint8_t> bytes) {
  return encode(bytes, sodium_base64_VARIANT_ORIGINAL);
}

std::string base64url_encode(std::span<const uint8_t> bytes) {
  return encode(bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

Result<std::vector<uint8_t>> base64_decode(std::string_view text) {
  return decode(text, sodium_base64_VARIANT_ORIGINAL);
}

Result<std::vector<uint8_t>> base64url_decode(std::string_view text) {
  return decode(text, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
}

}  // namespace kv
